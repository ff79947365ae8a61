// The class factory: finds a class in the ObjectTable and makes its objects.
#include "server/factory.h"

#include "server/object_table.h"

const AutomationObjectInfo* FindObject(REFCLSID clsid) {
    for (const AutomationObjectInfo* const* info = ObjectTable; *info; ++info) {
        if ((*info)->clsid && IsEqualGUID(*(*info)->clsid, clsid)) return *info;
    }
    return nullptr;
}

HRESULT CreateObject(IUnknown* outer, const AutomationObjectInfo& record, void** ppv, REFIID riid) {
    IUnknown* object = record.create(outer);
    if (!object) return E_OUTOFMEMORY;

    if (outer) {
        // The outer object holds the inner one by its non-delegating
        // unknown; any other face would call back into the outer object.
        if (!IsEqualIID(riid, IID_IUnknown)) {
            object->Release();
            return E_INVALIDARG;
        }
        *ppv = object;  // its one reference goes to the caller
        return S_OK;
    }

    // On failure QueryInterface has nulled *ppv, and this Release destroys
    // the object.
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

ObjectFactory::ObjectFactory(const AutomationObjectInfo& info) : refCount(1), record(info) {
    InterlockedIncrement(&ServerUsageCount);
}

ObjectFactory::~ObjectFactory() { InterlockedDecrement(&ServerUsageCount); }

HRESULT STDMETHODCALLTYPE ObjectFactory::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IClassFactory) || IsEqualIID(riid, IID_IUnknown)) {
        AddRef();
        *ppv = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE ObjectFactory::AddRef() { return ++refCount; }

ULONG STDMETHODCALLTYPE ObjectFactory::Release() {
    const ULONG left = --refCount;
    if (left == 0) delete this;
    return left;
}

HRESULT STDMETHODCALLTYPE ObjectFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_INVALIDARG;
    return CreateObject(outer, record, ppv, riid);
}

HRESULT STDMETHODCALLTYPE ObjectFactory::LockServer(BOOL lock) {
    // Locks and unlocks are not matched: balancing them is the caller's duty.
    if (lock)
        InterlockedIncrement(&ServerUsageCount);
    else
        InterlockedDecrement(&ServerUsageCount);
    return S_OK;
}
