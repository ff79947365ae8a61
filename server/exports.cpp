// The functions the module exports (ordinals 1 to 5 in Plexum32.def).
#include "object/module.h"
#include "platform/automation.h"
#include "server/factory.h"
#include "server/registration.h"

STDAPI DllCanUnloadNow() { return ServerUsageCount == 0 ? S_OK : S_FALSE; }

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_INVALIDARG;
    const AutomationObjectInfo* record = FindObject(rclsid);
    if (!record) return CLASS_E_CLASSNOTAVAILABLE;
    ObjectFactory* factory = new ObjectFactory(*record);
    if (!factory) return E_OUTOFMEMORY;
    // The caller's reference, if any, is the one QueryInterface adds; a
    // refused interface leaves the factory to this Release.
    const HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
}

STDAPI DllRegisterServer() { return RegisterServerObjects(); }

STDAPI DllUnregisterServer() { return UnregisterServerObjects(); }

// regsvr32 /n /i:user registers for the current user, /u /n /i:user removes
// that registration; regsvr32 /i without /n calls DllRegisterServer first.
STDAPI DllInstall(BOOL bInstall, LPCWSTR pszCmdLine) { return InstallServerObjects(bInstall, pszCmdLine); }
