// The built module, loaded into the test process the way the component
// runtime loads it, with its four exports: Plexum32.dll in a 32-bit test
// program, Plexum64.dll in a 64-bit one (PLEXUM_DLL_PATH, from the build).
#pragma once

#include <string>

#include "platform/automation.h"

namespace server_tests {

using CanUnloadNowFunction = HRESULT(STDAPICALLTYPE*)();
using GetClassObjectFunction = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using RegisterFunction = HRESULT(STDAPICALLTYPE*)();

// The module's file name for a host of this program's bitness.
inline const char* BuiltModuleName() { return sizeof(void*) == 8 ? "Plexum64.dll" : "Plexum32.dll"; }

// The module's path as Wine's programs see it: the build tree lies on drive Z:.
inline std::string BuiltModulePath() {
    std::string path = PLEXUM_DLL_PATH;
    if (!path.empty() && path[0] == '/') {
        for (char& c : path)
            if (c == '/') c = '\\';
        path = "Z:" + path;
    }
    return path;
}

class BuiltModule {
public:
    BuiltModule() : module_(LoadLibraryA(BuiltModulePath().c_str())) {
        if (!module_) return;
        canUnloadNow = reinterpret_cast<CanUnloadNowFunction>(
            reinterpret_cast<void*>(GetProcAddress(module_, "DllCanUnloadNow")));
        getClassObject = reinterpret_cast<GetClassObjectFunction>(
            reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")));
        registerServer = reinterpret_cast<RegisterFunction>(
            reinterpret_cast<void*>(GetProcAddress(module_, "DllRegisterServer")));
        unregisterServer = reinterpret_cast<RegisterFunction>(
            reinterpret_cast<void*>(GetProcAddress(module_, "DllUnregisterServer")));
    }
    ~BuiltModule() {
        if (module_) FreeLibrary(module_);
    }
    BuiltModule(const BuiltModule&) = delete;
    BuiltModule& operator=(const BuiltModule&) = delete;

    bool loaded() const {
        return module_ && canUnloadNow && getClassObject && registerServer && unregisterServer;
    }
    HMODULE handle() const { return module_; }
    // The full path the module was loaded from, as it registers itself.
    std::string FileName() const {
        char path[MAX_PATH] = {};
        GetModuleFileNameA(module_, path, MAX_PATH);
        return path;
    }

    CanUnloadNowFunction canUnloadNow = nullptr;
    GetClassObjectFunction getClassObject = nullptr;
    RegisterFunction registerServer = nullptr;
    RegisterFunction unregisterServer = nullptr;

private:
    HMODULE module_;
};

}  // namespace server_tests
