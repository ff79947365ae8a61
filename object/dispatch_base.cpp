#include "object/dispatch_base.h"

#include "object/object_arguments.h"
#include "object/vararg_call.h"
#include "platform/raii.h"
#include "platform/result.h"

DispatchBase::DispatchBase(IUnknown* outer, IDispatch* primary, Interface primaryInterface,
                           DispatchFace second)
    : UnknownBase(outer, primary), primary_(primaryInterface), second_(second) {}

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

HRESULT DispatchBase::GetTypeInfo(UINT iTInfo, LCID /*lcid*/, ITypeInfo** ppTInfo) {
    return TypeInfoOf(primary_, iTInfo, ppTInfo);
}

HRESULT DispatchBase::TypeInfoOf(Interface which, UINT iTInfo, ITypeInfo** ppTInfo) {
    if (iTInfo != 0) return DISP_E_BADINDEX;
    if (!ppTInfo) return E_POINTER;
    *ppTInfo = nullptr;
    const InterfaceTypeInfo* info = nullptr;
    RETURN_IF_FAILED(LoadedTypeInfo(which, &info));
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
    const InterfaceTypeInfo* info = nullptr;
    RETURN_IF_FAILED(LoadedTypeInfo(primary_, &info));
    const HRESULT hr = info->typeInfo->GetIDsOfNames(rgszNames, cNames, rgDispId);
    // A member the primary interface knows, with a parameter name it does
    // not, stays the primary's answer.
    if (!second_.face || hr != DISP_E_UNKNOWNNAME || cNames == 0 || rgDispId[0] != DISPID_UNKNOWN)
        return hr;
    if (FAILED(LoadedTypeInfo(second_.which, &info))) return hr;
    return info->typeInfo->GetIDsOfNames(rgszNames, cNames, rgDispId);
}

HRESULT DispatchBase::Invoke(DISPID dispIdMember, REFIID riid, LCID /*lcid*/, WORD wFlags,
                             DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                             UINT* puArgErr) {
    if (!IsEqualIID(riid, IID_NULL)) return E_INVALIDARG;
    const InterfaceTypeInfo* info = nullptr;
    IDispatch* face = nullptr;
    RETURN_IF_FAILED(RouteOf(dispIdMember, &info, &face));
    return InvokeThrough(*info, face, dispIdMember, wFlags, pDispParams, pVarResult, pExcepInfo,
                         puArgErr);
}

HRESULT DispatchBase::RouteOf(DISPID id, const InterfaceTypeInfo** info, IDispatch** face) const {
    RETURN_IF_FAILED(LoadedTypeInfo(primary_, info));
    *face = PrimaryDispatch();
    // An identifier the primary interface does not have may be the second's;
    // one neither has is the primary type information's to refuse.
    if (!second_.face || (*info)->members.Has(id)) return S_OK;
    const InterfaceTypeInfo* second = nullptr;
    RETURN_IF_FAILED(LoadedTypeInfo(second_.which, &second));
    if (second->members.Has(id)) {
        *info = second;
        *face = second_.face;
    }
    return S_OK;
}

HRESULT DispatchBase::InvokeThrough(const InterfaceTypeInfo& info, IDispatch* face,
                                    DISPID dispIdMember, WORD wFlags, DISPPARAMS* pDispParams,
                                    VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) {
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
