#include "object/plexum.h"

#include "object/element_enumerator.h"
#include "platform/result.h"

AutomationObjectInfo PlexumObjectInfo = {
    &CLSID_Plexum,
    "Plexum",
    CreatePlexum,
    1,
};

Plexum::Plexum(IUnknown* outer)
    : DispatchBase(outer, static_cast<IPlexum*>(this), Interface::Plexum,
                   {Interface::Arrays2, &arrays}) {}

IUnknown* CreatePlexum(IUnknown* outer) {
    Plexum* object = new Plexum(outer);
    return object ? object->NonDelegatingUnknown() : nullptr;
}

HRESULT Plexum::LookupInterface(REFIID riid, void** ppv) {
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IPlexum)) {
        AddRef();
        *ppv = static_cast<IPlexum*>(this);
        return S_OK;
    }
    if (IsEqualIID(riid, IID_IPlexumArrays) || IsEqualIID(riid, IID_IPlexumArrays2)) {
        AddRef();
        *ppv = static_cast<IPlexumArrays2*>(&arrays);
        return S_OK;
    }
    return DispatchBase::LookupInterface(riid, ppv);
}

// The object is its own data source: no new object, whatever its store.
HRESULT Plexum::get_DataSource(IDispatch** ppDisp) {
    if (!ppDisp) return E_POINTER;
    AddRef();
    *ppDisp = static_cast<IPlexum*>(this);
    return S_OK;
}

UINT Plexum::DimensionCount() const { return members.DimensionCount(); }

// The lists a parameter block's counts promise are read by whoever answers
// the call: a block that promises what it does not hold is refused before
// anything reads it. The object is held from here on: converting an argument
// and releasing the caller's old result can run client code.
HRESULT Plexum::Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                       DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                       UINT* puArgErr) {
    if (!pDispParams || pDispParams->cNamedArgs > pDispParams->cArgs) return E_INVALIDARG;
    if (pDispParams->cArgs != 0 && !pDispParams->rgvarg) return E_INVALIDARG;
    if (pDispParams->cNamedArgs != 0 && !pDispParams->rgdispidNamedArgs) return E_INVALIDARG;
    // A by-reference argument whose pointer is null names no variable.
    for (UINT k = 0; k < pDispParams->cArgs; ++k) {
        const VARIANT& arg = pDispParams->rgvarg[k];
        if ((V_VT(&arg) & VT_BYREF) && !V_BYREF(&arg)) return E_INVALIDARG;
    }
    const CallGrip grip = Grip();
    // For Each asks for an enumerator by DISPID_NEWENUM, which the type
    // library does not declare; every other call is the dispatch base's.
    if (dispIdMember == DISPID_NEWENUM && IsEqualIID(riid, IID_NULL))
        return InvokeNewEnum(wFlags, pDispParams, pVarResult);
    return DispatchBase::Invoke(dispIdMember, riid, lcid, wFlags, pDispParams, pVarResult,
                                pExcepInfo, puArgErr);
}

// Value's indices are passed on by reference, where the caller laid them:
// the conversion reads them in place (object/element_indices.h).
HRESULT Plexum::get_Value(LONG Index1, VARIANT index2, VARIANT index3, VARIANT index4,
                          VARIANT index5, VARIANT index6, VARIANT index7, VARIANT index8,
                          VARIANT index9, VARIANT index10, VARIANT* pVar) {
    const CallGrip grip = Grip();
    return members.GetValue(pVar, Index1, index2, index3, index4, index5, index6, index7, index8,
                            index9, index10);
}

HRESULT Plexum::put_Value(LONG Index1, VARIANT index2, VARIANT index3, VARIANT index4,
                          VARIANT index5, VARIANT index6, VARIANT index7, VARIANT index8,
                          VARIANT index9, VARIANT index10, VARIANT newValue) {
    const CallGrip grip = Grip();
    return members.PutValue(&newValue, Index1, index2, index3, index4, index5, index6, index7,
                            index8, index9, index10);
}

// Refused as the platform refuses a call of the wrong kind to a read-only
// property without parameters: a put (a call that is neither a method nor a
// read) finds no member, arguments are a wrong count. The caller's result
// variant is an out value: written, never cleared first.
HRESULT Plexum::InvokeNewEnum(WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult) {
    SetErrorInfo(0, nullptr);
    if (!(wFlags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) return DISP_E_MEMBERNOTFOUND;
    if (!pDispParams || pDispParams->cNamedArgs > pDispParams->cArgs) return E_INVALIDARG;
    if (pDispParams->cArgs != 0) return DISP_E_BADPARAMCOUNT;
    // A read whose value nobody takes: nothing to make.
    if (!pVarResult) return S_OK;
    IEnumVARIANT* enumerator = nullptr;
    RETURN_IF_FAILED(CreateElementEnumerator(this, &enumerator));
    VariantInit(pVarResult);
    V_VT(pVarResult) = VT_UNKNOWN;
    V_UNKNOWN(pVarResult) = enumerator;
    return S_OK;
}
