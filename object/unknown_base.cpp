#include "object/unknown_base.h"

UnknownBase::UnknownBase(IUnknown* outer, IUnknown* primary)
    : controllingUnknown(outer ? outer : &nonDelegatingUnknown), primaryInterface(primary) {
    InterlockedIncrement(&ServerUsageCount);
}

UnknownBase::~UnknownBase() { InterlockedDecrement(&ServerUsageCount); }

HRESULT UnknownBase::LookupInterface(REFIID /*riid*/, void** ppv) {
    *ppv = nullptr;
    return E_NOINTERFACE;
}

void UnknownBase::FinalReleaseHook() {}

HRESULT UnknownBase::InnerQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown)) {
        ++refCount;
        *ppv = static_cast<IUnknown*>(&nonDelegatingUnknown);
        return S_OK;
    }
    return LookupInterface(riid, ppv);
}

ULONG UnknownBase::InnerRelease() {
    if (refCount != 1) return --refCount;
    refCount = 2;
    FinalReleaseHook();
    refCount = 0;
    delete this;
    return 0;
}
