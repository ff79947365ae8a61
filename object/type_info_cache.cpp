#include "object/arrays_type_info.h"

#include "plexum_arrays_h.h"
#include "platform/raii.h"
#include "platform/result.h"
#include "object/module.h"

using platform::com_ptr;

namespace {

// Under ServerLock. The library is kept with the type information so that
// its last reference is never released while another thread loads it.
ITypeLib* arraysLibrary = nullptr;
ClassTypeInfo* arraysInfo = nullptr;

// The library as registered, else as the module's own file carries it as
// resource 2. A registered library that does not describe the interface (a
// stale registration, or a manifest whose entry names the module's first
// library) counts as none.
HRESULT LoadArraysLibrary(ITypeLib** library, ITypeInfo** dispatchForm) {
    com_ptr<ITypeLib> found;
    if (SUCCEEDED(LoadRegTypeLib(LIBID_PlexumArrays, 1, 0, 0, found.put())) &&
        SUCCEEDED(found->GetTypeInfoOfGuid(IID_IPlexumArrays, dispatchForm))) {
        *library = found.detach();
        return S_OK;
    }
    WCHAR path[MAX_PATH + 2];
    const DWORD length = GetModuleFileNameW(ServerModule, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return E_FAIL;
    path[length] = L'\\';
    path[length + 1] = L'2';
    path[length + 2] = L'\0';
    // Loaded only: a client that uses the module without registering it
    // finds the registry as it was.
    RETURN_IF_FAILED(LoadTypeLibEx(path, REGKIND_NONE, found.put()));
    RETURN_IF_FAILED(found->GetTypeInfoOfGuid(IID_IPlexumArrays, dispatchForm));
    *library = found.detach();
    return S_OK;
}

// Under ServerLock, with nothing loaded. A failure loads nothing.
HRESULT Load() {
    com_ptr<ITypeLib> library;
    com_ptr<ITypeInfo> dispatchForm;
    RETURN_IF_FAILED(LoadArraysLibrary(library.put(), dispatchForm.put()));
    HREFTYPE interfaceForm = 0;
    RETURN_IF_FAILED(dispatchForm->GetRefTypeOfImplType(static_cast<UINT>(-1), &interfaceForm));
    ClassTypeInfo* info = new ClassTypeInfo;
    if (!info) return E_OUTOFMEMORY;
    HRESULT hr = dispatchForm->GetRefTypeInfo(interfaceForm, &info->typeInfo);
    if (SUCCEEDED(hr)) hr = info->members.Read(info->typeInfo);
    if (FAILED(hr)) {
        delete info;
        return hr;
    }
    arraysLibrary = library.detach();
    arraysInfo = info;
    return S_OK;
}

}  // namespace

HRESULT LoadedArraysTypeInfo(const ClassTypeInfo** out) {
    ServerLockHolder lock;
    if (!arraysInfo) RETURN_IF_FAILED(Load());
    *out = arraysInfo;
    return S_OK;
}

void ReleaseArraysTypeInfo() {
    ServerLockHolder lock;
    delete arraysInfo;
    arraysInfo = nullptr;
    if (arraysLibrary) arraysLibrary->Release();
    arraysLibrary = nullptr;
}
