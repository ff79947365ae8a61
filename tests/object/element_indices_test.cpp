// The one conversion of what callers pass into what the store takes
// (object/element_indices.h): bad input gets a clear answer, and a refused
// call changes nothing. Bound pairs for a new store and for a
// re-dimension, index arguments, index lists.
#include <functional>

#include "engine/store_support.h"
#include "support/converted_calls.h"
#include "support/element_access.h"

namespace store_tests {
namespace {

// --- IndexFromVariant --------------------------------------------------------

struct ConversionRow {
    const char* what;
    // Each row builds its argument through make at run time, so the loop owns a fresh VARIANT that
    // it can clear without touching another row's.
    std::function<VARIANT()> make;
    HRESULT expected;
    LONG value;  // when expected is S_OK
};

// Runs every row through the conversion and checks three things at once: the answer, the output
// and the input's type. The targets are static so that the rows' lambdas can name them without a
// capture, and so that the by-reference variants point at storage that outlives them.
TEST(IndexFromVariant, ConvertsOrSaysWhyNot) {
    static LONG target = 42;
    static VARIANT targetVariant = I4(17);
    static VARIANT omittedVariant = Missing();
    const ConversionRow rows[] = {
        {"integer", [] { return I4(-5); }, S_OK, -5},
        {"text of a number", [] { return Str("12"); }, S_OK, 12},
        {"whole double", [] { return R8(7.0); }, S_OK, 7},
        {"reference to a long",
         [] {
             VARIANT v;
             VariantInit(&v);
             V_VT(&v) = VT_BYREF | VT_I4;
             V_I4REF(&v) = &target;
             return v;
         },
         S_OK, 42},
        {"reference to a variant", [] { return ByRef(&targetVariant); }, S_OK, 17},
        {"omitted", [] { return Missing(); }, DISP_E_PARAMNOTFOUND, 0},
        {"a variable holding an omitted argument", [] { return ByRef(&omittedVariant); },
         DISP_E_PARAMNOTFOUND, 0},
        {"null", [] { VARIANT v; VariantInit(&v); V_VT(&v) = VT_NULL; return v; },
         DISP_E_TYPEMISMATCH, 0},
        {"text that is no number", [] { return Str("x"); }, DISP_E_TYPEMISMATCH, 0},
        {"beyond 32 bits", [] { return R8(1e12); }, DISP_E_OVERFLOW, 0},
    };
    for (const ConversionRow& row : rows) {
        SCOPED_TRACE(row.what);
        unique_variant value = Owned(row.make());
        const VARTYPE before = V_VT(value.get());
        // A value no row expects, so a conversion that writes before it fails shows up in the
        // check of out below.
        LONG out = 0x5A5A5A5A;
        EXPECT_EQ(element_indices::IndexFromVariant(*value.get(), &out), row.expected);
        EXPECT_EQ(out, row.expected == S_OK ? row.value : 0x5A5A5A5A) << "output on failure";
        EXPECT_EQ(V_VT(value.get()), before) << "the caller's value was changed";
    }
    EXPECT_EQ(target, 42);
}

// Compares the BSTR's address as well as its text: the same address shows that the string was not
// freed and made anew, the same text that it was not edited in place.
TEST(IndexFromVariant, LeavesTheCallersStringAlone) {
    unique_variant value = Owned(Str("3"));
    BSTR original = V_BSTR(value.get());
    LONG out = 0;
    ASSERT_EQ(element_indices::IndexFromVariant(*value.get(), &out), S_OK);
    EXPECT_EQ(out, 3);
    ASSERT_EQ(V_VT(value.get()), VT_BSTR);
    EXPECT_EQ(V_BSTR(value.get()), original);
    EXPECT_EQ(BstrToString(V_BSTR(value.get())), "3");
}

// --- bound pairs ---------------------------------------------------------------

struct BoundsRow {
    // One table serves two tests: NewStoreFromBoundPairs uses all rows,
    // RefusedReDimLeavesShapeAndElements only the failing ones, which must give the same HRESULT
    // on an existing store as on a new one.
    const char* what;
    std::function<SAFEARRAY*()> make;
    HRESULT expected;
    Bounds shape;  // when expected is S_OK
};

// A 2 x 2 array of variants, each holding 1. Its element type is the accepted one, so a refusal
// comes from the number of dimensions alone. The same array serves as a bad list of bounds and as
// a bad list of indices.
SAFEARRAY* TwoDimensional() {
    SAFEARRAYBOUND b[2] = {{2, 0}, {2, 0}};
    SAFEARRAY* sa = SafeArrayCreate(VT_VARIANT, 2, b);
    LONG at[2] = {0, 0};
    for (at[0] = 0; at[0] < 2; ++at[0])
        for (at[1] = 0; at[1] < 2; ++at[1]) {
            VARIANT v = I4(1);
            PutVariant(sa, at, &v);
        }
    return sa;
}

// Each pair 0..0 adds a dimension of one element, so the array has one element however many pairs
// there are. That leaves the number of dimensions as the only thing that separates the ten
// accepted from the eleven refused.
SAFEARRAY* PairsOfZero(int pairs) {
    Bounds b(static_cast<size_t>(pairs), {0, 0});
    return PairsOf(b);
}

// A list of plain longs, not of variants.
SAFEARRAY* LongList() {
    // The values 1 and 3 would be a good pair of bounds, so E_INVALIDARG can only stem from the
    // element type VT_I4.
    SAFEARRAY* sa = SafeArrayCreateVector(VT_I4, 0, 2);
    LONG* values = static_cast<LONG*>(sa->pvData);
    values[0] = 1;
    values[1] = 3;
    return sa;
}

// The list (1, 2) read from a lower bound other than 0.
SAFEARRAY* ListFromFive() {
    SAFEARRAY* sa = SafeArrayCreateVector(VT_VARIANT, 5, 2);
    // The loop variable is the list's own index: at 5 the value is 5 - 4 = 1, at 6 it is 2, which
    // gives the dimension 1..2. Code that read the list from index 0 would miss both entries.
    for (LONG at = 5; at < 7; ++at) {
        VARIANT v = I4(at - 4);
        PutVariant(sa, &at, &v);
    }
    return sa;
}

// Written as a subtraction because the literal 2147483648 does not fit a 32-bit int.
const LONG Min32 = -2147483647 - 1;
const LONG Max32 = 2147483647;

// A dimension has upper - lower + 1 elements, and 0 is accepted while a negative count is not:
// 1..0 gives 0 and passes, 3..1 gives -1 and fails. An omitted bound counts as 1, so (5, omitted)
// is 5..1, count -3. A bound that does not convert takes precedence over a bad shape, even when
// the bad pair comes first: (3, 1, "x", 1) answers DISP_E_TYPEMISMATCH, not E_FAIL.
std::vector<BoundsRow> BoundsRows() {
    return {
        {"two dimensions", [] { return IntList({1, 3, 0, 1}); }, S_OK, {{1, 3}, {0, 1}}},
        {"ten pairs accepted", [] { return PairsOfZero(10); }, S_OK, Bounds(10, {0, 0})},
        {"eleven pairs", [] { return PairsOfZero(11); }, DISP_E_BADINDEX, {}},
        {"odd number of entries", [] { return IntList({1, 3, 5}); }, E_INVALIDARG, {}},
        {"no list", [] { return static_cast<SAFEARRAY*>(nullptr); }, E_INVALIDARG, {}},
        {"two-dimensional list", TwoDimensional, E_INVALIDARG, {}},
        {"list of longs, not variants", LongList, E_INVALIDARG, {}},
        {"no entries", [] { return IntList({}); }, E_FAIL, {}},
        {"list from lower bound 5", ListFromFive, S_OK, {{1, 2}}},
        {"omitted lower bound is 1", [] { return List({Missing(), I4(3)}); }, S_OK, {{1, 3}}},
        {"omitted upper bound is 1, count -3", [] { return List({I4(5), Missing()}); }, E_FAIL, {}},
        {"bounds as text", [] { return List({Str("2"), Str("4")}); }, S_OK, {{2, 4}}},
        {"bound that is no number", [] { return List({Str("x"), I4(3)}); }, DISP_E_TYPEMISMATCH, {}},
        {"bound beyond 32 bits", [] { return List({I4(1), R8(3e10)}); }, DISP_E_OVERFLOW, {}},
        {"empty dimension", [] { return IntList({1, 0}); }, S_OK, {{1, 0}}},
        {"empty dimension beside a full one", [] { return IntList({1, 0, 1, 4}); }, S_OK,
         {{1, 0}, {1, 4}}},
        {"upper two below lower", [] { return IntList({3, 1}); }, E_FAIL, {}},
        // 2^32 elements: a 32-bit count wraps to 0, an empty dimension.
        {"whole 32-bit range", [] { return IntList({Min32, Max32}); }, E_FAIL, {}},
        // 2^31 - 1 elements: their storage does not fit in 32 bits.
        {"storage beyond 32 bits", [] { return IntList({1, Max32}); }, E_FAIL, {}},
        // 65536 * 65536 elements: the product wraps to 0 in 32 bits.
        {"product beyond 32 bits", [] { return IntList({1, 65536, 1, 65536}); }, E_FAIL, {}},
        {"empty dimension after counts no array holds",
         [] { return IntList({1, 65536, 1, 65536, 1, 0}); }, S_OK, {{1, 65536}, {1, 65536}, {1, 0}}},
        // Every Long is a bound, the largest included.
        {"bounds that end at 2^31 - 1", [] { return IntList({Max32 - 1, Max32}); }, S_OK,
         {{Max32 - 1, Max32}}},
        {"one index, 2^31 - 1", [] { return IntList({Max32, Max32}); }, S_OK, {{Max32, Max32}}},
        {"an empty dimension after 2^31 - 1", [] { return IntList({Max32, Max32 - 1}); }, S_OK,
         {{Max32, Max32 - 1}}},
        {"bound that is no number after a pair no array holds",
         [] { return List({I4(3), I4(1), Str("x"), I4(1)}); }, DISP_E_TYPEMISMATCH, {}},
    };
}

// Creates a store from each row. On success the array must have exactly the row's shape, be
// unlocked and hold VT_EMPTY throughout; on failure the out pointer must stay null.
TEST_F(StoreTest, NewStoreFromBoundPairs) {
    for (const BoundsRow& row : BoundsRows()) {
        SCOPED_TRACE(row.what);
        unique_safearray pairs(row.make());
        Store store;
        EXPECT_EQ(CreateFromPairs(pairs.get(), store.put()), row.expected);
        if (row.expected == S_OK) {
            ASSERT_NE(store.get(), nullptr);
            EXPECT_EQ(ShapeOf(store->Descriptor()), row.shape);
            EXPECT_EQ(store->Descriptor()->cLocks, 0u);
            ForEachIndex(row.shape, [&](const Idx& i) {
                VARIANT* v = ElementOf(store->Descriptor(), i);
                ASSERT_NE(v, nullptr);
                EXPECT_EQ(V_VT(v), VT_EMPTY);
            });
        } else {
            EXPECT_EQ(store.get(), nullptr) << "no store on failure";
        }
    }
}

// Tries each refused pair list on a store that is in use: tagged elements, one object reference,
// and a lock held since PutValue. Shape, contents, reference count and the array itself must come
// through unchanged.
TEST_F(StoreTest, RefusedReDimLeavesShapeAndElements) {
    for (const BoundsRow& row : BoundsRows()) {
        if (row.expected == S_OK) continue;
        SCOPED_TRACE(row.what);
        Store store;
        ASSERT_EQ(Create(store, {{1, 2}, {0, 1}}), S_OK);
        TagElements(*store);
        CountingUnknown* unk = CountingUnknown::Create();
        {
            // The inner scope releases v's reference, so that two are left: the test's from Create
            // and the element's.
            unique_variant v = Owned(Unk(unk));
            ASSERT_EQ(PutValue(*store, 2, Rest{I4(1)}, v.get()), S_OK);  // leaves the store locked
        }
        const auto before = Contents(store->Descriptor());
        // Kept to compare addresses: equal contents alone would also hold if the array had been
        // copied and replaced.
        SAFEARRAY* const array = store->Descriptor();

        unique_safearray pairs(row.make());
        EXPECT_EQ(ReDimFromPairs(*store, pairs.get()), row.expected);
        EXPECT_EQ(store->Descriptor(), array);
        EXPECT_EQ(Contents(store->Descriptor()), before);
        EXPECT_EQ(unk->refs(), 2u) << "the element's reference is still the store's";
        unk->Release();
    }
}

// --- Value indices --------------------------------------------------------------

struct ValueRow {
    const char* what;
    Bounds shape;
    LONG index1;
    std::function<VARIANT()> index2, index3;  // null: omitted
    HRESULT expected;
    const char* tag;  // element read, when expected is S_OK
};

TEST_F(StoreTest, ValueIndices) {
    static VARIANT one = I4(1);
    const ValueRow rows[] = {
        {"all given", {{1, 3}, {0, 1}}, 2, [] { return I4(1); }, nullptr, S_OK, "2,1"},
        {"omitted second counts 0", {{1, 3}, {0, 1}}, 2, nullptr, nullptr, S_OK, "2,0"},
        {"omitted second outside", {{1, 3}, {1, 2}}, 2, nullptr, nullptr, DISP_E_BADINDEX, ""},
        {"text index", {{1, 3}, {0, 1}}, 1, [] { return Str("1"); }, nullptr, S_OK, "1,1"},
        {"text that is no number is refused", {{1, 3}, {0, 1}}, 1, [] { return Str("x"); },
         nullptr, DISP_E_TYPEMISMATCH, ""},
        {"surplus text that is no number is not looked at", {{1, 3}}, 2,
         [] { return Str("x"); }, nullptr, S_OK, "2"},
        {"index by reference", {{1, 3}, {0, 1}}, 3, [] { return ByRef(&one); }, nullptr, S_OK,
         "3,1"},
        {"surplus index ignored", {{1, 3}}, 2, [] { return I4(7); }, nullptr, S_OK, "2"},
        {"surplus third ignored", {{1, 3}, {0, 1}}, 2, [] { return I4(1); },
         [] { return I4(99); }, S_OK, "2,1"},
        {"above the upper bound", {{1, 3}}, 5, nullptr, nullptr, DISP_E_BADINDEX, ""},
        {"below the lower bound", {{1, 3}}, 0, nullptr, nullptr, DISP_E_BADINDEX, ""},
        {"second above", {{1, 3}, {0, 1}}, 1, [] { return I4(2); }, nullptr, DISP_E_BADINDEX, ""},
        {"second below", {{1, 3}, {0, 1}}, 1, [] { return I4(-1); }, nullptr, DISP_E_BADINDEX,
         ""},
        {"negative bounds", {{-3, -1}}, -2, nullptr, nullptr, S_OK, "-2"},
        {"empty dimension", {{1, 0}}, 1, nullptr, nullptr, DISP_E_BADINDEX, ""},
    };
    for (const ValueRow& row : rows) {
        SCOPED_TRACE(row.what);
        Store store;
        ASSERT_EQ(Create(store, row.shape), S_OK);
        TagElements(*store);
        const auto before = Contents(store->Descriptor());
        auto arg = [](const std::function<VARIANT()>& f) { return f ? f() : Missing(); };

        {
            Rest rest{arg(row.index2), arg(row.index3)};
            unique_variant out = Owned(Str("caller's"));
            EXPECT_EQ(GetConverted(*store, row.index1, rest, out.get()), row.expected);
            EXPECT_EQ(Describe(*out.get()), row.expected == S_OK ? row.tag : "caller's");
        }
        {
            Rest rest{arg(row.index2), arg(row.index3)};
            unique_variant in = Owned(Str("written"));
            EXPECT_EQ(PutConverted(*store, row.index1, rest, in.get()), row.expected);
            EXPECT_EQ(Describe(*in.get()), "written") << "the caller keeps its value";
            // Starts from the contents before the write and changes the one element whose tag is
            // the row's. For a refused row nothing is changed, so the comparison then demands an
            // untouched array.
            auto expected = before;
            for (auto& [index, text] : expected) {
                if (row.expected == S_OK && text == row.tag) text = "written";
            }
            EXPECT_EQ(Contents(store->Descriptor()), expected) << "only the addressed element changes";
        }
    }
}

// --- index lists -------------------------------------------------------------------

struct ListRow {
    const char* what;
    std::function<SAFEARRAY*()> make;
    HRESULT expected;
    const char* tag;  // element addressed, when expected is S_OK
};

// Runs one store through all lists, first reading and then writing by the same list. Entries
// missing at the end count as 0: the list (2, 1) reaches 2,1,0 followed by seven zeros. The empty
// list would name index 0 everywhere, which dimension 1, running 1..2, does not have, hence
// DISP_E_BADINDEX.
TEST_F(StoreTest, IndexLists) {
    // Ten dimensions 0..1 except the first three, so that every list entry,
    // up to the tenth, takes part.
    Bounds shape = {{1, 2}, {0, 1}, {0, 3}};
    // Adds seven dimensions, k = 3 to 9, for ten in all and 2 * 2 * 4 * 2^7 = 2048 elements.
    for (int k = 3; k < 10; ++k) shape.push_back({0, 1});
    const std::string zeros7 = ",0,0,0,0,0,0,0";
    const std::string ones7 = ",1,1,1,1,1,1,1";

    const std::vector<std::pair<ListRow, std::string>> rows = {
        {{"all given", [] { return IntList({2, 1, 3}); }, S_OK, nullptr}, "2,1,3" + zeros7},
        {{"an omitted entry counts as 0", [] { return List({I4(1), Missing(), I4(3)}); }, S_OK,
          nullptr},
         "1,0,3" + zeros7},
        {{"an entry that is no number is refused", [] { return List({I4(1), Str("x"), I4(3)}); },
          DISP_E_TYPEMISMATCH, nullptr},
         ""},
        {{"the first entry that fails is the answer",
          [] { return List({I4(1), R8(1e12), Str("x")}); }, DISP_E_OVERFLOW, nullptr},
         ""},
        {{"text entries", [] { return List({Str("2"), Str("1")}); }, S_OK, nullptr},
         "2,1,0" + zeros7},
        {{"empty list is all zeros", [] { return IntList({}); }, DISP_E_BADINDEX, nullptr}, ""},
        {{"ten entries", [] { return IntList({1, 1, 1, 1, 1, 1, 1, 1, 1, 1}); }, S_OK, nullptr},
         "1,1,1" + ones7},
        {{"an eleventh entry is refused",
          [] { return IntList({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 99}); }, DISP_E_BADPARAMCOUNT,
          nullptr},
         ""},
        {{"outside the bounds", [] { return IntList({3, 0, 0}); }, DISP_E_BADINDEX, nullptr}, ""},
        {{"two-dimensional list", TwoDimensional, E_INVALIDARG, nullptr}, ""},
        {{"no list", [] { return static_cast<SAFEARRAY*>(nullptr); }, E_INVALIDARG, nullptr}, ""},
        {{"list of longs", LongList, E_INVALIDARG, nullptr}, ""},
    };
    Store store;
    ASSERT_EQ(Create(store, shape), S_OK);
    TagElements(*store);
    // Serves as the reference for all rows, which holds only because each successful write is
    // undone at the end of its pass.
    const auto before = Contents(store->Descriptor());

    for (const auto& [row, tag] : rows) {
        SCOPED_TRACE(row.what);
        unique_safearray list(row.make());
        unique_variant out = Owned(Str("caller's"));
        EXPECT_EQ(GetByList(*store, list.get(), out.get()), row.expected);
        EXPECT_EQ(Describe(*out.get()), row.expected == S_OK ? tag : "caller's");

        unique_variant in = Owned(Str("written"));
        EXPECT_EQ(SetByList(*store, list.get(), in.get()), row.expected);
        auto expected = before;
        for (auto& [index, text] : expected) {
            if (row.expected == S_OK && text == tag) text = "written";
        }
        EXPECT_EQ(Contents(store->Descriptor()), expected);
        // Put the tag back for the next row.
        if (row.expected == S_OK) {
            unique_variant original = Owned(Str(tag));
            ASSERT_EQ(SetByList(*store, list.get(), original.get()), S_OK);
        }
    }
}

// A list that is refused reads nothing; an omitted entry counts as 0 and the
// entries after it still count; entries beyond the dimensions are not read.
TEST_F(StoreTest, RefusedListReadsNothingAndAnOmittedEntryCountsZero) {
    // Each of the three dimensions runs 0..9, so 0 is a valid index and an omitted entry leads to
    // an element instead of an error.
    Store store;
    ASSERT_EQ(Create(store, {{0, 9}, {0, 9}, {0, 9}}), S_OK);
    TagElements(*store);
    unique_variant out = Owned(Str("kept"));
    unique_safearray bad(TwoDimensional());
    EXPECT_EQ(GetByList(*store, bad.get(), out.get()), E_INVALIDARG);
    EXPECT_EQ(BstrToString(V_BSTR(out.get())), "kept");
    unique_safearray omitted(List({I4(3), Missing(), I4(5)}));
    ASSERT_EQ(GetByList(*store, omitted.get(), out.get()), S_OK);
    // Reaches 3,0,5. Had the reading ended at the omitted entry, the result would be 3,0,0.
    EXPECT_EQ(Describe(*out.get()), Describe(*ElementOf(store->Descriptor(), {3, 0, 5})));
    // Five entries for three dimensions: the last two would answer DISP_E_TYPEMISMATCH and
    // DISP_E_OVERFLOW if converted, so S_OK shows that they were left alone.
    unique_safearray surplus(List({I4(3), I4(4), I4(5), Str("x"), R8(1e12)}));
    ASSERT_EQ(GetByList(*store, surplus.get(), out.get()), S_OK);
    EXPECT_EQ(Describe(*out.get()), Describe(*ElementOf(store->Descriptor(), {3, 4, 5})));
}

}  // namespace
}  // namespace store_tests
