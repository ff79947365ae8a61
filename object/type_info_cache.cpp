#include "object/type_info_cache.h"

#include "object/guids.h"
#include "plexum_arrays_h.h"
#include "platform/raii.h"
#include "platform/result.h"

using platform::com_ptr;

namespace {

// Where an interface's type information comes from.
struct Source {
    const GUID* library;
    WORD major, minor;
    const IID* iid;
    const IID* base;           // the interface it derives from, of the same library; or null
    const wchar_t* resource;   // appended to the module's path: its TYPELIB resource
};

const Source Sources[] = {
    {&LIBID_PlexumObject, 1, 0, &IID_IPlexum, nullptr, L""},
    {&LIBID_PlexumArrays, 1, 1, &IID_IPlexumArrays2, &IID_IPlexumArrays, L"\\2"},
};

// What is loaded, under ServerLock.
struct Loaded {
    ITypeLib* library;
    InterfaceTypeInfo* info;
};
Loaded Cache[2] = {};

// The library as registered, else as the module's own file carries it. A
// registered library that does not describe the interface (a stale
// registration, or a manifest whose entry names the module's other library)
// counts as none.
HRESULT LoadLibraryOf(const Source& source, ITypeLib** library, ITypeInfo** dispatchForm) {
    com_ptr<ITypeLib> found;
    if (SUCCEEDED(LoadRegTypeLib(*source.library, source.major, source.minor, 0, found.put())) &&
        SUCCEEDED(found->GetTypeInfoOfGuid(*source.iid, dispatchForm))) {
        *library = found.detach();
        return S_OK;
    }
    // The path is read as wide text: any name the file system holds. A name
    // that fills the buffer may have been cut; loading a cut path could find
    // another file, so that is a failure too.
    WCHAR path[MAX_PATH + 2];
    const DWORD length = GetModuleFileNameW(ServerModule, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return E_FAIL;
    lstrcpyW(path + length, source.resource);
    // Loaded only: a client that uses the module without registering it
    // finds the registry as it was.
    RETURN_IF_FAILED(LoadTypeLibEx(path, REGKIND_NONE, found.put()));
    RETURN_IF_FAILED(found->GetTypeInfoOfGuid(*source.iid, dispatchForm));
    *library = found.detach();
    return S_OK;
}

// The library stores the dispatch form under the IID; the members are
// called by function-table position only through the interface form.
HRESULT InterfaceForm(ITypeInfo* dispatchForm, ITypeInfo** form) {
    HREFTYPE interfaceForm = 0;
    RETURN_IF_FAILED(dispatchForm->GetRefTypeOfImplType(static_cast<UINT>(-1), &interfaceForm));
    return dispatchForm->GetRefTypeInfo(interfaceForm, form);
}

// Under ServerLock, with nothing loaded for `source`. A failure loads
// nothing.
HRESULT Load(const Source& source, Loaded* loaded) {
    com_ptr<ITypeLib> library;
    com_ptr<ITypeInfo> dispatchForm;
    RETURN_IF_FAILED(LoadLibraryOf(source, library.put(), dispatchForm.put()));
    // The base's members are read from its own type information in the same
    // library (not through the derived one's reference, which for IDispatch
    // would need the platform's registered library).
    com_ptr<ITypeInfo> baseDispatch;
    com_ptr<ITypeInfo> baseForm;
    if (source.base) {
        RETURN_IF_FAILED(library->GetTypeInfoOfGuid(*source.base, baseDispatch.put()));
        RETURN_IF_FAILED(InterfaceForm(baseDispatch.get(), baseForm.put()));
    }
    InterfaceTypeInfo* info = new InterfaceTypeInfo;
    if (!info) return E_OUTOFMEMORY;
    HRESULT hr = InterfaceForm(dispatchForm.get(), &info->typeInfo);
    if (SUCCEEDED(hr)) {
        ITypeInfo* const forms[] = {info->typeInfo, baseForm.get()};
        hr = info->members.Read(forms, source.base ? 2 : 1);
    }
    if (FAILED(hr)) {
        delete info;
        return hr;
    }
    *loaded = {library.detach(), info};
    return S_OK;
}

UINT IndexOf(Interface which) { return which == Interface::Plexum ? 0 : 1; }

}  // namespace

HRESULT LoadedTypeInfo(Interface which, const InterfaceTypeInfo** out) {
    const UINT k = IndexOf(which);
    ServerLockHolder lock;
    if (!Cache[k].info) RETURN_IF_FAILED(Load(Sources[k], &Cache[k]));
    *out = Cache[k].info;
    return S_OK;
}

const InterfaceTypeInfo* CachedTypeInfo(Interface which) {
    ServerLockHolder lock;
    return Cache[IndexOf(which)].info;
}

void ReleaseTypeInfo() {
    ServerLockHolder lock;
    for (Loaded& loaded : Cache) {
        delete loaded.info;
        if (loaded.library) loaded.library->Release();
        loaded = {};
    }
}
