// TEST-ONLY. Counting and failing the native platform's own allocations.
//
// Every block that the native services allocate (strings, including those a
// variant copy makes; safe array descriptors and element storage; task
// allocator blocks) comes from PlatformMalloc/PlatformCalloc and goes back
// through PlatformFree. Tests use the controls below to make the N-th of
// those allocations answer null, as the real allocators do when memory runs
// out, and to count the blocks and bytes still alive.
//
// This file exists only in the native build: the Windows DLL uses the
// system's own services and has no such seam. Nothing but tests and
// benchmarks may include it; the platform header (oleauto_native.h) does not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform_native {

// The native services' allocation entry points (not for tests to call).
void* PlatformMalloc(size_t bytes);
void* PlatformCalloc(size_t count, size_t size);
void PlatformFree(void* block);

namespace allocation_fault {

// Arms the seam: counting restarts, and the n-th allocation from now on
// (n >= 1) answers null. Only that one fails; later ones succeed again.
// n = 0 disarms.
void FailNth(uint64_t n);
void Disarm();
// Allocations attempted since the last FailNth/Disarm.
uint64_t Attempts();
// Whether the armed failure has been delivered.
bool Fired();

// Blocks and bytes currently allocated by the native services, and the
// highest byte count reached since ResetPeak. Bytes are the usable sizes
// the C library reports, so they are what the process heap really holds.
int64_t LiveBlocks();
int64_t LiveBytes();
int64_t PeakBytes();
void ResetPeak();

// While tracking is on, the seam also records the address of every block the
// native services hold (off by default: it costs a set insertion per block).
// Blocks() lists the recorded ones in address order; a test compares two
// lists to prove that no block was freed, replaced or leaked by a call.
void TrackBlocks(bool on);
std::vector<uintptr_t> Blocks();

// Arms the seam for one scope and disarms it when the scope ends.
class ScopedFailure {
public:
    explicit ScopedFailure(uint64_t n) { FailNth(n); }
    ~ScopedFailure() { Disarm(); }
    ScopedFailure(const ScopedFailure&) = delete;
    ScopedFailure& operator=(const ScopedFailure&) = delete;
};

}  // namespace allocation_fault
}  // namespace platform_native
