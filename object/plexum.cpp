#include "object/plexum.h"

#include "object/element_enumerator.h"
#include "platform/result.h"

AutomationObjectInfo PlexumObjectInfo = {
    &CLSID_Plexum,
    "Plexum",
    CreatePlexum,
    1,
    0,
    &IID_IPlexum,
    nullptr,
    nullptr,
};

Plexum::Plexum(IUnknown* outer) : DispatchBase(outer, static_cast<IPlexum*>(this), PlexumObjectInfo) {}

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
