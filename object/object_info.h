// The static description of one creatable class: its AutomationObjectInfo
// record. Each record is defined with its object, whose dispatch base keeps
// its cache there; the server's ObjectTable lists them for the class
// factory, registration and the module's entry point.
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
    // The cached type information of the interface form of `iid`, and the
    // number of live objects counted as its holders. Changed at run time,
    // only under ServerLock.
    ITypeInfo* typeInfo;
    LONG typeInfoUsers;
};
