// The type information of the object's two dual interfaces, each with the
// table of its members: IPlexum, of the library PlexumObject 1.0 (the
// module's resource TYPELIB 1), and IPlexumArrays2, which derives from
// IPlexumArrays, of the library PlexumArrays 1.1 (resource TYPELIB 2); its
// table holds the members of both. Each is loaded once, by the first call that needs
// it, and kept with its library until module detach (ReleaseTypeInfo).
//
// The library is kept with the type information so that its last reference
// is never released while another thread loads it: Wine's type-library
// cache would hand a library that is being freed to the next loader.
#pragma once

#include "object/member_table.h"
#include "object/module.h"

enum class Interface { Plexum, Arrays2 };

// What the dispatch base reads once from an interface's type information.
struct InterfaceTypeInfo : ServerAllocated {
    ITypeInfo* typeInfo = nullptr;   // the interface form; one reference
    MemberTable members;

    InterfaceTypeInfo() = default;
    ~InterfaceTypeInfo() {
        if (typeInfo) typeInfo->Release();
    }
    InterfaceTypeInfo(const InterfaceTypeInfo&) = delete;
    InterfaceTypeInfo& operator=(const InterfaceTypeInfo&) = delete;
};

// The interface's type information (the interface form, whose members
// ITypeInfo::Invoke calls by function-table position), good until
// ReleaseTypeInfo: from the registered library when that describes the
// interface, else from the module's own file. A failure loads nothing.
HRESULT LoadedTypeInfo(Interface which, const InterfaceTypeInfo** out);

// What is loaded for the interface, or null; loads nothing.
const InterfaceTypeInfo* CachedTypeInfo(Interface which);

// Gives back every type information and library loaded, so that a later
// call loads them again. For module detach (and test programs that stand in
// for it): no call of any object may run.
void ReleaseTypeInfo();
