// Client code and the reorder members: a sort runs none (the elements it
// moves are never AddRef'd or released), the arguments are read before the
// store is (an index whose default property reshapes the array finds a
// member that judges the array as it then is), and a Slice whose copy runs
// code that changes the array stops instead of reading the old buffer.
#include <gtest/gtest.h>

#include "engine/reorder_support.h"
#include "support/client_hooks.h"

namespace {

using namespace reorder_tests;
using client_hooks::ElementHook;
using client_hooks::Holding;
using client_hooks::IndexHook;

struct ReorderReentrancy : ::testing::Test {
    void TearDown() override { EXPECT_EQ(client_hooks::Alive(), 0); }
};

// Objects in the rows move with them, untouched: no AddRef, no Release.
TEST_F(ReorderReentrancy, ASortRunsNoClientCode) {
    int ran = 0;  // outlives the array, whose end releases the hooks
    PlexumMembers m;
    ASSERT_EQ(ReDimTo(m, {{1, 6}, {1, 2}}), S_OK);
    ElementHook* hooks[6];
    for (LONG k = 1; k <= 6; ++k) {
        Put(m, {k, 1}, I4(7 - k));
        hooks[k - 1] = ElementHook::Create([&] { ++ran; });
        Put(m, {k, 2}, Holding(hooks[k - 1]));
    }
    for (ElementHook* h : hooks) h->OnNextAddRef([&] { ++ran; });
    const ULONG refs = hooks[0]->refs();
    ASSERT_EQ(m.Sort(I4(1), I4(1), Missing(), Missing()), S_OK);
    ASSERT_EQ(m.Reverse(I4(1)), S_OK);
    ASSERT_EQ(m.Transpose(Missing(), Missing()), S_OK);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(hooks[0]->refs(), refs);
    // Rows moved whole: after the sort row k held 7 - k's key; reversed and
    // transposed, the key 1 row's object is hooks[5] at (2, 6).
    EXPECT_EQ(V_UNKNOWN(Raw(m, {2, 1})), hooks[0]);
    EXPECT_EQ(V_UNKNOWN(Raw(m, {2, 6})), hooks[5]);
    for (ElementHook* h : hooks) {
        h->OnNextAddRef(nullptr);
        h->Release();  // the store holds the others
    }
}

// A key whose default property makes the array three-dimensional: the sort
// judges the array it then finds, and refuses.
TEST_F(ReorderReentrancy, ArgumentsAreReadBeforeTheArray) {
    PlexumMembers m;
    ASSERT_EQ(ReDimTo(m, {{1, 3}, {1, 2}}), S_OK);
    IndexHook* key = IndexHook::Create(1, [&] { ReDimTo(m, {{1, 3}, {1, 2}, {1, 2}}); });
    unique_variant keyArg(Owned(Holding(key)));
    key->Release();
    EXPECT_EQ(m.Sort(I4(1), *keyArg.get(), Missing(), Missing()), DISP_E_BADINDEX);
    EXPECT_EQ(key->reads, 1);
    EXPECT_EQ(m.DimensionCount(), 3u);

    // A key for Find that shrinks the other dimension below it.
    PlexumMembers f;
    ASSERT_EQ(ReDimTo(f, {{1, 3}, {1, 4}}), S_OK);
    IndexHook* shrink = IndexHook::Create(4, [&] { ReDimTo(f, {{1, 3}, {1, 2}}); });
    unique_variant shrinkArg(Owned(Holding(shrink)));
    shrink->Release();
    unique_variant found;
    EXPECT_EQ(f.Find(I4(0), Missing(), *shrinkArg.get(), Missing(), found.get()), DISP_E_BADINDEX);
    EXPECT_EQ(V_VT(found.get()), VT_EMPTY);
}

// The copy of an element runs its AddRef, which grows the array into a new
// buffer: the slice stops there (E_FAIL, as ToArray does) and gives back
// what it copied; nothing reads the old buffer.
TEST_F(ReorderReentrancy, ASliceStopsWhenItsCopyChangesTheArray) {
    PlexumMembers m;
    ASSERT_EQ(ReDimTo(m, {{1, 4}}), S_OK);
    Put(m, {1}, Str("a"));
    ElementHook* hook = ElementHook::Create(nullptr);
    Put(m, {2}, Holding(hook));
    Put(m, {3}, Str("c"));
    hook->OnNextAddRef([&] { ReDimTo(m, {{1, 4000}}); });
    unique_variant slice;
    EXPECT_EQ(m.Slice(1, 1, 4, slice.get()), E_FAIL);
    EXPECT_EQ(V_VT(slice.get()), VT_EMPTY);
    EXPECT_EQ(ShapeOfMembers(m), (Shape{{1, 4000}}));
    EXPECT_EQ(V_UNKNOWN(Raw(m, {2})), hook);
    hook->Release();
}

}  // namespace
