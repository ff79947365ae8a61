#include "object/dispatch_base.h"

#include "object/object_arguments.h"
#include "object/vararg_call.h"
#include "platform/raii.h"
#include "platform/result.h"

using platform::com_ptr;

namespace {

// The classes loaded, the last first; under ServerLock.
ClassTypeInfo* LastLoaded = nullptr;

// The interface form of the record's dual interface, from the registered
// library or else the module's own file.
HRESULT LoadInterfaceForm(const AutomationObjectInfo& record, ITypeInfo** typeInfo) {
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
    RETURN_IF_FAILED(dispatchForm->GetRefTypeInfo(interfaceForm, typeInfo));
    ServerKeepTypeLibrary(library.get());
    return S_OK;
}

// Under ServerLock, with the record empty. A failure loads nothing.
HRESULT Load(AutomationObjectInfo& record) {
    ClassTypeInfo* info = new ClassTypeInfo;
    if (!info) return E_OUTOFMEMORY;
    HRESULT hr = LoadInterfaceForm(record, &info->typeInfo);
    if (SUCCEEDED(hr)) hr = info->members.Read(info->typeInfo);
    if (FAILED(hr)) {
        delete info;
        return hr;
    }
    info->record = &record;
    info->previous = LastLoaded;
    LastLoaded = info;
    record.typeInfo = info;
    return S_OK;
}

}  // namespace

void ReleaseClassTypeInfo() {
    ServerLockHolder lock;
    while (ClassTypeInfo* info = LastLoaded) {
        LastLoaded = info->previous;
        info->record->typeInfo = nullptr;
        delete info;
    }
}

DispatchBase::DispatchBase(IUnknown* outer, IDispatch* primary, AutomationObjectInfo& info)
    : UnknownBase(outer, primary), record(info) {}

HRESULT DispatchBase::LookupInterface(REFIID riid, void** ppv) {
    if (IsEqualIID(riid, IID_IDispatch)) {
        IDispatch* primary = PrimaryDispatch();
        *ppv = primary;
        primary->AddRef();
        return S_OK;
    }
    return UnknownBase::LookupInterface(riid, ppv);
}

HRESULT DispatchBase::Loaded(ClassTypeInfo** info) {
    ServerLockHolder lock;
    if (!record.typeInfo) RETURN_IF_FAILED(Load(record));
    *info = record.typeInfo;
    return S_OK;
}

HRESULT DispatchBase::GetTypeInfoCount(UINT* pctinfo) {
    if (!pctinfo) return E_INVALIDARG;
    *pctinfo = 1;
    return S_OK;
}

HRESULT DispatchBase::GetTypeInfo(UINT iTInfo, LCID /*lcid*/, ITypeInfo** ppTInfo) {
    if (iTInfo != 0) return DISP_E_BADINDEX;
    if (!ppTInfo) return E_POINTER;
    *ppTInfo = nullptr;
    ClassTypeInfo* info = nullptr;
    RETURN_IF_FAILED(Loaded(&info));
    info->typeInfo->AddRef();
    *ppTInfo = info->typeInfo;
    return S_OK;
}

HRESULT DispatchBase::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID /*lcid*/,
                                    DISPID* rgDispId) {
    if (!IsEqualIID(riid, IID_NULL)) return E_INVALIDARG;
    // The type information reads every name and writes every identifier.
    if (!rgszNames || !rgDispId) return E_INVALIDARG;
    for (UINT k = 0; k < cNames; ++k)
        if (!rgszNames[k]) return E_INVALIDARG;
    ClassTypeInfo* info = nullptr;
    RETURN_IF_FAILED(Loaded(&info));
    return info->typeInfo->GetIDsOfNames(rgszNames, cNames, rgDispId);
}

HRESULT DispatchBase::Invoke(DISPID dispIdMember, REFIID riid, LCID /*lcid*/, WORD wFlags,
                             DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                             UINT* puArgErr) {
    if (!IsEqualIID(riid, IID_NULL)) return E_INVALIDARG;
    ClassTypeInfo* info = nullptr;
    RETURN_IF_FAILED(Loaded(&info));
    return InvokeThrough(*info, PrimaryDispatch(), dispIdMember, wFlags, pDispParams, pVarResult,
                         pExcepInfo, puArgErr);
}

HRESULT DispatchBase::InvokeThrough(const ClassTypeInfo& info, IDispatch* face, DISPID dispIdMember,
                                    WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                    EXCEPINFO* pExcepInfo, UINT* puArgErr) {
    // Failures reach callers as result codes only: nothing a caller finds in
    // the thread's error object afterwards may be left from before the call.
    SetErrorInfo(0, nullptr);
    const MemberEntry* member = info.members.Find(dispIdMember, wFlags);
    if (member && pDispParams) {
        // The platform's dispatch counts a call's arguments only where one
        // would land on the [retval]: refused here, before anything runs.
        RETURN_IF_FAILED(CheckArgumentCounts(*member, *pDispParams));
        if (member->callsItself && CanBind(member->vararg.fixed, *pDispParams))
            return InvokeVarargMethod(member->vararg, face, *pDispParams, pExcepInfo);
        if (member->callsWithValues && CanCallWithValues(member->values, *pDispParams))
            return InvokeValueCall(member->values, face, *pDispParams, pVarResult, pExcepInfo);
    }
    // Objects go by reference: the type information keeps copies of some.
    VARIANT arguments[MaxForwardedArguments];
    DISPPARAMS forwarded;
    if (pDispParams && ForwardObjectsByReference(*pDispParams, arguments, &forwarded))
        pDispParams = &forwarded;
    return info.typeInfo->Invoke(face, dispIdMember, wFlags, pDispParams, pVarResult, pExcepInfo,
                                 puArgErr);
}

HRESULT DispatchBase::InterfaceSupportsErrorInfo(REFIID riid) {
    return IsEqualIID(riid, *record.iid) ? S_OK : S_FALSE;
}

HINSTANCE DispatchBase::ResourceModule() { return ::ResourceModule(0); }
