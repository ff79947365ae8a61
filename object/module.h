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
// The server's one lock. It guards the cached type information of every
// AutomationObjectInfo and the kept type library; nothing else takes it.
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
// `processEnding` is true when the whole process ends (nothing is given back
// then: other threads are gone and may have held any lock).
BOOL ServerProcessAttach(HINSTANCE module);
void ServerProcessDetach(bool processEnding = false);

// Keeps one reference to `library` until process detach (replacing one to a
// different library), under ServerLock. The cached type information comes
// from this library: while the module is loaded the library never reaches a
// count of 0, so loading the type information again never meets it being
// freed. Wine's type-library cache would otherwise hand a library whose last
// reference another thread is just releasing to the next loader, which then
// works on freed memory.
void ServerKeepTypeLibrary(ITypeLib* library);
// The library kept, or null; read under ServerLock.
ITypeLib* ServerKeptTypeLibrary();

// The module's allocate and free: the process heap, memory not zeroed. Null
// when no memory is left (or no heap can be had).
void* ServerAllocate(std::size_t size) noexcept;
void ServerFree(void* block) noexcept;

// The module that holds the server's localised resources for a locale (0
// asks for the default): always this module.
HINSTANCE ResourceModule(LCID locale);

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
