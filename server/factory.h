// The class factory of the server's creatable objects and the lookup that
// leads to it.
#pragma once

#include "object/module.h"
#include "platform/automation.h"

// Index of the ObjectTable entry whose class identifier is `clsid`, or -1.
LONG FindObject(REFCLSID clsid);

// Makes one object of entry `objectIndex` and answers `riid` of it in *ppv.
// An aggregated object (outer non-null) can only be asked for IID_IUnknown.
HRESULT CreateObject(IUnknown* outer, LONG objectIndex, void** ppv, REFIID riid);

// IClassFactory for one ObjectTable entry. Every DllGetClassObject makes a new
// one; each counts in ServerUsageCount while it lives. Used only by the thread
// of the apartment that obtained it, so its count is plain arithmetic.
class ObjectFactory final : public IClassFactory, public ServerAllocated {
public:
    explicit ObjectFactory(LONG objectIndex);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

private:
    ~ObjectFactory();

    ULONG refCount;
    LONG objectIndex;
};
