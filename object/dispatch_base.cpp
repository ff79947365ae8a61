#include "object/dispatch_base.h"

#include "object/object_arguments.h"
#include "object/vararg_call.h"
#include "platform/raii.h"
#include "platform/result.h"

using platform::com_ptr;

DispatchBase::DispatchBase(IUnknown* outer, IDispatch* primary, AutomationObjectInfo& info)
    : UnknownBase(outer, primary), record(info) {}

DispatchBase::~DispatchBase() {
    if (!holdsTypeInfo) return;
    ServerLockHolder lock;
    if (--record.typeInfoUsers == 0) {
        record.typeInfo->Release();
        record.typeInfo = nullptr;
    }
}

HRESULT DispatchBase::LookupInterface(REFIID riid, void** ppv) {
    if (IsEqualIID(riid, IID_IDispatch)) {
        IDispatch* primary = PrimaryDispatch();
        *ppv = primary;
        primary->AddRef();
        return S_OK;
    }
    return UnknownBase::LookupInterface(riid, ppv);
}

HRESULT DispatchBase::GetTypeInfoCount(UINT* pctinfo) {
    if (!pctinfo) return E_INVALIDARG;
    *pctinfo = 1;
    return S_OK;
}

// Under ServerLock, with the record's cache empty. A failure caches nothing.
HRESULT DispatchBase::LoadTypeInfo() {
    com_ptr<ITypeLib> library;
    if (FAILED(LoadRegTypeLib(*ServerLibraryId, static_cast<WORD>(record.majorVersion),
                              static_cast<WORD>(record.minorVersion), 0, library.put()))) {
        // Not registered (or not loadable as registered): the module's own
        // file carries the library as a resource. A name that fills the
        // buffer may have been cut; loading a cut path could find another
        // file, so that is a failure too.
        // The path is read as wide text: any name the file system holds.
        WCHAR path[MAX_PATH];
        const DWORD length = GetModuleFileNameW(ServerModule, path, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) return E_FAIL;
        RETURN_IF_FAILED(LoadTypeLib(path, library.put()));
    }

    com_ptr<ITypeInfo> dispatchForm;
    RETURN_IF_FAILED(library->GetTypeInfoOfGuid(*record.iid, dispatchForm.put()));

    // The library stores the dispatch form under the IID; the members are
    // called by function-table position only through the interface form.
    HREFTYPE interfaceForm = 0;
    RETURN_IF_FAILED(dispatchForm->GetRefTypeOfImplType(static_cast<UINT>(-1), &interfaceForm));
    com_ptr<ITypeInfo> typeInfo;
    RETURN_IF_FAILED(dispatchForm->GetRefTypeInfo(interfaceForm, typeInfo.put()));
    ServerKeepTypeLibrary(library.get());
    record.typeInfo = typeInfo.detach();
    return S_OK;
}

HRESULT DispatchBase::GetTypeInfo(UINT iTInfo, LCID /*lcid*/, ITypeInfo** ppTInfo) {
    if (iTInfo != 0) return DISP_E_BADINDEX;
    if (!ppTInfo) return E_POINTER;
    *ppTInfo = nullptr;

    ServerLockHolder lock;
    if (!record.typeInfo) {
        RETURN_IF_FAILED(LoadTypeInfo());
        ++record.typeInfoUsers;
        holdsTypeInfo = true;
    }
    record.typeInfo->AddRef();
    *ppTInfo = record.typeInfo;
    return S_OK;
}

HRESULT DispatchBase::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                    DISPID* rgDispId) {
    if (!IsEqualIID(riid, IID_NULL)) return E_INVALIDARG;
    // The type information reads every name and writes every identifier.
    if (!rgszNames || !rgDispId) return E_INVALIDARG;
    for (UINT k = 0; k < cNames; ++k)
        if (!rgszNames[k]) return E_INVALIDARG;
    com_ptr<ITypeInfo> typeInfo;
    RETURN_IF_FAILED(GetTypeInfo(0, lcid, typeInfo.put()));
    return typeInfo->GetIDsOfNames(rgszNames, cNames, rgDispId);
}

HRESULT DispatchBase::Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                             DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                             UINT* puArgErr) {
    if (!IsEqualIID(riid, IID_NULL)) return E_INVALIDARG;
    com_ptr<ITypeInfo> typeInfo;
    RETURN_IF_FAILED(GetTypeInfo(0, lcid, typeInfo.put()));
    // Failures reach callers as result codes only: nothing a caller finds in
    // the thread's error object afterwards may be left from before the call.
    SetErrorInfo(0, nullptr);
    HRESULT hr = S_OK;
    if (InvokeVarargMethod(typeInfo.get(), PrimaryDispatch(), dispIdMember, wFlags, pDispParams,
                           pExcepInfo, &hr))
        return hr;
    // Objects go by reference: the type information keeps copies of some.
    VARIANT arguments[MaxForwardedArguments];
    DISPPARAMS forwarded;
    if (pDispParams && ForwardObjectsByReference(*pDispParams, arguments, &forwarded))
        pDispParams = &forwarded;
    return typeInfo->Invoke(PrimaryDispatch(), dispIdMember, wFlags, pDispParams, pVarResult,
                            pExcepInfo, puArgErr);
}

HRESULT DispatchBase::InterfaceSupportsErrorInfo(REFIID riid) {
    return IsEqualIID(riid, *record.iid) ? S_OK : S_FALSE;
}

HINSTANCE DispatchBase::ResourceModule() { return ::ResourceModule(0); }
