// What the server can create: the ObjectTable of class records
// (object/object_info.h), read by the class factory and registration.
#pragma once

#include "object/object_info.h"

// Ends with a null entry. An entry's position is the object's index, which
// factories keep to find the record again.
extern AutomationObjectInfo* const ObjectTable[];

// Index 0 of the table: the record of Plexum (object/plexum.h).
constexpr LONG PlexumObjectIndex = 0;
