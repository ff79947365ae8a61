// Re-dimension keeps each element at its indices where the new shape still
// has them and releases the others exactly once; Clear empties every element
// and keeps the shape; a store that holds its lock still destroys its array.
#include "engine/store_support.h"

namespace store_tests {
namespace {

using Contents_t = std::map<Idx, std::string>;

// What the new array must hold: every new position, with the tag of the old
// element that lands there or "<empty>".
Contents_t Expect(const Bounds& shape, const std::map<Idx, std::string>& kept) {
    Contents_t out;
    // Walks the new shape rather than kept, so a position that kept does not name is still
    // expected, as "<empty>". Comparing the whole map then also catches an element left where none
    // belongs.
    ForEachIndex(shape, [&](const Idx& i) {
        auto it = kept.find(i);
        out[i] = it == kept.end() ? "<empty>" : it->second;
    });
    return out;
}

// One re-dimension. The keys of kept are indices in the new shape, while the tags spell the
// indices the element had in the old one: {1} with "1,3" says that old element (1, 3) must now be
// at 1.
struct ReDimRow {
    const char* what;
    Bounds from, to;
    std::map<Idx, std::string> kept;  // new position -> tag of the old element
};

TEST_F(StoreTest, ReDimPlacement) {
    // The dimension counts decide which elements stay. With equal counts an element stays if the
    // new bounds contain its indices. With fewer, it must also sit at the upper bound of each
    // dropped dimension: from {1..2, 1..3} to {1..2}, old (2, 3) lands at 2 while (2, 1) and (2,
    // 2) are lost. With more, each added index is that dimension's lower bound: old 1 lands at (1,
    // 5, 0).
    const ReDimRow rows[] = {
        {"1..3 to 0..5 keeps 1 to 3", {{1, 3}}, {{0, 5}}, {{{1}, "1"}, {{2}, "2"}, {{3}, "3"}}},
        {"1..5 to 2..3 keeps 2 and 3", {{1, 5}}, {{2, 3}}, {{{2}, "2"}, {{3}, "3"}}},
        {"same shape", {{1, 2}, {0, 1}}, {{1, 2}, {0, 1}},
         {{{1, 0}, "1,0"}, {{1, 1}, "1,1"}, {{2, 0}, "2,0"}, {{2, 1}, "2,1"}}},
        {"2-D grows in both", {{1, 2}, {1, 2}}, {{0, 3}, {1, 3}},
         {{{1, 1}, "1,1"}, {{1, 2}, "1,2"}, {{2, 1}, "2,1"}, {{2, 2}, "2,2"}}},
        {"2-D to 1-D: (k, upper) survives", {{1, 2}, {1, 3}}, {{1, 2}}, {{{1}, "1,3"}, {{2}, "2,3"}}},
        {"3-D to 2-D: (i, j, upper) survives", {{1, 2}, {1, 2}, {4, 5}}, {{1, 2}, {0, 2}},
         {{{1, 1}, "1,1,5"}, {{1, 2}, "1,2,5"}, {{2, 1}, "2,1,5"}, {{2, 2}, "2,2,5"}}},
        {"1-D to 3-D: added dimensions at their lower bounds", {{1, 2}}, {{1, 3}, {5, 6}, {0, 1}},
         {{{1, 5, 0}, "1"}, {{2, 5, 0}, "2"}}},
        {"added dimension that cannot hold the lower index of 0", {{1, 2}}, {{1, 2}, {3, 4}},
         {{{1, 3}, "1"}, {{2, 3}, "2"}}},
        {"to an empty dimension", {{1, 3}}, {{1, 0}}, {}},
        {"from an empty dimension", {{1, 0}, {1, 2}}, {{1, 2}, {1, 2}}, {}},
        {"disjoint bounds", {{1, 3}}, {{10, 12}}, {}},
    };
    for (const ReDimRow& row : rows) {
        SCOPED_TRACE(row.what);
        Store store;
        ASSERT_EQ(Create(store, row.from), S_OK);
        TagElements(*store);
        SAFEARRAY* old = store->Descriptor();
        // Runs at once, while old still describes the array from before the ReDim. It keeps the
        // addresses of the strings and not copies, since the later check is for the same string,
        // not for equal text.
        const auto oldStrings = [&] {
            std::map<std::string, BSTR> s;
            ForEachIndex(row.from, [&](const Idx& i) {
                VARIANT* v = ElementOf(old, i);
                s[Describe(*v)] = V_BSTR(v);
            });
            return s;
        }();

        ASSERT_EQ(ReDim(store, row.to), S_OK);
        EXPECT_EQ(ShapeOf(store->Descriptor()), row.to);
        EXPECT_EQ(Contents(store->Descriptor()), Expect(row.to, row.kept));
        // Moved, not copied: each survivor is the very string it was.
        for (const auto& [index, tag] : row.kept) {
            VARIANT* v = ElementOf(store->Descriptor(), index);
            ASSERT_EQ(V_VT(v), VT_BSTR);
            EXPECT_EQ(V_BSTR(v), oldStrings.at(tag)) << tag;
        }
    }
}

// The elements that do not survive are released exactly once, the
// survivors not at all.
TEST_F(StoreTest, ReDimReleasesEachLostElementOnce) {
    Store store;
    ASSERT_EQ(Create(store, {{1, 2}, {1, 3}}), S_OK);
    std::map<Idx, CountingUnknown*> unks;
    ForEachIndex({{1, 2}, {1, 3}}, [&](const Idx& i) {
        CountingUnknown* u = CountingUnknown::Create();
        u->AddRef();  // the test's own, kept to read the count
        unks[i] = u;
        unique_variant v = Owned(Unk(u));
        ASSERT_EQ(store->Put(IndexOf(i), v.get()), S_OK);
        // The count goes to 1 with Create, 2 with the test's own, 3 with v's and 4 with the
        // element's copy. This drops the first one and the end of the scope drops v's, which
        // leaves 2.
        u->Release();
    });
    for (auto& [i, u] : unks) ASSERT_EQ(u->refs(), 2u);

    ASSERT_EQ(ReDim(store, {{1, 2}}), S_OK);
    for (auto& [i, u] : unks) {
        // Dropping the second dimension keeps what is at its upper bound, 3: (1, 3) and (2, 3)
        // stay at 2 references and the other four fall to 1. The test's own reference keeps those
        // four alive to be read.
        const bool survivor = i[1] == 3;
        EXPECT_EQ(u->refs(), survivor ? 2u : 1u) << Tag(i);
    }
    // Releases the two survivors. The four dropped earlier must still read 1 afterwards, as a
    // second release would have taken them to 0.
    store.destroy();
    for (auto& [i, u] : unks) {
        EXPECT_EQ(u->refs(), 1u) << Tag(i);
        u->Release();
    }
}

TEST_F(StoreTest, ReDimOfStoreWithoutArray) {
    Store store;
    ASSERT_EQ(Create(store, {{1, 1}}), S_OK);
    ASSERT_EQ(store->DeleteIndex(1, 1, false), S_OK);
    ASSERT_EQ(store->Descriptor(), nullptr);

    EXPECT_EQ(store->Clear(), E_FAIL);
    EXPECT_EQ(store->Descriptor(), nullptr) << "Clear of no array stays without one";
    // Unlike Clear, which fails without an array, ReDim can start from none: it builds the new
    // shape, and with no old elements to place every position is empty.
    EXPECT_EQ(ReDim(store, {{0, 1}, {2, 3}}), S_OK);
    EXPECT_EQ(ShapeOf(store->Descriptor()), (Bounds{{0, 1}, {2, 3}}));
    EXPECT_EQ(Contents(store->Descriptor()), Expect({{0, 1}, {2, 3}}, {}));
}

TEST_F(StoreTest, ReDimAfterAnAccessReleasesTheDroppedElement) {
    Store store;
    ASSERT_EQ(Create(store, {{1, 3}}), S_OK);
    CountingUnknown* u = CountingUnknown::Create();
    unique_variant v = Owned(Unk(u));
    ASSERT_EQ(PutValue(*store, 3, Rest{}, v.get()), S_OK);
    v.reset();
    ASSERT_EQ(u->refs(), 2u);

    ASSERT_EQ(ReDim(store, {{1, 2}}), S_OK);  // element 3 is lost
    EXPECT_EQ(u->refs(), 1u) << "the dropped element was released";
    u->Release();
}

TEST_F(StoreTest, ClearEmptiesEveryElementAndKeepsTheShape) {
    const Bounds shape = {{-1, 1}, {3, 4}, {0, 0}};
    Store store;
    ASSERT_EQ(Create(store, shape), S_OK);
    TagElements(*store);
    CountingUnknown* u = CountingUnknown::Create();
    unique_variant v = Owned(Unk(u));
    ASSERT_EQ(PutValue(*store, 0, Rest{I4(4), I4(0)}, v.get()), S_OK);
    v.reset();

    EXPECT_EQ(store->Clear(), S_OK);
    EXPECT_EQ(ShapeOf(store->Descriptor()), shape);
    EXPECT_EQ(Contents(store->Descriptor()), Expect(shape, {}));
    EXPECT_EQ(u->refs(), 1u) << "released once, in its slot";
    u->Release();

    // The cleared store works as before.
    unique_variant in = Owned(Str("again"));
    ASSERT_EQ(PutValue(*store, 1, Rest{I4(3), I4(0)}, in.get()), S_OK);
    unique_variant out;
    // The third index is left out, yet the value written at (1, 3, 0) is read back. Dimension 3
    // runs from 0 to 0, so 0 is the one index it can stand for.
    ASSERT_EQ(GetValue(*store, 1, Rest{I4(3)}, out.get()), S_OK);
    EXPECT_EQ(Describe(*out.get()), "again");
}

TEST_F(StoreTest, DestroyAfterAnAccessReleasesEverything) {
    Store store;
    ASSERT_EQ(Create(store, {{1, 2}, {1, 2}}), S_OK);
    CountingUnknown* u = CountingUnknown::Create();
    {
        unique_variant v = Owned(Unk(u));
        ASSERT_EQ(PutValue(*store, 1, Rest{I4(2)}, v.get()), S_OK);
        unique_variant out;
        ASSERT_EQ(GetValue(*store, 1, Rest{I4(2)}, out.get()), S_OK);
        EXPECT_EQ(u->refs(), 4u) << "the test's, the caller's, the element's and the copy read";
    }
    EXPECT_EQ(u->refs(), 2u);
    store.destroy();
    EXPECT_EQ(store.get(), nullptr);
    EXPECT_EQ(u->refs(), 1u) << "the element was released with the store";
    u->Release();
}

TEST_F(StoreTest, DestroyStoreOfNoStore) {
    ArrayStore* none = nullptr;
    // Destroy takes the address of the caller's pointer and must accept one that is already null.
    ArrayStore::Destroy(&none);
    EXPECT_EQ(none, nullptr);
}

}  // namespace
}  // namespace store_tests
