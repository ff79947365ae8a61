// What the server can create: the ObjectTable of class records
// (object/object_info.h), read by the class factory and registration.
#pragma once

#include "object/object_info.h"

// Ends with a null entry.
extern AutomationObjectInfo* const ObjectTable[];
