// The Plexum object's second interface, IPlexumArrays, and the part of its
// IDispatch that serves both interfaces: names of either, and each
// identifier invoked through its own interface's type information.
#include "object/arrays_type_info.h"
#include "object/element_enumerator.h"
#include "object/plexum.h"
#include "platform/raii.h"
#include "platform/result.h"

using platform::com_ptr;

namespace {

// The identifiers of IPlexumArrays (plexum_arrays.idl); _NewEnum's is
// DISPID_NEWENUM, which the object answers for both interfaces.
constexpr DISPID DispidToArray = 201;
constexpr DISPID DispidFromArray = 202;

}  // namespace

bool Plexum::IsArraysMember(DISPID id) { return id == DispidToArray || id == DispidFromArray; }

HRESULT Plexum::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                              DISPID* rgDispId) {
    const HRESULT hr = DispatchBase::GetIDsOfNames(riid, rgszNames, cNames, lcid, rgDispId);
    // A member IPlexum knows, with a parameter name it does not, stays
    // IPlexum's answer.
    if (hr != DISP_E_UNKNOWNNAME || cNames == 0 || rgDispId[0] != DISPID_UNKNOWN) return hr;
    const ClassTypeInfo* arraysInfo = nullptr;
    if (FAILED(LoadedArraysTypeInfo(&arraysInfo))) return hr;
    return arraysInfo->typeInfo->GetIDsOfNames(rgszNames, cNames, rgDispId);
}

// The checks and calls of every late-bound call, through IPlexumArrays's
// type information on its face.
HRESULT Plexum::InvokeArrays(DISPID dispIdMember, REFIID riid, WORD wFlags,
                             DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                             UINT* puArgErr) {
    if (!IsEqualIID(riid, IID_NULL)) return E_INVALIDARG;
    const ClassTypeInfo* info = nullptr;
    RETURN_IF_FAILED(LoadedArraysTypeInfo(&info));
    return InvokeThrough(*info, &arrays, dispIdMember, wFlags, pDispParams, pVarResult, pExcepInfo,
                         puArgErr);
}

HRESULT Plexum::Arrays::GetTypeInfoCount(UINT* pctinfo) {
    if (!pctinfo) return E_INVALIDARG;
    *pctinfo = 1;
    return S_OK;
}

HRESULT Plexum::Arrays::GetTypeInfo(UINT iTInfo, LCID /*lcid*/, ITypeInfo** ppTInfo) {
    if (iTInfo != 0) return DISP_E_BADINDEX;
    if (!ppTInfo) return E_POINTER;
    *ppTInfo = nullptr;
    const ClassTypeInfo* info = nullptr;
    RETURN_IF_FAILED(LoadedArraysTypeInfo(&info));
    info->typeInfo->AddRef();
    *ppTInfo = info->typeInfo;
    return S_OK;
}

// Both hold the object: a copy that fails is released, and FromArray
// releases the elements it replaces.
HRESULT Plexum::Arrays::get_ToArray(VARIANT* pArray) {
    const CallGrip grip = owner_->Grip();
    return owner_->members.get_ToArray(pArray);
}

HRESULT Plexum::Arrays::FromArray(VARIANT source) {
    const CallGrip grip = owner_->Grip();
    return owner_->members.FromArray(source);
}

HRESULT Plexum::Arrays::get__NewEnum(IUnknown** ppEnum) {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    IEnumVARIANT* enumerator = nullptr;
    RETURN_IF_FAILED(CreateElementEnumerator(owner_, &enumerator));
    *ppEnum = enumerator;
    return S_OK;
}
