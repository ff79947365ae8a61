// The shared machinery: the oracle walk's odometer step and element move, the
// bounds of dimensions that do not exist, the layout and element addresses,
// and values that cross the store's boundary only as copies.
#include "engine/store_support.h"
#include "walk_oracle.h"

namespace store_tests {
namespace {

// --- the oracle's AdvanceIndex -------------------------------------------------------------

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
            oracle::WalkStore::AdvanceIndex(position, lower, upper, count, row.skipDimension,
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
    oracle::WalkStore::AdvanceIndex(position, lower, upper, 0, 0, 0);
    EXPECT_EQ(position[0], 3);
    EXPECT_EQ(position[1], 4);
}

// --- the oracle's MoveElement ----------------------------------------------------------------

TEST_F(StoreTest, MoveElementEmptiesSourceAndReleasesDestination) {
    CountingUnknown* previous = CountingUnknown::Create();
    VARIANT destination = Unk(previous);
    previous->Release();  // the destination holds the only reference
    VARIANT source = Str("moved");
    BSTR text = V_BSTR(&source);

    oracle::WalkStore::MoveElement(&destination, &source);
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
    oracle::WalkStore::MoveElement(&destination, &source);
    EXPECT_EQ(u->refs(), 2u) << "no reference added or dropped on the way";
    EXPECT_EQ(V_UNKNOWN(&destination), u);
    VariantClear(&destination);
    EXPECT_EQ(u->refs(), 1u);
    u->Release();
}

TEST_F(StoreTest, MoveElementOntoItselfKeepsTheValue) {
    VARIANT v = Str("same");
    oracle::WalkStore::MoveElement(&v, &v);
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
    // A store whose array went with the last index of a dimension.
    store.destroy();
    ASSERT_EQ(Create(store, {{1, 1}, {1, 3}}), S_OK);
    ASSERT_EQ(store->DeleteIndex(1, 1, false), S_OK);
    ASSERT_EQ(store->array, nullptr);
    EXPECT_EQ(store->DimensionCount(), 0u);
    EXPECT_EQ(store->LowerBoundOf(1), 0);
    EXPECT_EQ(store->UpperBoundOf(1), -1);
    unique_variant out;
    EXPECT_EQ(GetValue(*store, 1, Rest{}, out.get()), DISP_E_BADINDEX) << "no array";
}

// The layout lays dimension 1 fastest, as the platform's safe arrays do:
// every address the store computes is the one the platform gives for its
// descriptor.
TEST_F(StoreTest, ElementAddressesAreThePlatformsAndOutsideIsNone) {
    const Bounds shape = {{1, 3}, {-2, 1}, {0, 1}};
    Store store;
    ASSERT_EQ(Create(store, shape), S_OK);
    const shape::Layout& layout = store->layout;
    EXPECT_EQ(layout.stride[0], 1u);
    EXPECT_EQ(layout.stride[1], 3u);
    EXPECT_EQ(layout.stride[2], 12u);
    EXPECT_EQ(layout.slab, 12u);
    EXPECT_EQ(layout.capacity, 2u);
    ForEachIndex(shape, [&](const Idx& i) {
        LONG index[MaxDimensions] = {};
        for (size_t d = 0; d < i.size(); ++d) index[d] = i[d];
        EXPECT_EQ(store->ElementAt(index), ElementOf(store->array, i)) << Tag(i);
    });
    const Idx outside[] = {{0, -2, 0}, {4, -2, 0}, {1, -3, 0}, {1, 2, 0}, {1, -2, -1}, {1, -2, 2},
                           {-2147483647 - 1, -2, 0}, {2147483647, 1, 1}};
    for (const Idx& i : outside) {
        LONG index[MaxDimensions] = {i[0], i[1], i[2]};
        EXPECT_EQ(store->ElementAt(index), nullptr) << Tag(i);
    }
    EXPECT_EQ(store->array->cLocks, 0u) << "the store never locks its descriptor";
}

// --- copies at the boundary -------------------------------------------------------

TEST_F(StoreTest, ValuesCrossOnlyAsCopies) {
    Store store;
    ASSERT_EQ(Create(store, {{1, 2}}), S_OK);
    {
        VARIANT mine = Str("mine");
        ASSERT_EQ(PutValue(*store, 1, Rest{}, &mine), S_OK);
        VARIANT* element = ElementOf(store->array, {1});
        ASSERT_EQ(V_VT(element), VT_BSTR);
        EXPECT_NE(V_BSTR(element), V_BSTR(&mine)) << "the store keeps its own string";
        VariantClear(&mine);  // the caller frees its own
    }
    {
        VARIANT read;
        VariantInit(&read);
        ASSERT_EQ(GetValue(*store, 1, Rest{}, &read), S_OK);
        EXPECT_EQ(Describe(read), "mine");
        EXPECT_NE(V_BSTR(&read), V_BSTR(ElementOf(store->array, {1})));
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
    VARIANT* element = ElementOf(store->array, {2});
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
