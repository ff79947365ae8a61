// The module's process-wide state, shared by every thread and apartment of the
// client process, and the allocation operators every server object uses.
#pragma once

#include <cstddef>

#include "platform/automation.h"

// This module's handle, recorded at process attach; the module whose file
// carries the type library and whose resources the server uses.
extern HINSTANCE ServerModule;
// The process heap; every server object is allocated from it.
extern HANDLE ServerHeap;
// The server's one lock. It guards the type-information cache
// (object/type_info_cache.h); nothing else takes it.
extern CRITICAL_SECTION ServerLock;
// Live objects + live class factories + outstanding LockServer locks. Changed
// only by interlocked increments and decrements; the module may be unloaded
// only while it is 0.
extern volatile LONG ServerUsageCount;
// The type library that objects load and registration registers.
extern const GUID* const ServerLibraryId;
// The library part of every ProgID ("Plexum.Plexum").
extern const char ServerLibraryName[];

// Process attach and detach, as DllMain runs them; test programs that link
// the server's code into an executable run them with their own module.
BOOL ServerProcessAttach(HINSTANCE module);
void ServerProcessDetach();

// The module's allocate and free: the process heap, memory not zeroed. Null
// when no memory is left (or no heap can be had).
void* ServerAllocate(std::size_t size) noexcept;
void ServerFree(void* block) noexcept;

// Base for server objects whose memory comes from the module's allocation
// operators. The allocate operator answers null instead of throwing, so a
// new-expression that gets no memory constructs nothing and yields null.
struct ServerAllocated {
    static void* operator new(std::size_t size) noexcept { return ServerAllocate(size); }
    static void operator delete(void* block) noexcept { ServerFree(block); }
};

// Holds ServerLock for one scope.
class ServerLockHolder {
public:
    ServerLockHolder() { EnterCriticalSection(&ServerLock); }
    ~ServerLockHolder() { LeaveCriticalSection(&ServerLock); }
    ServerLockHolder(const ServerLockHolder&) = delete;
    ServerLockHolder& operator=(const ServerLockHolder&) = delete;
};
