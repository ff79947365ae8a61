// Module state, start-up and shut-down.
#include "object/module.h"

#include "object/guids.h"

HINSTANCE ServerModule = nullptr;
HANDLE ServerHeap = nullptr;
CRITICAL_SECTION ServerLock;
volatile LONG ServerUsageCount = 0;
const GUID* const ServerLibraryId = &LIBID_PlexumObject;
const char ServerLibraryName[] = "Plexum";

// A heap chosen before attach is kept. When no heap can be had, attach fails with the lock already
// initialized.
BOOL ServerProcessAttach(HINSTANCE module) {
    InitializeCriticalSection(&ServerLock);
    if (!ServerHeap) ServerHeap = GetProcessHeap();
    if (!ServerHeap) return FALSE;
    ServerModule = module;
    return TRUE;
}

void ServerProcessDetach() { DeleteCriticalSection(&ServerLock); }

void* ServerAllocate(std::size_t size) noexcept {
    // An allocation made before process attach finds no heap yet, so it is fetched here too;
    // threads that race store the same handle.
    if (!ServerHeap) ServerHeap = GetProcessHeap();
    if (!ServerHeap) return nullptr;
    return HeapAlloc(ServerHeap, 0, size);
}

void ServerFree(void* block) noexcept {
    if (block) HeapFree(ServerHeap, 0, block);
}
