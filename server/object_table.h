// The static description of what the server can create: the ObjectTable and
// its AutomationObjectInfo records. Each record is defined with its object,
// whose dispatch base keeps its cache there; the table that lists them is
// read by the class factory, registration and the module's entry point.
#pragma once

#include "platform/automation.h"

// Makes one new object: the outer unknown when it is to be aggregated, else
// null. Answers the object's non-delegating unknown with one reference, or
// null when the object cannot be allocated.
using CreateFunction = IUnknown* (*)(IUnknown* outer);

struct AutomationObjectInfo {
    const CLSID* clsid;
    const char* objectName;        // ProgIDs and the "%s Object" description
    CreateFunction create;
    LONG majorVersion;             // versioned ProgID; type library version asked for
    LONG minorVersion;
    const IID* iid;                // the object's dual interface
    const char* helpFile;          // looked for in the help directory; may be null
    // What the class's objects read once from its type information
    // (object/dispatch_base.h), or null before. Changed at run time, only
    // under ServerLock.
    struct ClassTypeInfo* typeInfo;
};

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

// Index 0 of the table: the record of Plexum (object/plexum.cpp).
constexpr LONG PlexumObjectIndex = 0;
extern AutomationObjectInfo PlexumObjectInfo;
