// Heap growth over late-bound calls of every member: the busy bytes of every
// heap of the process, walked with HeapWalk, before and after rounds of the
// 17 calls. Vararg members (ReDim, Get, Set) take their list from the
// automation allocator, which serves it from the process heap, as it does the
// strings and variant copies of every call.
//
// How many rounds find a leak, from what HeapWalk measures (Wine 8, both
// bitnesses): a busy block counts the bytes asked for, to the byte (one
// HeapAlloc or CoTaskMemAlloc of 1 byte left per round grows the count by
// exactly 1 byte a round), and every round after the first leaves the count
// exactly as it was (the first fills the platform's caches: 11 to 17 KB).
// So the limit is less than one byte a round: the smallest leak there is,
// one byte left by one of the 17 calls, reaches it. The rounds must outlast
// what can hide a leak for a while: the platform's string cache keeps up to
// six freed strings of each size busy and hands them out again (a leaked
// string shows from the seventh round on, at 32 bytes or more a round), and
// a container that grows by doubling shows its entries only when it grows
// (more rounds than before the measurement double it). 64 rounds do both;
// the list the vararg calls once left behind (40 bytes and 16 per argument,
// about 250 bytes a round) shows 250 times over.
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

TEST(HeapGrowth, LateBoundCallsLeaveTheHeapAsItWas) {
    com_ptr<IPlexum> p = NewPlexum();
    ASSERT_TRUE(p);
    com_ptr<IDispatch> d;
    ASSERT_EQ(S_OK, p->QueryInterface(IID_IDispatch, d.put_void()));

    // The platform's caches (strings, type information, the message box)
    // fill in the first round; a few more to be sure.
    constexpr int warmUp = 4;
    member_calls::Failure f = Rounds(d.get(), warmUp);
    ASSERT_FALSE(f) << f.step << " answered 0x" << std::hex << f.result;

    constexpr int rounds = 64;
    const SIZE_T before = BusyBytes();
    f = Rounds(d.get(), rounds);
    const SIZE_T after = BusyBytes();
    ASSERT_FALSE(f) << f.step << " answered 0x" << std::hex << f.result;

    const long long growth = static_cast<long long>(after) - static_cast<long long>(before);
    std::printf("heap growth over %d late-bound calls: %lld bytes (%lld before, %lld after)\n",
                rounds * member_calls::LateBoundCallsPerRound, growth,
                static_cast<long long>(before), static_cast<long long>(after));
    EXPECT_LT(growth, rounds) << "at least a byte a round is left behind";
}

}  // namespace
