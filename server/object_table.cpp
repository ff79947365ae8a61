// The table of what the server can create: its one class, Plexum.
#include "server/object_table.h"

#include "object/plexum.h"

AutomationObjectInfo* const ObjectTable[] = {&PlexumObjectInfo, nullptr};
