// Heap growth over many late-bound calls of every member: the process heap's
// busy bytes, walked with HeapWalk, before and after 100,000 calls. Vararg
// members (ReDim, Get, Set) take their list from the automation allocator,
// which serves it from the process heap; a list left behind by each call
// would show as megabytes here.
#include <gtest/gtest.h>

#include "server_environment.h"
#include "stress/member_calls.h"

namespace {

using namespace com_testing;

// Bytes in use in every heap of the process.
SIZE_T BusyBytes() {
    HANDLE heaps[64];
    const DWORD count = GetProcessHeaps(64, heaps);
    SIZE_T busy = 0;
    for (DWORD i = 0; i < count && i < 64; ++i) {
        if (!HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heaps[i], &entry)) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) busy += entry.cbData;
        }
        HeapUnlock(heaps[i]);
    }
    return busy;
}

// Rounds of every member, late-bound, on one object; the first failure.
member_calls::Failure Rounds(IDispatch* d, int rounds) {
    for (int i = 0; i < rounds; ++i) {
        if (member_calls::Failure f = member_calls::LateBoundRound(d)) return f;
    }
    return {};
}

TEST(HeapGrowth, HundredThousandLateBoundCallsLeaveTheHeapAsItWas) {
    com_ptr<IPlexum> p = NewPlexum();
    ASSERT_TRUE(p);
    com_ptr<IDispatch> d;
    ASSERT_EQ(S_OK, p->QueryInterface(IID_IDispatch, d.put_void()));

    // Caches of the platform (strings, type information, the message box)
    // fill in the first rounds.
    member_calls::Failure f = Rounds(d.get(), 200);
    ASSERT_FALSE(f) << f.step << " answered 0x" << std::hex << f.result;

    constexpr int rounds = 100000 / member_calls::LateBoundCallsPerRound + 1;
    const SIZE_T before = BusyBytes();
    f = Rounds(d.get(), rounds);
    const SIZE_T after = BusyBytes();
    ASSERT_FALSE(f) << f.step << " answered 0x" << std::hex << f.result;

    const long long growth = static_cast<long long>(after) - static_cast<long long>(before);
    std::printf("heap growth over %d late-bound calls: %lld bytes (%lld before, %lld after)\n",
                rounds * member_calls::LateBoundCallsPerRound, growth,
                static_cast<long long>(before), static_cast<long long>(after));
    // A byte per call would be 100 KB; a list left per vararg call, 1.4 MB.
    EXPECT_LT(growth, 16 * 1024);
}

}  // namespace
