// The shared machinery: the odometer step, the element move, the bounds of
// dimensions that do not exist, the lock, and values that cross the store's
// boundary only as copies.
#include "engine/store_support.h"

namespace store_tests {
namespace {

// --- AdvanceIndex -------------------------------------------------------------

struct AdvanceRow {
    const char* what;
    Idx lower, upper;
    LONG skipDimension, skipIndex;
    Idx start;
    std::vector<Idx> steps;  // positions after each step
};

TEST(AdvanceIndex, Steps) {
    const LONG Max32 = 2147483647;
    const AdvanceRow rows[] = {
        {"2-D, last dimension fastest, wraps", {1, 0}, {2, 1}, 0, 0, {1, 0},
         {{1, 1}, {2, 0}, {2, 1}, {1, 0}}},
        {"skip index 3 of 1..4", {1}, {4}, 1, 3, {2}, {{4}, {1}}},
        {"skip of the lower bound is not seen after a wrap", {1}, {4}, 1, 1, {4}, {{1}, {2}}},
        {"skip in the first of two dimensions", {1, 0}, {3, 1}, 1, 2, {1, 1}, {{3, 0}, {3, 1}, {1, 0}}},
        {"skip in the fast dimension", {0, 0}, {1, 2}, 2, 1, {0, 0}, {{0, 2}, {1, 0}, {1, 2}}},
        {"upper bound at the top of 32 bits", {Max32 - 1}, {Max32}, 0, 0, {Max32 - 1},
         {{Max32}, {Max32 - 1}}},
        {"one-element dimensions", {5, 7}, {5, 7}, 0, 0, {5, 7}, {{5, 7}}},
    };
    for (const AdvanceRow& row : rows) {
        SCOPED_TRACE(row.what);
        LONG position[MaxDimensions], lower[MaxDimensions], upper[MaxDimensions];
        for (int d = 0; d < MaxDimensions; ++d) position[d] = lower[d] = upper[d] = 77;
        for (size_t d = 0; d < row.start.size(); ++d) {
            position[d] = row.start[d];
            lower[d] = row.lower[d];
            upper[d] = row.upper[d];
        }
        const ULONG count = static_cast<ULONG>(row.start.size());
        for (const Idx& expected : row.steps) {
            ArrayStore::AdvanceIndex(position, lower, upper, count, row.skipDimension,
                                     row.skipIndex);
            EXPECT_EQ(Idx(position, position + count), expected);
        }
        for (int d = static_cast<int>(count); d < MaxDimensions; ++d) {
            EXPECT_EQ(position[d], 77) << "entry beyond the count touched";
        }
    }
}

TEST(AdvanceIndex, CountZeroChangesNothing) {
    LONG position[2] = {3, 4};
    const LONG lower[2] = {0, 0}, upper[2] = {9, 9};
    ArrayStore::AdvanceIndex(position, lower, upper, 0, 0, 0);
    EXPECT_EQ(position[0], 3);
    EXPECT_EQ(position[1], 4);
}

// --- MoveElement ----------------------------------------------------------------

TEST_F(StoreTest, MoveElementEmptiesSourceAndReleasesDestination) {
    CountingUnknown* previous = CountingUnknown::Create();
    VARIANT destination = Unk(previous);
    previous->Release();  // the destination holds the only reference
    VARIANT source = Str("moved");
    BSTR text = V_BSTR(&source);

    ArrayStore::MoveElement(&destination, &source);
    EXPECT_EQ(V_VT(&source), VT_EMPTY);
    ASSERT_EQ(V_VT(&destination), VT_BSTR);
    EXPECT_EQ(V_BSTR(&destination), text) << "moved bit for bit, not copied";
    VariantClear(&destination);
    VariantClear(&source);
    // StoreTest's tear-down sees `previous` gone: released exactly once.
}

TEST_F(StoreTest, MoveElementKeepsReferenceCounts) {
    CountingUnknown* u = CountingUnknown::Create();
    VARIANT source = Unk(u);
    VARIANT destination;
    VariantInit(&destination);
    ArrayStore::MoveElement(&destination, &source);
    EXPECT_EQ(u->refs(), 2u) << "no reference added or dropped on the way";
    EXPECT_EQ(V_UNKNOWN(&destination), u);
    VariantClear(&destination);
    EXPECT_EQ(u->refs(), 1u);
    u->Release();
}

TEST_F(StoreTest, MoveElementOntoItselfKeepsTheValue) {
    VARIANT v = Str("same");
    ArrayStore::MoveElement(&v, &v);
    ASSERT_EQ(V_VT(&v), VT_BSTR);
    EXPECT_EQ(BstrToString(V_BSTR(&v)), "same");
    VariantClear(&v);
}

// --- bounds ---------------------------------------------------------------------

TEST_F(StoreTest, BoundsOfDimensionsThatDoNotExist) {
    Store store;
    ASSERT_EQ(Create(store, {{1, 3}, {-2, 5}}), S_OK);
    EXPECT_EQ(store->DimensionCount(), 2u);
    EXPECT_EQ(store->LowerBoundOf(1), 1);
    EXPECT_EQ(store->UpperBoundOf(1), 3);
    EXPECT_EQ(store->LowerBoundOf(2), -2);
    EXPECT_EQ(store->UpperBoundOf(2), 5);
    for (SHORT d : {SHORT(0), SHORT(-1), SHORT(3), SHORT(10), SHORT(32767), SHORT(-32768)}) {
        SCOPED_TRACE(d);
        EXPECT_EQ(store->LowerBoundOf(d), 0);
        EXPECT_EQ(store->UpperBoundOf(d), -1);
    }
    store->SetLock(false);
    SafeArrayDestroy(store->array);
    store->array = nullptr;
    EXPECT_EQ(store->DimensionCount(), 0u);
    EXPECT_EQ(store->LowerBoundOf(1), 0);
    EXPECT_EQ(store->UpperBoundOf(1), -1);
    unique_variant out;
    EXPECT_EQ(GetValue(*store, 1, Rest{}, out.get()), DISP_E_BADINDEX) << "no array";
}

TEST_F(StoreTest, CollectBoundsAndLowerBounds) {
    Store store;
    ASSERT_EQ(Create(store, {{1, 3}, {-2, 5}, {0, -1}}), S_OK);
    BoundsList list;
    for (auto& b : list.bound) b = {99, 99};
    store->CollectBounds(list);
    EXPECT_EQ(list.bound[0].lLbound, 1);
    EXPECT_EQ(list.bound[0].cElements, 3u);
    EXPECT_EQ(list.bound[1].lLbound, -2);
    EXPECT_EQ(list.bound[1].cElements, 8u);
    EXPECT_EQ(list.bound[2].lLbound, 0);
    EXPECT_EQ(list.bound[2].cElements, 0u);
    EXPECT_EQ(list.bound[3].cElements, 99u) << "entries beyond the count are left alone";

    LONG vector[MaxDimensions];
    for (LONG& v : vector) v = 55;
    store->CollectLowerBounds(vector);
    EXPECT_EQ(vector[0], 1);
    EXPECT_EQ(vector[1], -2);
    EXPECT_EQ(vector[2], 0);
    EXPECT_EQ(vector[3], 55);
}

// --- the lock -------------------------------------------------------------------

TEST_F(StoreTest, OneLockTakenAtFirstAccessAndKept) {
    Store store;
    ASSERT_EQ(Create(store, {{1, 3}}), S_OK);
    EXPECT_FALSE(store->locked);
    EXPECT_EQ(store->array->cLocks, 0u);
    unique_variant out;
    ASSERT_EQ(GetValue(*store, 1, Rest{}, out.get()), S_OK);
    EXPECT_TRUE(store->locked);
    EXPECT_EQ(store->array->cLocks, 1u);
    ASSERT_EQ(GetValue(*store, 2, Rest{}, out.get()), S_OK);
    store->SetLock(true);
    EXPECT_EQ(store->array->cLocks, 1u) << "never more than one lock";
    store->SetLock(false);
    EXPECT_FALSE(store->locked);
    EXPECT_EQ(store->array->cLocks, 0u);
    store->SetLock(false);
    EXPECT_EQ(store->array->cLocks, 0u);
}

TEST_F(StoreTest, ElementAtSaysWhyThereIsNoAddress) {
    Store store;
    ASSERT_EQ(Create(store, {{1, 3}}), S_OK);
    LONG inside[MaxDimensions] = {2};
    LONG outside[MaxDimensions] = {4};
    HRESULT hr = E_FAIL;
    EXPECT_NE(store->ElementAt(inside, &hr), nullptr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(store->ElementAt(outside, &hr), nullptr);
    EXPECT_EQ(hr, DISP_E_BADINDEX);
    EXPECT_EQ(store->ElementAt(outside), nullptr);
}

// --- copies at the boundary -------------------------------------------------------

TEST_F(StoreTest, ValuesCrossOnlyAsCopies) {
    Store store;
    ASSERT_EQ(Create(store, {{1, 2}}), S_OK);
    {
        VARIANT mine = Str("mine");
        ASSERT_EQ(PutValue(*store, 1, Rest{}, &mine), S_OK);
        VARIANT* element = Element(store->array, {1});
        ASSERT_EQ(V_VT(element), VT_BSTR);
        EXPECT_NE(V_BSTR(element), V_BSTR(&mine)) << "the store keeps its own string";
        VariantClear(&mine);  // the caller frees its own
    }
    {
        VARIANT read;
        VariantInit(&read);
        ASSERT_EQ(GetValue(*store, 1, Rest{}, &read), S_OK);
        EXPECT_EQ(Describe(read), "mine");
        EXPECT_NE(V_BSTR(&read), V_BSTR(Element(store->array, {1})));
        VariantClear(&read);
    }
    unique_variant again;
    ASSERT_EQ(GetValue(*store, 1, Rest{}, again.get()), S_OK);
    EXPECT_EQ(Describe(*again.get()), "mine") << "the element kept its value";

    // A read releases what the destination held.
    CountingUnknown* u = CountingUnknown::Create();
    VARIANT destination = Unk(u);
    u->Release();
    ASSERT_EQ(GetValue(*store, 1, Rest{}, &destination), S_OK);
    EXPECT_EQ(Describe(destination), "mine");
    VariantClear(&destination);
}

TEST_F(StoreTest, WriteOfAReferenceStoresTheValue) {
    // A by-reference value points into the caller's variable; the store keeps
    // the value itself, which outlives that variable.
    Store store;
    ASSERT_EQ(Create(store, {{1, 2}}), S_OK);
    {
        VARIANT variable = Str("held");
        VARIANT reference = ByRef(&variable);
        ASSERT_EQ(PutValue(*store, 2, Rest{}, &reference), S_OK);
        VariantClear(&variable);
    }
    VARIANT* element = Element(store->array, {2});
    ASSERT_EQ(V_VT(element), VT_BSTR);
    EXPECT_EQ(BstrToString(V_BSTR(element)), "held");
}

TEST_F(StoreTest, ReferenceCountsThroughTheInterface) {
    Store store;
    ASSERT_EQ(Create(store, {{1, 2}}), S_OK);
    CountingUnknown* u = CountingUnknown::Create();
    {
        unique_variant v = Owned(Unk(u));
        ASSERT_EQ(PutValue(*store, 1, Rest{}, v.get()), S_OK);
        EXPECT_EQ(u->refs(), 3u);
        ASSERT_EQ(PutValue(*store, 1, Rest{}, v.get()), S_OK);
        EXPECT_EQ(u->refs(), 3u) << "overwriting released the element's previous reference";
        unique_variant out;
        ASSERT_EQ(GetValue(*store, 1, Rest{}, out.get()), S_OK);
        EXPECT_EQ(u->refs(), 4u);
    }
    EXPECT_EQ(u->refs(), 2u);
    unique_variant empty;
    ASSERT_EQ(PutValue(*store, 1, Rest{}, empty.get()), S_OK);
    EXPECT_EQ(u->refs(), 1u);
    u->Release();
}

TEST_F(StoreTest, NullCallerVariants) {
    Store store;
    ASSERT_EQ(Create(store, {{1, 2}}), S_OK);
    unique_safearray list(IntList({1}));
    EXPECT_EQ(GetValue(*store, 1, Rest{}, nullptr), E_POINTER);
    EXPECT_EQ(PutValue(*store, 1, Rest{}, nullptr), E_POINTER);
    EXPECT_EQ(store->GetByIndexList(list.get(), nullptr), E_POINTER);
    EXPECT_EQ(store->SetByIndexList(list.get(), nullptr), E_POINTER);
    EXPECT_EQ(ArrayStore::CreateStore(list.get(), nullptr), E_POINTER);
}

}  // namespace
}  // namespace store_tests
