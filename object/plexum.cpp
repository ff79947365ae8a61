#include "object/plexum.h"

AutomationObjectInfo PlexumObjectInfo = {
    &CLSID_Plexum,
    "Plexum",
    CreatePlexum,
    1,
    0,
    &IID_IPlexum,
    nullptr,
    nullptr,
    0,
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
