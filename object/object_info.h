// The static description of one creatable class: its AutomationObjectInfo
// record. Each record is defined with its object, whose dispatch base keeps
// what it reads from the type information there; the server's ObjectTable
// lists them for the class factory, registration and the module's entry
// point.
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
    // What the class's objects read once from its type information
    // (object/dispatch_base.h), or null before. Changed at run time, only
    // under ServerLock.
    struct ClassTypeInfo* typeInfo;
};
