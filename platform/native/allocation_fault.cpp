// The native services' allocation entry points, with the test-only counting
// and failure controls declared in allocation_fault.h. Counters are atomics,
// so services called from several threads keep exact counts.
#include "allocation_fault.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>

namespace platform_native {
namespace {

std::atomic<uint64_t> g_attempts{0};
std::atomic<uint64_t> g_failAt{0};  // 0: disarmed
std::atomic<bool> g_fired{false};
std::atomic<int64_t> g_liveBlocks{0};
std::atomic<int64_t> g_liveBytes{0};
std::atomic<int64_t> g_peakBytes{0};
std::atomic<bool> g_tracking{false};

// The recorded blocks; built on first use and never destroyed, so blocks
// freed during static destruction still find it.
struct Tracked {
    std::mutex lock;
    std::set<uintptr_t> blocks;
};
Tracked& TrackedBlocks() {
    static Tracked* tracked = new Tracked();
    return *tracked;
}

// No exception leaves the seam: a block that cannot be recorded makes the
// record incomplete, which a later comparison shows.
void Record(void* block, bool add) {
    if (!g_tracking.load(std::memory_order_relaxed)) return;
    try {
        Tracked& t = TrackedBlocks();
        std::lock_guard<std::mutex> hold(t.lock);
        if (add)
            t.blocks.insert(reinterpret_cast<uintptr_t>(block));
        else
            t.blocks.erase(reinterpret_cast<uintptr_t>(block));
    } catch (...) {
    }
}

// True when this allocation is the one armed to fail.
bool ShouldFail() {
    const uint64_t at = g_attempts.fetch_add(1, std::memory_order_relaxed) + 1;
    const uint64_t target = g_failAt.load(std::memory_order_relaxed);
    if (target == 0 || at != target) return false;
    g_fired.store(true, std::memory_order_relaxed);
    return true;
}

void* Counted(void* block) {
    if (!block) return nullptr;
    const int64_t bytes = static_cast<int64_t>(malloc_usable_size(block));
    g_liveBlocks.fetch_add(1, std::memory_order_relaxed);
    const int64_t now = g_liveBytes.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    int64_t peak = g_peakBytes.load(std::memory_order_relaxed);
    while (now > peak && !g_peakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    Record(block, true);
    return block;
}

}  // namespace

void* PlatformMalloc(size_t bytes) {
    if (ShouldFail()) return nullptr;
    return Counted(std::malloc(bytes));
}

void* PlatformCalloc(size_t count, size_t size) {
    if (ShouldFail()) return nullptr;
    return Counted(std::calloc(count, size));
}

void PlatformFree(void* block) {
    if (!block) return;
    Record(block, false);
    g_liveBlocks.fetch_sub(1, std::memory_order_relaxed);
    g_liveBytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(block)), std::memory_order_relaxed);
    std::free(block);
}

namespace allocation_fault {

void FailNth(uint64_t n) {
    g_failAt.store(0, std::memory_order_relaxed);
    g_fired.store(false, std::memory_order_relaxed);
    g_attempts.store(0, std::memory_order_relaxed);
    g_failAt.store(n, std::memory_order_relaxed);
}

void Disarm() { FailNth(0); }
uint64_t Attempts() { return g_attempts.load(std::memory_order_relaxed); }
bool Fired() { return g_fired.load(std::memory_order_relaxed); }
int64_t LiveBlocks() { return g_liveBlocks.load(std::memory_order_relaxed); }
int64_t LiveBytes() { return g_liveBytes.load(std::memory_order_relaxed); }
int64_t PeakBytes() { return g_peakBytes.load(std::memory_order_relaxed); }
void ResetPeak() {
    g_peakBytes.store(g_liveBytes.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void TrackBlocks(bool on) {
    Tracked& t = TrackedBlocks();
    std::lock_guard<std::mutex> hold(t.lock);
    if (!on) t.blocks.clear();
    g_tracking.store(on, std::memory_order_relaxed);
}

std::vector<uintptr_t> Blocks() {
    Tracked& t = TrackedBlocks();
    std::lock_guard<std::mutex> hold(t.lock);
    return std::vector<uintptr_t>(t.blocks.begin(), t.blocks.end());
}

}  // namespace allocation_fault
}  // namespace platform_native
