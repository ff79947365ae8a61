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

bool UnknownBase::FinalReleaseHook() { return false; }

HRESULT UnknownBase::InnerQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown)) {
        ++refCount;
        *ppv = static_cast<IUnknown*>(&nonDelegatingUnknown);
        return S_OK;
    }
    return LookupInterface(riid, ppv);
}

// The last reference: the object's parts go while it still counts that
// reference, so a release that calls back finds a live object, an AddRef and
// Release from inside cannot start a second final release, and a reference
// taken from inside keeps the object instead of being left dangling. The
// object goes with the last reference when the hook has nothing left.
ULONG UnknownBase::InnerRelease() {
    if (refCount != 1) return --refCount;
    while (refCount == 1 && FinalReleaseHook()) {
    }
    if (--refCount != 0) return refCount;
    delete this;
    return 0;
}
