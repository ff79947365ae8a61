// Spare capacity in the last dimension: appends move nothing but the new
// slab most of the time (the buffer grows geometrically), inserts and deletes
// inside it move only the slabs behind the position, reshapes that only drop
// elements compact within the buffer, and the spare is given back when a
// reshape would leave the buffer a quarter full, and by any reshape that
// builds a new buffer. Spare slots are never visible, and a slab made
// visible again starts empty.
#include "engine/store_support.h"

namespace store_tests {
namespace {

// The slots of the `count` slabs after the visible ones hold nothing: no
// stale copy of a moved element stays behind.
void ExpectSlabsAfterEmpty(const ArrayStore& store, size_t count) {
    const size_t visible = store.Layout().Elements();
    for (size_t k = visible; k < visible + count * store.Layout().slab; ++k) {
        ASSERT_EQ(V_VT(&static_cast<const VARIANT*>(BufferOf(store))[k]), VT_EMPTY) << "spare slot " << k;
    }
}

TEST_F(StoreTest, AppendsGrowTheBufferGeometrically) {
    Store store;
    ASSERT_EQ(Create(store, {{1, 1}}), S_OK);
    std::vector<BSTR> strings;
    int buffers = 1;
    for (LONG k = 1; k <= 1000; ++k) {
        unique_variant v = Owned(Str(std::to_string(k)));
        ASSERT_EQ(PutValue(*store, k, Rest{}, v.get()), S_OK);
        strings.push_back(V_BSTR(ElementOf(store->Descriptor(), {k})));
        const void* before = BufferOf(*store);
        ASSERT_EQ(store->InsertIndex(1, k + 1), S_OK);
        if (BufferOf(*store) != before) ++buffers;
        ASSERT_EQ(store->UpperBoundOf(1), k + 1) << "the spare is never visible";
        ASSERT_LE(store->Layout().capacity, 2u * static_cast<size_t>(k + 1));
    }
    EXPECT_LE(buffers, 12) << "1000 appends, a new buffer only when it doubles";
    for (LONG k = 1; k <= 1000; ++k) {
        VARIANT* v = ElementOf(store->Descriptor(), {k});
        ASSERT_EQ(V_VT(v), VT_BSTR);
        ASSERT_EQ(V_BSTR(v), strings[k - 1]) << "moved, not copied";
    }
    EXPECT_EQ(V_VT(ElementOf(store->Descriptor(), {1001})), VT_EMPTY);
}

TEST_F(StoreTest, InsideTheBufferInsertsAndDeletesStayInPlace) {
    Store store;
    ASSERT_EQ(Create(store, {{0, 2}, {1, 4}}), S_OK);
    ASSERT_EQ(store->InsertIndex(2, 5), S_OK);  // grows: 3 x 5 in room for 3 x 8
    ASSERT_EQ(store->Layout().capacity, 8u);
    TagElements(*store);
    const void* buffer = BufferOf(*store);
    SAFEARRAY* descriptor = store->Descriptor();

    ASSERT_EQ(store->InsertIndex(2, 2), S_OK);
    EXPECT_EQ(BufferOf(*store), buffer);
    EXPECT_EQ(store->Descriptor(), descriptor);
    EXPECT_EQ(ShapeOf(store->Descriptor()), (Bounds{{0, 2}, {1, 6}}));
    EXPECT_EQ(Describe(*ElementOf(store->Descriptor(), {1, 3})), "1,2");
    EXPECT_EQ(V_VT(ElementOf(store->Descriptor(), {1, 2})), VT_EMPTY);

    CountingUnknown* u = CountingUnknown::Create();
    unique_variant v = Owned(Unk(u));
    ASSERT_EQ(PutValue(*store, 2, Rest{I4(4)}, v.get()), S_OK);
    v.reset();
    ASSERT_EQ(store->DeleteIndex(2, 4, true), S_OK);
    EXPECT_EQ(BufferOf(*store), buffer);
    EXPECT_EQ(u->refs(), 1u) << "the deleted slab's object released once";
    u->Release();
    EXPECT_EQ(ShapeOf(store->Descriptor()), (Bounds{{0, 2}, {1, 5}}));
    EXPECT_EQ(Describe(*ElementOf(store->Descriptor(), {0, 4})), "0,4");
    EXPECT_EQ(Describe(*ElementOf(store->Descriptor(), {2, 5})), "2,5");
    ExpectSlabsAfterEmpty(*store, 1);

    // A ReDim that grows only the last dimension into the room it has.
    ASSERT_EQ(ReDim(store, {{0, 2}, {1, 8}}), S_OK);
    EXPECT_EQ(BufferOf(*store), buffer);
    for (LONG i = 0; i <= 2; ++i) {
        for (LONG j = 6; j <= 8; ++j) EXPECT_EQ(V_VT(ElementOf(store->Descriptor(), {i, j})), VT_EMPTY);
    }
}

TEST_F(StoreTest, TheSpareIsGivenBack) {
    Store store;
    ASSERT_EQ(Create(store, {{1, 1}}), S_OK);
    for (LONG k = 2; k <= 64; ++k) ASSERT_EQ(store->InsertIndex(1, k), S_OK);
    ASSERT_EQ(store->Layout().capacity, 64u);
    // Deletes stay in place until a quarter of the buffer is used.
    size_t largest = 0;
    while (store->UpperBoundOf(1) > 16) {
        ASSERT_EQ(store->DeleteIndex(1, 1, true), S_OK);
        largest = std::max(largest, store->Layout().capacity);
    }
    EXPECT_EQ(largest, 64u);
    EXPECT_EQ(store->Layout().capacity, 16u) << "the Delete that reaches a quarter gives the rest back";
    ASSERT_EQ(store->InsertIndex(1, 17), S_OK);  // grows again: room for 32
    ASSERT_EQ(store->Layout().capacity, 32u);
    const void* grown = BufferOf(*store);
    ASSERT_EQ(store->Clear(), S_OK);
    EXPECT_EQ(BufferOf(*store), grown) << "Clear empties in place and allocates nothing";
    ASSERT_EQ(ReDim(store, {{1, 9}}), S_OK);
    EXPECT_EQ(BufferOf(*store), grown) << "a ReDim that keeps more than a quarter stays in place";
    ASSERT_EQ(ReDim(store, {{1, 8}}), S_OK);
    EXPECT_EQ(store->Layout().capacity, 8u) << "a ReDim that leaves a quarter gives the rest back";
    ASSERT_EQ(store->InsertIndex(1, 9), S_OK);
    ASSERT_EQ(store->Layout().capacity, 16u);
    ASSERT_EQ(store->InsertDimension(1, 0, 1), S_OK);
    EXPECT_EQ(store->Layout().capacity, 9u) << "a reshape that builds a new buffer builds it exact";
}

// Reshapes that only drop elements close the gaps within the buffer, which
// keeps its size: the room left over is spare in the last dimension, and a
// reshape that only adds positions spreads the elements out into it.
TEST_F(StoreTest, DropsAreCompactedWithinTheBuffer) {
    Store store;
    ASSERT_EQ(Create(store, {{1, 3}, {1, 4}}), S_OK);
    TagElements(*store);
    CountingUnknown* u = CountingUnknown::Create();
    unique_variant v = Owned(Unk(u));
    ASSERT_EQ(PutValue(*store, 2, Rest{I4(3)}, v.get()), S_OK);
    v.reset();
    const void* buffer = BufferOf(*store);
    SAFEARRAY* descriptor = store->Descriptor();

    ASSERT_EQ(store->DeleteIndex(1, 2, true), S_OK);
    EXPECT_EQ(BufferOf(*store), buffer);
    EXPECT_EQ(store->Descriptor(), descriptor);
    EXPECT_EQ(u->refs(), 1u) << "the dropped object released once";
    EXPECT_EQ(store->Layout().capacity, 6u) << "12 slots in slabs of 2";
    EXPECT_EQ(ShapeOf(store->Descriptor()), (Bounds{{1, 2}, {1, 4}}));
    EXPECT_EQ(Describe(*ElementOf(store->Descriptor(), {2, 4})), "3,4");
    EXPECT_EQ(Describe(*ElementOf(store->Descriptor(), {1, 1})), "1,1");

    // An Insert with room spreads the elements out again within the buffer.
    ASSERT_EQ(store->InsertIndex(1, 2), S_OK);
    EXPECT_EQ(BufferOf(*store), buffer);
    EXPECT_EQ(ShapeOf(store->Descriptor()), (Bounds{{1, 3}, {1, 4}}));
    for (LONG j = 1; j <= 4; ++j) {
        EXPECT_EQ(Describe(*ElementOf(store->Descriptor(), {3, j})), Tag({3, j}));
        EXPECT_EQ(V_VT(ElementOf(store->Descriptor(), {2, j})), VT_EMPTY);
    }
    ASSERT_EQ(store->DeleteIndex(1, 2, true), S_OK);

    ASSERT_EQ(store->DeleteDimension(1), S_OK);
    EXPECT_EQ(BufferOf(*store), buffer);
    EXPECT_NE(store->Descriptor(), nullptr);
    EXPECT_EQ(ShapeOf(store->Descriptor()), (Bounds{{1, 4}}));
    EXPECT_EQ(Describe(*ElementOf(store->Descriptor(), {3})), "1,3");
    EXPECT_EQ(store->Layout().capacity, 12u);
    // Appends use the room: nothing moves until the buffer is full.
    for (LONG k = 5; k <= 12; ++k) {
        ASSERT_EQ(store->InsertIndex(1, k), S_OK);
        ASSERT_EQ(BufferOf(*store), buffer);
        ASSERT_EQ(V_VT(ElementOf(store->Descriptor(), {k})), VT_EMPTY) << "a spare slot made visible starts empty";
    }
    u->Release();
}

// Short runs are copied element by element, long ones in one block, up and
// down: each keeps every element, moved and not copied.
TEST_F(StoreTest, RunsShortAndLongMoveUpAndDownInPlace) {
    for (LONG count : {40, 3000}) {
        SCOPED_TRACE(count);
        Store store;
        ASSERT_EQ(Create(store, {{1, count}}), S_OK);
        ASSERT_EQ(store->InsertIndex(1, count + 1), S_OK);  // room for twice as many
        TagElements(*store);
        const auto before = StringIdentities(store->Descriptor());
        const void* buffer = BufferOf(*store);
        ASSERT_EQ(store->InsertIndex(1, 2), S_OK);
        ASSERT_EQ(BufferOf(*store), buffer) << "moved within the buffer";
        EXPECT_EQ(V_VT(ElementOf(store->Descriptor(), {2})), VT_EMPTY);
        for (LONG i = 1; i <= count + 1; ++i) {
            const VARIANT* v = ElementOf(store->Descriptor(), {i < 2 ? i : i + 1});
            ASSERT_EQ(V_VT(v), VT_BSTR) << i;
            ASSERT_EQ(V_BSTR(v), before.at({i})) << "element " << i << " moved, not copied";
        }
        ASSERT_EQ(store->DeleteIndex(1, 2, true), S_OK);
        ASSERT_EQ(BufferOf(*store), buffer) << "moved back within the buffer";
        EXPECT_EQ(StringIdentities(store->Descriptor()), before);
    }
}

}  // namespace
}  // namespace store_tests
