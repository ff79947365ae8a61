// Every reorder with each of its allocations failing in turn, until it runs
// without reaching the failure. A failed call answers E_OUTOFMEMORY and
// leaves every element's bits where they were, with the platform holding
// exactly the blocks it held before (nothing freed, nothing leaked); the
// call that absorbs no failure leaves what an unfailing call leaves.
#include <gtest/gtest.h>

#include <functional>

#include "engine/reorder_support.h"
#include "platform/native/allocation_fault.h"
#include "support/element_access.h"

namespace {

using namespace reorder_tests;
namespace fault = platform_native::allocation_fault;

constexpr uint64_t kMaxAttempts = 200;

// A 2-D array of mixed values and strings, or one long line of numbers
// (which the radix sort takes).
void Make(PlexumMembers& m, bool longLine) {
    std::mt19937 rng(1);
    const Shape shape = longLine ? Shape{{1, 3000}} : Shape{{1, 12}, {0, 3}};
    ASSERT_EQ(ReDimTo(m, shape), S_OK);
    ForEachIndex(shape, [&](const Index& at) {
        if (longLine) {
            Put(m, at, R8(static_cast<double>(rng() % 1000) / 8));
        } else {
            Put(m, at, at[0] % 3 ? RandomOrdered(rng) : Str("k" + std::to_string(rng() % 50)));
        }
    });
}

struct Row {
    const char* what;
    bool longLine;
    std::function<HRESULT(PlexumMembers&)> call;
    bool allocates = true;  // Find and Search of short text need no block
};

VARIANT Keys(LONG a, LONG b) {
    SAFEARRAY* sa = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    LONG k = 0;
    VARIANT v = I4(a);
    testing_support::PutVariant(sa, &k, &v);
    k = 1;
    v = I4(b);
    testing_support::PutVariant(sa, &k, &v);
    VARIANT out = Typed(VT_ARRAY | VT_VARIANT);
    V_ARRAY(&out) = sa;
    return out;
}

TEST(ReorderAllocation, EveryFailureChangesNothing) {
    // Arguments that allocate are made before any failure is armed.
    unique_variant keys(Owned(Keys(0, 2)));
    unique_variant wanted(Owned(Str("K7")));
    const Row rows[] = {
        {"Sort of plain numbers", true, [](PlexumMembers& m) { return m.Sort(Missing(), Missing(), Missing(), Missing()); }},
        {"Sort by two keys, text", false, [&](PlexumMembers& m) {
             return m.Sort(I4(1), *keys.get(), Missing(), I4(1));
         }},
        {"Sort of columns, descending", false, [](PlexumMembers& m) { return m.Sort(I4(2), I4(4), Bool(true), Missing()); }},
        {"Transpose", false, [](PlexumMembers& m) { return m.Transpose(Missing(), Missing()); }},
        {"Slice", false, [](PlexumMembers& m) {
             unique_variant out;
             return m.Slice(1, 2, 7, out.get());
         }},
        {"Find, text", false, [&](PlexumMembers& m) {
             unique_variant out;
             return m.Find(*wanted.get(), Missing(), I4(0), I4(1), out.get());
         }, false},
        {"Search, text", false, [&](PlexumMembers& m) {
             LONG at = 0;
             return m.Search(*wanted.get(), Missing(), I4(0), I4(1), &at);
         }, false},
        {"InsertRange", false, [](PlexumMembers& m) { return m.InsertRange(1, 3, 20); }},
        {"DeleteRange", false, [](PlexumMembers& m) { return m.DeleteRange(1, 2, 9); }},
    };
    for (const Row& row : rows) {
        PlexumMembers expected;
        Make(expected, row.longLine);
        ASSERT_EQ(row.call(expected), S_OK) << row.what;
        bool done = false;
        uint64_t failed = 0;
        for (uint64_t n = 1; n <= kMaxAttempts && !done; ++n) {
            PlexumMembers m;
            Make(m, row.longLine);
            const Shape shape = ShapeOfMembers(m);
            const auto before = Snapshot(m);
            fault::TrackBlocks(true);
            const auto blocks = fault::Blocks();
            HRESULT hr;
            {
                fault::ScopedFailure failure(n);
                hr = row.call(m);
                done = !fault::Fired();
            }
            const auto blocksAfter = fault::Blocks();
            fault::TrackBlocks(false);
            if (done) {
                EXPECT_EQ(hr, S_OK) << row.what;
                EXPECT_EQ(ShapeOfMembers(m), ShapeOfMembers(expected)) << row.what;
                break;
            }
            ++failed;
            EXPECT_EQ(hr, E_OUTOFMEMORY) << row.what << ", allocation " << n;
            EXPECT_EQ(ShapeOfMembers(m), shape) << row.what << ", allocation " << n;
            EXPECT_TRUE(Snapshot(m) == before) << row.what << ", allocation " << n;
            EXPECT_EQ(blocksAfter, blocks) << row.what << ", allocation " << n;
        }
        EXPECT_TRUE(done) << row.what << " still allocating after " << kMaxAttempts;
        if (row.allocates) {
            EXPECT_GT(failed, 0u) << row.what;
        }
    }
}

// Reverse needs no memory: it cannot fail for want of it.
TEST(ReorderAllocation, ReverseAllocatesNothing) {
    PlexumMembers m;
    Make(m, false);
    fault::FailNth(1);
    EXPECT_EQ(m.Reverse(I4(2)), S_OK);
    EXPECT_EQ(fault::Attempts(), 0u);
    fault::Disarm();
}

}  // namespace
