// The type information of IPlexumArrays, the interface of the module's
// second library (PlexumArrays, its resource TYPELIB 2), with the table of
// its members: loaded once, by the first call that needs it, and kept until
// module detach, as each class's own (object/dispatch_base.h).
#pragma once

#include "object/dispatch_base.h"

// The loaded type information (the interface form, whose members
// ITypeInfo::Invoke calls by function-table position), good until
// ReleaseArraysTypeInfo. From the registered library, else from the
// module's own file; a failure loads nothing.
HRESULT LoadedArraysTypeInfo(const ClassTypeInfo** out);

// Gives back the type information and its library; module detach, when no
// call runs.
void ReleaseArraysTypeInfo();
