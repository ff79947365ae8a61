// The module's entry point: module state at process attach and detach.
#include "object/module.h"
#include "object/type_info_cache.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        return ServerProcessAttach(module);
    case DLL_PROCESS_DETACH:
        // A null `reserved` means FreeLibrary; otherwise the process ends
        // and nothing is given back (other threads are gone and may have
        // held any lock).
        if (!reserved) ReleaseTypeInfo();
        ServerProcessDetach();
        return TRUE;
    default:
        return TRUE;
    }
}
