// The class factory of the server's creatable objects and the lookup that
// leads to it.
#pragma once

#include "object/module.h"
#include "object/object_info.h"
#include "platform/automation.h"

// The ObjectTable record whose class identifier is `clsid`, or null.
const AutomationObjectInfo* FindObject(REFCLSID clsid);

// Makes one object of `record`'s class and answers `riid` of it in *ppv.
// An aggregated object (outer non-null) can only be asked for IID_IUnknown.
HRESULT CreateObject(IUnknown* outer, const AutomationObjectInfo& record, void** ppv, REFIID riid);

// IClassFactory for one ObjectTable record. Every DllGetClassObject makes a new
// one; each counts in ServerUsageCount while it lives. Used only by the thread
// of the apartment that obtained it, so its count is plain arithmetic.
class ObjectFactory final : public IClassFactory, public ServerAllocated {
public:
    explicit ObjectFactory(const AutomationObjectInfo& record);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

private:
    ~ObjectFactory();

    ULONG refCount;
    const AutomationObjectInfo& record;
};
