// What the server can create: the ObjectTable of AutomationObjectInfo
// records (object/object_info.h), read by the class factory, registration
// and the module's entry point.
#pragma once

#include "object/object_info.h"

// The record of a control: the automation record, then the control's own
// fields.
struct ControlObjectInfo {
    AutomationObjectInfo automation;
    LONG miscStatus;
    USHORT toolboxBitmap;          // resource id
    const char* windowClass;
    SHORT windowClassRegistered;
};

enum ObjectKind : USHORT {
    ObjectKindPlain = 0,           // class key and in-process server entry only
    ObjectKindAutomation = 1,      // plus ProgIDs, "Control" key, type library
    ObjectKindControl = 2,         // info is a ControlObjectInfo
    ObjectKindPlainOther = 3,      // registered as kind 0
    ObjectTableEnd = 0xFFFF,
};

struct ObjectTableEntry {
    USHORT kind;
    AutomationObjectInfo* info;    // null in the closing entry
};

// Ends with an entry of kind ObjectTableEnd. An entry's position is the
// object's index, which factories and objects keep to find the record again.
extern ObjectTableEntry ObjectTable[];

// Index 0 of the table: the record of Plexum (object/plexum.h).
constexpr LONG PlexumObjectIndex = 0;
