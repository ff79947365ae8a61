// The shared machinery: taking a value out of a slot and swapping one in,
// the bounds of dimensions that do not exist, the layout and element
// addresses, and values that cross the store's boundary only as copies.
#include <string>

#include "engine/element_storage.h"
#include "engine/store_support.h"

namespace store_tests {
namespace {

// --- taking a value out, swapping a copy in ---------------------------------------

// An object that, when its last reference goes, notes what the slot it was
// taken from holds at that moment: what code in a release would find there.
class Watcher : public IUnknown {
public:
    explicit Watcher(const VARIANT* slot, std::string* seen) : slot_(slot), seen_(seen) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) {
            *seen_ = V_VT(slot_) == VT_EMPTY ? "empty" : Describe(*slot_);
            delete this;
        }
        return left;
    }

private:
    virtual ~Watcher() = default;
    const VARIANT* slot_;
    std::string* seen_;
    ULONG refs_ = 1;
};

// A slot's value: a watcher of that slot, the slot's reference the only one.
VARIANT Watched(const VARIANT* slot, std::string* seen) {
    Watcher* watcher = new Watcher(slot, seen);
    VARIANT v = Unk(watcher);
    watcher->Release();
    return v;
}

TEST_F(StoreTest, EmptyTakesTheValueOutBeforeReleasingIt) {
    VARIANT slot;
    std::string seen;
    slot = Watched(&slot, &seen);
    storage::Empty(slot);
    EXPECT_EQ(seen, "empty") << "the release saw the value it was releasing";
    EXPECT_EQ(V_VT(&slot), VT_EMPTY);
    storage::Empty(slot);  // an empty slot stays empty
    EXPECT_EQ(V_VT(&slot), VT_EMPTY);
}

TEST_F(StoreTest, ReleaseRunEmptiesEverySlotInOrder) {
    VARIANT slots[3];
    std::string seen[3];
    for (int k = 0; k < 3; ++k) slots[k] = Watched(&slots[2 - k], &seen[k]);
    storage::Empty(slots[1]);
    slots[1] = Str("kept until its turn");
    storage::ReleaseRun(slots, 3);
    // Slot 0 watches slot 2 and slot 2 watches slot 0: storage order.
    EXPECT_NE(seen[0], "empty") << "slot 2 was emptied before slot 0";
    EXPECT_EQ(seen[2], "empty") << "slot 0 was not empty when slot 2 went";
    for (const VARIANT& v : slots) EXPECT_EQ(V_VT(&v), VT_EMPTY);
}

TEST_F(StoreTest, SwapInReleasesTheOldValueAfterTheNewIsIn) {
    VARIANT slot;
    std::string seen;
    slot = Watched(&slot, &seen);
    VARIANT value = Str("new");
    const BSTR text = V_BSTR(&value);
    storage::SwapIn(slot, value);
    EXPECT_EQ(seen, Describe(slot)) << "the old value's release found the new one in place";
    ASSERT_EQ(V_VT(&slot), VT_BSTR);
    EXPECT_EQ(V_BSTR(&slot), text) << "moved in, not copied";
    VariantClear(&slot);
}

TEST_F(StoreTest, SwapInKeepsReferenceCounts) {
    CountingUnknown* u = CountingUnknown::Create();
    VARIANT slot = Empty();
    VARIANT value = Unk(u);  // one reference the value's, one ours
    storage::SwapIn(slot, value);
    EXPECT_EQ(u->refs(), 2u) << "no reference added or dropped on the way";
    EXPECT_EQ(V_UNKNOWN(&slot), u);
    VariantClear(&slot);
    EXPECT_EQ(u->refs(), 1u);
    u->Release();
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
    ASSERT_EQ(store->Descriptor(), nullptr);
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
    const shape::Layout& layout = store->Layout();
    EXPECT_EQ(layout.stride[0], 1u);
    EXPECT_EQ(layout.stride[1], 3u);
    EXPECT_EQ(layout.stride[2], 12u);
    EXPECT_EQ(layout.slab, 12u);
    EXPECT_EQ(layout.capacity, 2u);
    ForEachIndex(shape, [&](const Idx& i) {
        LONG index[MaxDimensions] = {};
        for (size_t d = 0; d < i.size(); ++d) index[d] = i[d];
        EXPECT_EQ(ElementAt(*store, index), ElementOf(store->Descriptor(), i)) << Tag(i);
    });
    const Idx outside[] = {{0, -2, 0}, {4, -2, 0}, {1, -3, 0}, {1, 2, 0}, {1, -2, -1}, {1, -2, 2},
                           {-2147483647 - 1, -2, 0}, {2147483647, 1, 1}};
    for (const Idx& i : outside) {
        LONG index[MaxDimensions] = {i[0], i[1], i[2]};
        EXPECT_EQ(ElementAt(*store, index), nullptr) << Tag(i);
    }
    EXPECT_EQ(store->Descriptor()->cLocks, 0u) << "the store never locks its descriptor";
}

// --- copies at the boundary -------------------------------------------------------

TEST_F(StoreTest, ValuesCrossOnlyAsCopies) {
    Store store;
    ASSERT_EQ(Create(store, {{1, 2}}), S_OK);
    {
        VARIANT mine = Str("mine");
        ASSERT_EQ(PutValue(*store, 1, Rest{}, &mine), S_OK);
        VARIANT* element = ElementOf(store->Descriptor(), {1});
        ASSERT_EQ(V_VT(element), VT_BSTR);
        EXPECT_NE(V_BSTR(element), V_BSTR(&mine)) << "the store keeps its own string";
        VariantClear(&mine);  // the caller frees its own
    }
    {
        VARIANT read;
        VariantInit(&read);
        ASSERT_EQ(GetValue(*store, 1, Rest{}, &read), S_OK);
        EXPECT_EQ(Describe(read), "mine");
        EXPECT_NE(V_BSTR(&read), V_BSTR(ElementOf(store->Descriptor(), {1})));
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
    VARIANT* element = ElementOf(store->Descriptor(), {2});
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
    EXPECT_EQ(store->Get(IndexOf({1}), nullptr), E_POINTER);
    EXPECT_EQ(store->Put(IndexOf({1}), nullptr), E_POINTER);
    shape::Extents extents;
    ASSERT_EQ(ExtentsOf({{1, 2}}, &extents), S_OK);
    EXPECT_EQ(ArrayStore::Create(extents, nullptr), E_POINTER);
}

}  // namespace
}  // namespace store_tests
