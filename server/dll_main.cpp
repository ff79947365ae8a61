// The module's entry point: module state at process attach and detach.
#include "object/arrays_type_info.h"
#include "object/dispatch_base.h"
#include "object/module.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        return ServerProcessAttach(module);
    case DLL_PROCESS_DETACH:
        // A null `reserved` means FreeLibrary; otherwise the process ends
        // and nothing is given back.
        if (!reserved) {
            ReleaseClassTypeInfo();
            ReleaseArraysTypeInfo();
        }
        ServerProcessDetach(reserved != nullptr);
        return TRUE;
    default:
        return TRUE;
    }
}
