// The static description of one creatable class: its AutomationObjectInfo
// record, defined with its object; the server's ObjectTable lists them for
// the class factory and registration.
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
    LONG majorVersion;             // the versioned ProgID's number
};
