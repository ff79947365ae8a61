// Module state, start-up and shut-down.
#include "server/module.h"

#include "server/guids.h"
#include "server/object_table.h"

HINSTANCE ServerModule = nullptr;
HANDLE ServerHeap = nullptr;
CRITICAL_SECTION ServerLock;
volatile LONG ServerUsageCount = 0;
const GUID* const ServerLibraryId = &LIBID_PlexumObject;
const char ServerLibraryName[] = "Plexum";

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
            // The class is looked up by name and module, so ServerModule must still hold the
            // handle recorded at attach.
            UnregisterClassA(control->windowClass, ServerModule);
            control->windowClassRegistered = 0;
        }
    }
    if (ParkingWindow) {
        // The window goes before its class, because a window class cannot be unregistered while a
        // window of it still exists.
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

BOOL ServerProcessAttach(HINSTANCE module) {
    // The lock comes before the step that can fail: when attach answers FALSE, the system calls
    // DllMain again with DLL_PROCESS_DETACH, and ServerProcessDetach deletes the lock without
    // asking whether it was made.
    InitializeCriticalSection(&ServerLock);
    if (!ServerHeap) ServerHeap = GetProcessHeap();
    if (!ServerHeap) return FALSE;
    ServerModule = module;
    return TRUE;
}

void ServerProcessDetach() {
    DeleteCriticalSection(&ServerLock);
    UnregisterControlWindows();
}

void* ServerAllocate(std::size_t size) noexcept {
    if (!ServerHeap) ServerHeap = GetProcessHeap();
    if (!ServerHeap) return nullptr;
    return HeapAlloc(ServerHeap, 0, size);
}

// A block that is not null must come from ServerAllocate, which records ServerHeap before it hands
// anything out, so the heap needs no check here.
void ServerFree(void* block) noexcept {
    if (block) HeapFree(ServerHeap, 0, block);
}

HINSTANCE ResourceModule(LCID /*locale*/) { return ServerModule; }

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID /*reserved*/) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        return ServerProcessAttach(module);
    case DLL_PROCESS_DETACH:
        ServerProcessDetach();
        return TRUE;
    // Thread attach and detach need no work, and the system looks at the result only for process
    // attach.
    default:
        return TRUE;
    }
}
