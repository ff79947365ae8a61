// The server's one creatable object, Plexum, and the table that lists it.
#include "server/object_table.h"

#include "object/plexum.h"
#include "server/guids.h"

AutomationObjectInfo PlexumObjectInfo = {
    &CLSID_Plexum,
    "Plexum",
    CreatePlexum,
    1,
    0,
    &IID_IPlexum,
    nullptr,
    nullptr,
    0,
};

ObjectTableEntry ObjectTable[] = {
    {ObjectKindAutomation, &PlexumObjectInfo},
    {ObjectTableEnd, nullptr},
};
