// Module state, start-up and shut-down.
#include "object/module.h"

#include "object/guids.h"

HINSTANCE ServerModule = nullptr;
HANDLE ServerHeap = nullptr;
CRITICAL_SECTION ServerLock;
volatile LONG ServerUsageCount = 0;
const GUID* const ServerLibraryId = &LIBID_PlexumObject;
const char ServerLibraryName[] = "Plexum";

namespace {

ITypeLib* KeptTypeLibrary = nullptr;  // under ServerLock

}  // namespace

BOOL ServerProcessAttach(HINSTANCE module) {
    InitializeCriticalSection(&ServerLock);
    // An allocation made before attach may already have set the heap.
    if (!ServerHeap) ServerHeap = GetProcessHeap();
    if (!ServerHeap) return FALSE;
    ServerModule = module;
    return TRUE;
}

void ServerProcessDetach(bool processEnding) {
    if (!processEnding && KeptTypeLibrary) {
        KeptTypeLibrary->Release();
        KeptTypeLibrary = nullptr;
    }
    DeleteCriticalSection(&ServerLock);
}

void ServerKeepTypeLibrary(ITypeLib* library) {
    // Keeping the same library again must not move its count, so that only one reference is held.
    if (library == KeptTypeLibrary) return;
    // The new library is referenced before the old one is let go, so it stays alive whatever that
    // release frees.
    if (library) library->AddRef();
    if (KeptTypeLibrary) KeptTypeLibrary->Release();
    KeptTypeLibrary = library;
}

ITypeLib* ServerKeptTypeLibrary() { return KeptTypeLibrary; }

void* ServerAllocate(std::size_t size) noexcept {
    // Allocation can come before attach; threads that get here together store the same process
    // heap handle.
    if (!ServerHeap) ServerHeap = GetProcessHeap();
    if (!ServerHeap) return nullptr;
    return HeapAlloc(ServerHeap, 0, size);
}

void ServerFree(void* block) noexcept {
    if (block) HeapFree(ServerHeap, 0, block);
}

HINSTANCE ResourceModule(LCID /*locale*/) { return ServerModule; }
