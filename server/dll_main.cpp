// The module's entry point: module state at process attach and detach, and
// the window clean-up of the control framework, which the ObjectTable drives.
#include "object/dispatch_base.h"
#include "object/module.h"
#include "server/object_table.h"

namespace {

// Window state of the control framework. This server lists no control, so it
// never creates the parking window or registers either class; detach still
// undoes whatever is recorded here.
HWND ParkingWindow = nullptr;
bool ReflectWindowClassRegistered = false;

void UnregisterControlWindows() {
    for (const ObjectTableEntry* entry = ObjectTable; entry->kind != ObjectTableEnd; ++entry) {
        if (entry->kind != ObjectKindControl || !entry->info) continue;
        auto* control = reinterpret_cast<ControlObjectInfo*>(entry->info);
        if (control->windowClassRegistered) {
            UnregisterClassA(control->windowClass, ServerModule);
            control->windowClassRegistered = 0;
        }
    }
    if (ParkingWindow) {
        DestroyWindow(ParkingWindow);
        ParkingWindow = nullptr;
        UnregisterClassA("CtlFrameWork_Parking", ServerModule);
    }
    if (ReflectWindowClassRegistered) {
        UnregisterClassA("CtlFrameWork_ReflectWindow", ServerModule);
        ReflectWindowClassRegistered = false;
    }
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        return ServerProcessAttach(module);
    case DLL_PROCESS_DETACH:
        // A null `reserved` means FreeLibrary; otherwise the process ends
        // and nothing is given back.
        if (!reserved) ReleaseClassTypeInfo();
        ServerProcessDetach(reserved != nullptr);
        UnregisterControlWindows();
        return TRUE;
    default:
        return TRUE;
    }
}
