// The type information of IPlexumArrays, the interface of the second library
// (PlexumArrays, the module's resource TYPELIB 2): loaded once, kept until
// process detach.
#pragma once

#include "platform/automation.h"

// The interface form of IPlexumArrays (the form whose members
// ITypeInfo::Invoke calls by function-table position), with a reference for
// the caller. Loaded from the registered library, else from the module's
// own file; a failure caches nothing.
HRESULT GetArraysTypeInfo(ITypeInfo** out);

// Gives back the cached type information and its library; process detach.
void ReleaseArraysTypeInfo();
