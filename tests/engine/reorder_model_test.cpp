// Sort, Find, Search, Reverse, Transpose, Slice, InsertRange and DeleteRange
// through the members, over random arrays of mixed values, bounds and
// shapes, each checked against a model: the model sorts with
// std::stable_sort under the documented order (reorder_support.h), and
// every element must arrive where the model puts it with its very bits (it
// moved; it was not copied). Refusals leave every element's bits as they
// were.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "engine/reorder_support.h"
#include "support/element_access.h"

namespace {

using namespace reorder_tests;

// Counts live CountingUnknown objects before the test body and again after it. The body's locals
// are destroyed before TearDown runs, so an object still alive there means a lost Release, either
// in the engine or in the test itself. A test that keeps its own reference must release it before
// it returns.
struct Fixture : ::testing::Test {
    void SetUp() override { live = CountingUnknown::live(); }
    void TearDown() override { EXPECT_EQ(CountingUnknown::live(), live); }
    int live = 0;
};

using ReorderModel = Fixture;

VARIANT Long(LONG v) { return I4(v); }

VARIANT Flag(bool b) { return Bool(b); }

// A VARIANT array argument, as a script passes one.
VARIANT ArrayArg(const std::vector<VARIANT>& values) {
    // Consumes the caller's values: v is a bitwise copy of the vector's element, so clearing it
    // frees the payload that the vector still points to. Pass temporaries and do not read or clear
    // the values afterwards. An empty vector gives an array of no elements, which the refusal
    // tests use as an empty list of keys.
    SAFEARRAY* sa = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(values.size()));
    for (LONG k = 0; k < static_cast<LONG>(values.size()); ++k) {
        VARIANT v = values[static_cast<size_t>(k)];
        testing_support::PutVariant(sa, &k, &v);
        VariantClear(&v);
    }
    VARIANT out = Typed(VT_ARRAY | VT_VARIANT);
    V_ARRAY(&out) = sa;
    return out;
}

// Draws lower bounds from -3 to 3 and lengths from 1 to most, so no dimension is empty and callers
// may take a remainder by its length. Lower bound -2 with length 4 gives -2..1, which makes
// negative and zero indices as common as positive ones.
Shape RandomShape(std::mt19937& rng, UINT dims, int most) {
    std::uniform_int_distribution<int> lower(-3, 3);
    std::uniform_int_distribution<int> count(1, most);
    Shape shape;
    for (UINT d = 0; d < dims; ++d) {
        const LONG l = lower(rng);
        shape.push_back({l, l + count(rng) - 1});
    }
    return shape;
}

// Fills the array with ordered values; `objects` puts a counting object or
// a nested array in some elements off the key lines (for two dimensions,
// sorting `d`, the lines are the other dimension's indices in `keyLines`).
void Fill(PlexumMembers& m, const Shape& shape, std::mt19937& rng, bool objects, UINT d,
          const std::vector<LONG>& keyLines) {
    std::uniform_int_distribution<int> chance(0, 9);
    ForEachIndex(shape, [&](const Index& at) {
        // A one-dimensional array is a single key line, and testing that first also keeps at[1 -
        // d] from reading past its only index. With more dimensions d must be 0 or 1, since 1 - d
        // would wrap for 2. With an empty keyLines no element is on a key line, so objects may
        // land anywhere.
        const bool onKey = shape.size() == 1 ||
                           std::find(keyLines.begin(), keyLines.end(), at[1 - d]) != keyLines.end();
        // About one off-key element in ten becomes an object, and about one in ten of the rest a
        // nested array. The draw is skipped on key lines, so changing keyLines or objects also
        // changes all later values from the same seed.
        if (objects && !onKey && chance(rng) == 0) {
            CountingUnknown* o = CountingUnknown::Create();
            Put(m, at, Unk(o));
            // Gives up the creation reference, leaving the array's element to keep the object
            // alive. Destroying the array must then destroy the object, which the fixture's count
            // checks.
            o->Release();
            return;
        }
        if (objects && !onKey && chance(rng) == 0) {
            Put(m, at, ArrayArg({Str("n1"), I4(2)}));
            return;
        }
        Put(m, at, RandomOrdered(rng));
    });
}

Index With(const Index& at, UINT d, LONG value) {
    Index out = at;
    out[d] = value;
    return out;
}

// The model's sort: the permutation std::stable_sort makes of dimension d's
// indices under the keys, then where each element must be.
std::map<Index, Bits> ModelSorted(PlexumMembers& m, UINT d, const std::vector<LONG>& keys,
                                  const std::vector<bool>& descending, bool text) {
    // Call this before the member Sort: both the snapshot and the comparisons read the array as it
    // stands. The result predicts bits and leaves the array unchanged.
    const Shape shape = ShapeOfMembers(m);
    const std::map<Index, Bits> before = Snapshot(m);
    const Dim dim = shape[d];
    std::vector<LONG> order(static_cast<size_t>(dim.upper - dim.lower + 1));
    // order starts as the dimension's own indices, not zero-based positions, so its entries can be
    // used directly as coordinates.
    std::iota(order.begin(), order.end(), dim.lower);
    // Reads the element at index i of the sorted dimension on line key of the other one. With one
    // dimension there is no other line and key is ignored, which is why callers can pass 0.
    auto element = [&](LONG i, LONG key) -> const VARIANT& {
        Index at(shape.size());
        at[d] = i;
        if (shape.size() == 2) at[1 - d] = key;
        return *Raw(m, at);
    };
    // The first key that tells the two apart decides, and later keys only break ties. If all keys
    // tie, neither index is less and std::stable_sort leaves them in their earlier order, which is
    // the stability the engine is held to. The direction goes into the comparison because flipping
    // its sign here would move Null and Empty to the front.
    std::stable_sort(order.begin(), order.end(), [&](LONG a, LONG b) {
        for (size_t k = 0; k < keys.size(); ++k) {
            const int c = ModelCompareDirected(element(a, keys[k]), element(b, keys[k]), text, descending[k]);
            if (c != 0) return c < 0;
        }
        return false;
    });
    std::map<Index, Bits> after;
    ForEachIndex(shape, [&](const Index& at) {
        // order holds the source index for each target position. With lower bound 1 and order {3,
        // 1, 2}, position 1 receives what was at 3, position 2 what was at 1 and position 3 what
        // was at 2. The other coordinate is kept, so whole rows or columns move together.
        after[at] = before.at(With(at, d, order[static_cast<size_t>(at[d] - dim.lower)]));
    });
    return after;
}

TEST_F(ReorderModel, SortAgreesWithTheModel) {
    std::mt19937 rng(20261231);
    for (int round = 0; round < 300; ++round) {
        const UINT dims = round % 3 == 0 ? 1 : 2;
        const Shape shape = RandomShape(rng, dims, dims == 1 ? 40 : 9);
        // Sorts either dimension of a matrix, so key lines are columns in some rounds and rows in
        // others.
        const UINT d = dims == 1 ? 0 : static_cast<UINT>(rng() % 2);
        std::vector<LONG> keys;
        std::vector<bool> descending;
        // One to three keys, drawn independently, so the same line may appear twice, even with
        // opposite directions. The second mention can then never decide, because the first has
        // already tied.
        const size_t keyCount = dims == 1 ? 1 : 1 + rng() % 3;
        for (size_t k = 0; k < keyCount; ++k) {
            const Dim other = shape[dims == 1 ? 0 : 1 - d];
            // The 0 for one dimension is only a placeholder for the model; the member call below
            // omits the key there.
            keys.push_back(dims == 1 ? 0 : other.lower + static_cast<LONG>(rng() % (other.upper - other.lower + 1)));
            descending.push_back(rng() % 2 == 0);
        }
        const bool text = rng() % 2 == 0;
        PlexumMembers m;
        ASSERT_EQ(ReDimTo(m, shape), S_OK);
        // Objects and nested arrays are kept off the chosen key lines, so the sort has to succeed
        // while still carrying them along with their rows or columns.
        Fill(m, shape, rng, true, d, keys);
        // Has to come before the call to Sort, which rearranges the array the model reads.
        const std::map<Index, Bits> expected = ModelSorted(m, d, keys, descending, text);

        // The arguments as a script may give them: keys omitted when they
        // are the default, one Boolean for all keys when they agree.
        unique_variant nDim(Owned(rng() % 2 && d == 0 ? Missing() : Long(static_cast<LONG>(d + 1))));
        unique_variant keyArg;
        // An omitted key means the first line of the other dimension, so leaving it out is a fair
        // alternative only when the one key drawn equals that lower bound.
        const LONG defaultKey = dims == 2 ? shape[1 - d].lower : 0;
        // With one dimension the key is left out in every round, because naming one is refused
        // with DISP_E_BADINDEX, as RefusedSortsChangeNothing checks.
        if (dims == 1 || (keys.size() == 1 && keys[0] == defaultKey && rng() % 2)) {
            *keyArg.get() = Missing();
        } else if (keys.size() == 1 && rng() % 2) {
            *keyArg.get() = Long(keys[0]);
        } else {
            std::vector<VARIANT> list;
            for (LONG k : keys) list.push_back(Long(k));
            *keyArg.get() = ArrayArg(list);
        }
        unique_variant flagArg;
        const bool allSame = std::all_of(descending.begin(), descending.end(), [&](bool b) { return b == descending[0]; });
        // Omitted flags mean ascending, so this form fits only when no key is descending. The
        // random draw keeps the longer forms in use for the same case, so the equivalent spellings
        // are all exercised.
        if (allSame && !descending[0] && rng() % 2) {
            *flagArg.get() = Missing();
        } else if (allSame && rng() % 2) {
            *flagArg.get() = Flag(descending[0]);
        } else {
            // One flag for each key, in key order; a list longer than the keys would be refused.
            std::vector<VARIANT> list;
            for (bool b : descending) list.push_back(Flag(b));
            *flagArg.get() = ArrayArg(list);
        }
        // Empty stands for the default comparison, the binary one, so it may replace 0 but not 1.
        unique_variant compareArg(Owned(!text && rng() % 2 ? Empty() : Long(text ? 1 : 0)));
        ASSERT_EQ(m.Sort(*nDim.get(), *keyArg.get(), *flagArg.get(), *compareArg.get()), S_OK)
            << "round " << round << " " << ShapeText(shape);
        EXPECT_EQ(ShapeOfMembers(m), shape);
        // Compares bits, not values: a string that was copied would have equal text but a
        // different pointer, and would fail here.
        EXPECT_TRUE(Snapshot(m) == expected) << "round " << round << " " << ShapeText(shape)
                                             << " d " << d << " keys " << keys.size();
    }
}

// Large enough for the radix sort (plain numbers, NaN and -0 among them)
// and for the merge sort's many runs.
TEST_F(ReorderModel, LongLinesAgreeWithTheModel) {
    std::mt19937 rng(7);
    for (int round = 0; round < 6; ++round) {
        const bool plain = round % 2 == 0;
        // The length differs from round to round, from 5000 to 5005 elements, so run boundaries do
        // not always fall in the same place.
        const Shape shape = {{1, 5000 + round}};
        PlexumMembers m;
        ASSERT_EQ(ReDimTo(m, shape), S_OK);
        std::uniform_int_distribution<int> value(-300, 300);
        ForEachIndex(shape, [&](const Index& at) {
            const int k = value(rng);
            if (plain) {
                // With about 600 possible draws for 5000 elements, ties are plentiful, also across
                // types: k = 8 gives the Double 2.0 and k = 6 the Long 2. Their bits differ, so an
                // unstable sort would show.
                Put(m, at, k == 0 ? R8(-0.0) : k == 1 ? R8(std::nan("")) : k % 3 ? R8(k / 4.0) : I4(k / 3));
            } else {
                Put(m, at, RandomOrdered(rng));
            }
        });
        // Rounds 0 and 1 sort upwards and the rest downwards, so both the plain and the mixed
        // values are tried in both directions.
        const bool down = round >= 2;
        const std::map<Index, Bits> expected = ModelSorted(m, 0, {0}, {down}, false);
        unique_variant flag(Owned(Flag(down)));
        ASSERT_EQ(m.Sort(Missing(), Missing(), *flag.get(), Missing()), S_OK);
        EXPECT_TRUE(Snapshot(m) == expected) << "round " << round;
    }
}

// Refused before anything moves: every element keeps its bits.
TEST_F(ReorderModel, RefusedSortsChangeNothing) {
    CountingUnknown* object = CountingUnknown::Create();
    PlexumMembers m;
    ASSERT_EQ(ReDimTo(m, {{1, 4}, {0, 2}}), S_OK);
    std::mt19937 rng(3);
    Fill(m, {{1, 4}, {0, 2}}, rng, false, 0, {});
    // This cell lies in column 1 and in row 3, so it serves both the refusal by a key column and
    // the one by a key row.
    Put(m, {3, 1}, Unk(object));                   // an object in column 1
    Put(m, {2, 2}, ArrayArg({I4(1)}));             // an array in column 2
    PlexumMembers one;
    ASSERT_EQ(ReDimTo(one, {{1, 3}}), S_OK);
    PlexumMembers three;
    ASSERT_EQ(ReDimTo(three, {{1, 2}, {1, 2}, {1, 2}}), S_OK);
    PlexumMembers none;
    PlexumMembers empty;   // no row, two columns: a key still names a column
    ASSERT_EQ(ReDimTo(empty, {{1, 0}, {1, 2}}), S_OK);
    // Taken after the object is stored, so it counts the array's reference as well as the test's
    // own. A refused sort that kept or dropped a reference would change it.
    const ULONG refs = object->refs();
    // Each row owns its argument values, and the loop clears them after the call. An array
    // argument must therefore not be shared between rows.
    struct Row {
        const char* what;
        PlexumMembers* on;
        VARIANT nDim, keys, descending, compare;
        HRESULT hr;
    } rows[] = {
        {"a key column holding an object", &m, I4(1), I4(1), Missing(), Missing(), DISP_E_TYPEMISMATCH},
        {"the first key holding an array (read last)", &m, I4(1), ArrayArg({I4(2), I4(0)}), Missing(), Missing(), DISP_E_TYPEMISMATCH},
        {"a key row holding an object", &m, I4(2), I4(3), Missing(), Missing(), DISP_E_TYPEMISMATCH},
        {"a key outside the other dimension", &m, I4(1), I4(3), Missing(), Missing(), DISP_E_BADINDEX},
        {"a key below it", &m, I4(1), ArrayArg({I4(0), I4(-1)}), Missing(), Missing(), DISP_E_BADINDEX},
        {"a dimension the array does not have", &m, I4(3), Missing(), Missing(), Missing(), DISP_E_BADINDEX},
        {"dimension 0", &m, I4(0), Missing(), Missing(), Missing(), DISP_E_BADINDEX},
        {"an unknown comparison", &m, I4(1), I4(0), Missing(), I4(2), E_INVALIDARG},
        {"a negative comparison", &m, I4(1), I4(0), Missing(), I4(-1), E_INVALIDARG},
        {"a comparison that is not a number", &m, I4(1), I4(0), Missing(), Str("x"), DISP_E_TYPEMISMATCH},
        {"more flags than keys", &m, I4(1), I4(0), ArrayArg({Bool(true), Bool(false)}), Missing(), E_INVALIDARG},
        {"an empty list of keys", &m, I4(1), ArrayArg({}), Missing(), Missing(), E_INVALIDARG},
        {"a key that is not a number", &m, I4(1), Str("x"), Missing(), Missing(), DISP_E_TYPEMISMATCH},
        {"keys for one dimension", &one, I4(1), I4(1), Missing(), Missing(), DISP_E_BADINDEX},
        {"three dimensions", &three, Missing(), Missing(), Missing(), Missing(), DISP_E_BADINDEX},
        {"no array", &none, Missing(), Missing(), Missing(), Missing(), DISP_E_BADINDEX},
        {"a key outside the columns of an array without rows", &empty, I4(1), I4(9), Missing(), Missing(), DISP_E_BADINDEX},
    };
    for (Row& row : rows) {
        // Taken again for each row, so a sort that wrongly moved something is reported under its
        // own description and does not spoil the rows after it.
        const auto before = Snapshot(*row.on);
        EXPECT_EQ(row.on->Sort(row.nDim, row.keys, row.descending, row.compare), row.hr) << row.what;
        EXPECT_TRUE(Snapshot(*row.on) == before) << row.what;
        VariantClear(&row.nDim);
        VariantClear(&row.keys);
        VariantClear(&row.descending);
        VariantClear(&row.compare);
    }
    EXPECT_EQ(object->refs(), refs);
    // Releases only the test's reference; the array's goes when m is destroyed at the end of the
    // body.
    object->Release();
}

// Descending reverses the order except that Null and Empty stay last; NaN,
// after every number ascending, comes before them descending.
TEST_F(ReorderModel, DescendingKeepsNullAndEmptyLast) {
    PlexumMembers m;
    ASSERT_EQ(ReDimTo(m, {{1, 9}}), S_OK);
    // No two of these values are equal, so each direction has exactly one right result and the
    // second sort may start from the first one's output.
    VARIANT values[] = {Empty(), I4(1), Null(), Str("a"), Bool(true), Err(5), R8(std::nan("")), R8(2), Bool(false)};
    for (LONG k = 0; k < 9; ++k) Put(m, {k + 1}, values[k]);
    // Writes the line as one short string, so that a failure shows the whole order at once. It
    // reads the live array and can be called after each sort.
    auto vts = [&] {
        std::string s;
        for (LONG k = 1; k <= 9; ++k) {
            const VARIANT& v = *Raw(m, {k});
            switch (V_VT(&v)) {
                case VT_EMPTY: s += "E "; break;
                case VT_NULL: s += "N "; break;
                case VT_I4: s += std::to_string(V_I4(&v)) + " "; break;
                case VT_R8: s += std::isnan(V_R8(&v)) ? "NaN " : std::to_string(static_cast<int>(V_R8(&v))) + " "; break;
                case VT_BSTR: s += BstrToString(V_BSTR(&v)) + " "; break;
                case VT_BOOL: s += V_BOOL(&v) ? "T " : "F "; break;
                case VT_ERROR: s += "err "; break;
                default: s += "? ";
            }
        }
        return s;
    };
    ASSERT_EQ(m.Sort(Missing(), Missing(), Missing(), Missing()), S_OK);
    // False comes before True although VARIANT_TRUE is stored as -1: Booleans are ordered as truth
    // values and not by their stored number.
    EXPECT_EQ(vts(), "1 2 NaN a F T err N E ");
    VARIANT down = Bool(true);
    ASSERT_EQ(m.Sort(Missing(), Missing(), down, Missing()), S_OK);
    EXPECT_EQ(vts(), "err T F a NaN 2 1 N E ");
}

// Equal keys keep their order, whatever their types: 2.5 as a Double, a
// Currency, a Decimal and a Date's moment... (the Date 2.5 is 1 January 1900, noon).
TEST_F(ReorderModel, EqualValuesAcrossTypesKeepTheirOrder) {
    PlexumMembers m;
    ASSERT_EQ(ReDimTo(m, {{0, 5}}), S_OK);
    // Currency is stored in ten-thousandths, so 25000 is 2.5, equal to the Decimal, the Double and
    // the Date. The text and the 1 lie on either side, so the four ties have to move as a group.
    VARIANT values[] = {Str("x"), Dec(25, 0, 1, false), R8(2.5), I4(1), Cy(25000), Date(2.5)};
    for (LONG k = 0; k < 6; ++k) Put(m, {k}, values[k]);
    const auto before = Snapshot(m);
    ASSERT_EQ(m.Sort(Missing(), Missing(), Missing(), Missing()), S_OK);
    // Each entry is the original index expected at that position: the 1 from index 3, then the
    // ties 1, 2, 4, 5 as they stood, then the text from 0. Equal values differ in their type tag,
    // so the bits tell them apart.
    const Index order[] = {{3}, {1}, {2}, {4}, {5}, {0}};
    for (LONG k = 0; k < 6; ++k) EXPECT_TRUE(BitsOf(*Raw(m, {k})) == before.at(order[k])) << k;
    // Descending: the ties still keep their order.
    VARIANT down = Bool(true);
    ASSERT_EQ(m.Sort(Missing(), Missing(), down, Missing()), S_OK);
    // Reversing the ascending result would give 5, 4, 2, 1 in the middle. The ties instead stay 1,
    // 2, 4, 5, and only the text and the 1 change ends.
    const Index descending[] = {{0}, {1}, {2}, {4}, {5}, {3}};
    for (LONG k = 0; k < 6; ++k) EXPECT_TRUE(BitsOf(*Raw(m, {k})) == before.at(descending[k])) << k;
}

// Beyond ASCII the text order is the platform's: the native layer has none
// there and says so, changing nothing; the binary order needs no service.
TEST_F(ReorderModel, TextBeyondAsciiIsThePlatformsOrder) {
    PlexumMembers m;
    ASSERT_EQ(ReDimTo(m, {{1, 3}}), S_OK);
    // Given as a code unit, so the test does not depend on the encoding of the source file.
    const OLECHAR accented[] = {0x00E9};
    VARIANT e = Typed(VT_BSTR);
    V_BSTR(&e) = SysAllocStringLen(accented, 1);
    Put(m, {1}, Str("f"));
    Put(m, {2}, e);
    Put(m, {3}, Str("e"));
    const auto before = Snapshot(m);
    const HRESULT hr = m.Sort(Missing(), Missing(), Missing(), I4(1));
#ifdef _WIN32
    ASSERT_EQ(hr, S_OK);
    EXPECT_TRUE(BitsOf(*Raw(m, {1})) == before.at({3}));  // e
    EXPECT_TRUE(BitsOf(*Raw(m, {2})) == before.at({2}));  // é
    EXPECT_TRUE(BitsOf(*Raw(m, {3})) == before.at({1}));  // f
#else
    EXPECT_EQ(hr, E_NOTIMPL);
    EXPECT_TRUE(Snapshot(m) == before);
#endif
    PlexumMembers b;
    ASSERT_EQ(ReDimTo(b, {{1, 3}}), S_OK);
    // Fills b with copies of its own, because both arrays free their strings. On Windows m is
    // already sorted by now, so b starts in a different order there; the expected binary result is
    // the same either way. VariantInit has to come first, as VariantCopy clears its destination.
    for (LONG k = 1; k <= 3; ++k) Put(b, {k}, [&] {
        VARIANT v;
        VariantInit(&v);
        VariantCopy(&v, const_cast<VARIANT*>(Raw(m, {k})));
        return v;
    }());
    ASSERT_EQ(b.Sort(Missing(), Missing(), Missing(), I4(0)), S_OK);
    EXPECT_EQ(BstrToString(V_BSTR(Raw(b, {1}))), "e");
    EXPECT_EQ(BstrToString(V_BSTR(Raw(b, {2}))), "f");
    // By code unit e is 0x65 and f is 0x66, so the accented letter comes last here, whereas the
    // Windows text order puts it between them.
    EXPECT_EQ(V_BSTR(Raw(b, {3}))[0], 0x00E9);
}

// --- Find and Search ------------------------------------------------------------

TEST_F(ReorderModel, FindAndSearchAgreeWithTheModel) {
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
        const UINT dims = round % 2 ? 1 : 2;
        const Shape shape = RandomShape(rng, dims, dims == 1 ? 30 : 8);
        const UINT d = dims == 1 ? 0 : static_cast<UINT>(rng() % 2);
        const LONG key = dims == 1 ? 0 : shape[1 - d].lower + static_cast<LONG>(rng() % (shape[1 - d].upper - shape[1 - d].lower + 1));
        const bool text = rng() % 2 == 0;
        PlexumMembers m;
        ASSERT_EQ(ReDimTo(m, shape), S_OK);
        // No key lines are given, so in a matrix the searched line itself may hold objects or
        // arrays. Find has to pass over them, and the later Sort may refuse the line.
        Fill(m, shape, rng, true, d, {});
        // Reads the array at the time of the call: the original order for the Find model, and the
        // sorted order once Sort has run below.
        auto element = [&](LONG i) -> const VARIANT& {
            Index at(shape.size());
            at[d] = i;
            if (dims == 2) at[1 - d] = key;
            return *Raw(m, at);
        };
        unique_variant value(Owned(RandomOrdered(rng)));
        unique_variant nDim(Owned(Long(static_cast<LONG>(d + 1))));
        unique_variant keyArg(Owned(dims == 1 ? Missing() : Long(key)));
        unique_variant compare(Owned(Long(text ? 1 : 0)));

        // Null is the answer when nothing matches, so a missing value is told apart from every
        // index, including 0 and negative ones.
        VARIANT wanted = Null();
        for (LONG i = shape[d].lower; i <= shape[d].upper; ++i) {
            // A negative rank marks a value that has no place in the order, such as an object, so
            // it is skipped before any comparison. The loop stops at the lowest matching index,
            // since Find reports the first of several equals.
            if (ModelRank(element(i)) >= 0 && ModelCompare(element(i), *value.get(), text) == 0) {
                wanted = Long(i);
                break;
            }
        }
        unique_variant found;
        ASSERT_EQ(m.Find(*value.get(), *nDim.get(), *keyArg.get(), *compare.get(), found.get()), S_OK);
        EXPECT_EQ(V_VT(found.get()), V_VT(&wanted)) << "round " << round;
        if (V_VT(&wanted) == VT_I4) {
            EXPECT_EQ(V_I4(found.get()), V_I4(&wanted)) << "round " << round;
        }

        // Unsorted: some index within or just past the bounds.
        LONG at = 0;
        // Search assumes a sorted line, so on this one no particular index can be expected. What
        // must still hold is that it succeeds and stays between the lower bound and one past the
        // upper.
        ASSERT_EQ(m.Search(*value.get(), *nDim.get(), *keyArg.get(), *compare.get(), &at), S_OK);
        EXPECT_GE(at, shape[d].lower);
        EXPECT_LE(at, shape[d].upper + 1);

        // Sorted ascending by the same key and comparison: the first index not less.
        unique_variant sortKey(Owned(dims == 1 ? Missing() : Long(key)));
        // Uses the same dimension, key and comparison as the search that follows; a line sorted by
        // text would not be in order for a binary search.
        const HRESULT sorted = m.Sort(*nDim.get(), *sortKey.get(), Missing(), *compare.get());
        if (sorted == DISP_E_TYPEMISMATCH) continue;  // an object on the line
        ASSERT_EQ(sorted, S_OK);
        LONG first = shape[d].upper + 1;
        for (LONG i = shape[d].lower; i <= shape[d].upper; ++i) {
            if (ModelCompare(element(i), *value.get(), text) >= 0) {
                first = i;
                break;
            }
        }
        ASSERT_EQ(m.Search(*value.get(), *nDim.get(), *keyArg.get(), *compare.get(), &at), S_OK);
        EXPECT_EQ(at, first) << "round " << round;
    }
}

TEST_F(ReorderModel, FindAndSearchRefusals) {
    CountingUnknown* object = CountingUnknown::Create();
    PlexumMembers m;
    ASSERT_EQ(ReDimTo(m, {{1, 3}, {1, 2}}), S_OK);
    Put(m, {2, 1}, Unk(object));
    PlexumMembers three;
    ASSERT_EQ(ReDimTo(three, {{1, 2}, {1, 2}, {1, 2}}), S_OK);
    PlexumMembers one;
    ASSERT_EQ(ReDimTo(one, {{1, 2}}), S_OK);
    PlexumMembers none;
    struct Row {
        const char* what;
        PlexumMembers* on;
        VARIANT value, nDim, key, compare;
        HRESULT hr;
    } rows[] = {
        {"an object searched for", &m, Unk(object), Missing(), Missing(), Missing(), DISP_E_TYPEMISMATCH},
        {"an array searched for", &m, ArrayArg({I4(1)}), Missing(), Missing(), Missing(), DISP_E_TYPEMISMATCH},
        {"a key outside the other dimension", &m, I4(1), I4(1), I4(3), Missing(), DISP_E_BADINDEX},
        {"a dimension the array does not have", &m, I4(1), I4(3), Missing(), Missing(), DISP_E_BADINDEX},
        {"an unknown comparison", &m, I4(1), Missing(), Missing(), I4(7), E_INVALIDARG},
        {"three dimensions", &three, I4(1), Missing(), Missing(), Missing(), DISP_E_BADINDEX},
        {"a key for one dimension", &one, I4(1), Missing(), I4(1), Missing(), DISP_E_BADINDEX},
        {"no array", &none, I4(1), Missing(), Missing(), Missing(), DISP_E_BADINDEX},
    };
    for (Row& row : rows) {
        unique_variant found;
        // A value that no search here could return, so the check below shows that a refusal leaves
        // the output untouched.
        LONG at = -99;
        EXPECT_EQ(row.on->Find(row.value, row.nDim, row.key, row.compare, found.get()), row.hr) << row.what;
        EXPECT_EQ(V_VT(found.get()), VT_EMPTY) << row.what;
        EXPECT_EQ(row.on->Search(row.value, row.nDim, row.key, row.compare, &at), row.hr) << row.what;
        EXPECT_EQ(at, -99) << row.what;
        VariantClear(&row.value);
        VariantClear(&row.nDim);
        VariantClear(&row.key);
        VariantClear(&row.compare);
    }
    // An object on the line is passed over: it equals nothing.
    unique_variant found;
    VARIANT two = I4(2);
    // Both defaults apply in the call below: dimension 1 is searched along column 1. Index 1 is
    // still Empty and index 2 holds the object, so only index 3 can match.
    Put(m, {3, 1}, I4(2));
    ASSERT_EQ(m.Find(two, Missing(), Missing(), Missing(), found.get()), S_OK);
    EXPECT_EQ(V_VT(found.get()), VT_I4);
    EXPECT_EQ(V_I4(found.get()), 3);
    object->Release();
}

// --- Reverse, Transpose, Slice ------------------------------------------------

TEST_F(ReorderModel, ReverseAndTransposeMoveEveryElementWhereTheModelSays) {
    std::mt19937 rng(5);
    for (int round = 0; round < 200; ++round) {
        const UINT dims = 1 + static_cast<UINT>(rng() % 4);
        const Shape shape = RandomShape(rng, dims, 6);
        PlexumMembers m;
        ASSERT_EQ(ReDimTo(m, shape), S_OK);
        // With two or more dimensions objects and nested arrays may be anywhere, since moving
        // elements needs no order among them. One-dimensional arrays get ordered values only.
        Fill(m, shape, rng, true, 0, {});
        const auto before = Snapshot(m);
        if (round % 2 == 0) {
            const UINT d = static_cast<UINT>(rng() % dims);
            unique_variant nDim(Owned(d == 0 && rng() % 2 ? Missing() : Long(static_cast<LONG>(d + 1))));
            ASSERT_EQ(m.Reverse(*nDim.get()), S_OK);
            ASSERT_EQ(ShapeOfMembers(m), shape);
            for (const auto& [at, bits] : before) {
                // Mirrors the index between the bounds: in -1..3, index 0 goes to 2 and the middle
                // index 1 stays. The bounds themselves do not change.
                const Index to = With(at, d, shape[d].lower + shape[d].upper - at[d]);
                EXPECT_TRUE(BitsOf(*Raw(m, to)) == bits) << "round " << round;
            }
            continue;
        }
        // The two dimensions may come out the same, in which case the transpose must succeed and
        // leave everything in place.
        const UINT d1 = static_cast<UINT>(rng() % dims);
        const UINT d2 = static_cast<UINT>(rng() % dims);
        unique_variant a(Owned(Long(static_cast<LONG>(d1 + 1))));
        unique_variant b(Owned(Long(static_cast<LONG>(d2 + 1))));
        ASSERT_EQ(m.Transpose(*a.get(), *b.get()), S_OK);
        Shape swapped = shape;
        // Bounds travel with their dimension: 1..3 by 0..5 becomes 0..5 by 1..3, so an element's
        // coordinates are swapped without any shift.
        std::swap(swapped[d1], swapped[d2]);
        ASSERT_EQ(ShapeOfMembers(m), swapped) << "round " << round;
        SCOPED_TRACE(ShapeText(shape) + " d1 " + std::to_string(d1) + " d2 " + std::to_string(d2));
        for (const auto& [at, bits] : before) {
            Index to = at;
            std::swap(to[d1], to[d2]);
            EXPECT_TRUE(BitsOf(*Raw(m, to)) == bits) << "round " << round;
        }
    }
}

// Square transposes larger than one tile: whole tiles, a partial last one,
// several matrices one after another, and dimensions before or between
// the two (the general walk).
TEST_F(ReorderModel, SquareTransposesAcrossTilesMoveEveryElement) {
    // d1 and d2 count from 1, as the member takes them, and are lowered by one where they index
    // the coordinates.
    struct Case {
        Shape shape;
        LONG d1;
        LONG d2;
    };
    const Case cases[] = {
        {{{1, 64}, {1, 64}}, 1, 2},     {{{1, 65}, {1, 65}}, 1, 2},
        {{{0, 129}, {1, 130}}, 2, 1},   {{{1, 70}, {1, 70}, {1, 2}}, 1, 2},
        {{{1, 2}, {1, 40}, {1, 40}}, 2, 3}, {{{1, 33}, {1, 2}, {1, 33}}, 1, 3},
    };
    std::mt19937 rng(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(ShapeText(c.shape));
        PlexumMembers m;
        ASSERT_EQ(ReDimTo(m, c.shape), S_OK);
        Fill(m, c.shape, rng, true, 0, {});
        const auto before = Snapshot(m);
        unique_variant a(Owned(Long(c.d1)));
        unique_variant b(Owned(Long(c.d2)));
        ASSERT_EQ(m.Transpose(*a.get(), *b.get()), S_OK);
        // Mismatches are counted and checked once, because the largest case has 16900 elements and
        // a failure for each would bury the message.
        size_t wrong = 0;
        for (const auto& [at, bits] : before) {
            Index to = at;
            std::swap(to[c.d1 - 1], to[c.d2 - 1]);
            if (!(BitsOf(*Raw(m, to)) == bits)) ++wrong;
        }
        EXPECT_EQ(wrong, 0u);
    }
}

TEST_F(ReorderModel, TransposeKeepsRoomToGrowAndGrowsAfter) {
    PlexumMembers m;
    ASSERT_EQ(ReDimTo(m, {{1, 3}, {1, 2}}), S_OK);
    // Each insert is at one past the current upper bound, from 3 to 7, so the array grows one
    // column at a time from 3 by 2 to 3 by 7.
    for (int k = 0; k < 5; ++k) ASSERT_EQ(m.Insert(2, 3 + k), S_OK);  // spare slabs of 3
    Put(m, {3, 7}, Str("corner"));
    ASSERT_EQ(m.Transpose(Missing(), Missing()), S_OK);
    EXPECT_EQ(ShapeOfMembers(m), (Shape{{1, 7}, {1, 3}}));
    EXPECT_EQ(BstrToString(V_BSTR(Raw(m, {7, 3}))), "corner");
    // Appends a column to the transposed array. Growth must now follow the new layout: reusing
    // room laid out for the old shape would overwrite or misplace the corner.
    ASSERT_EQ(m.Insert(2, 4), S_OK);
    Put(m, {7, 4}, Str("grown"));
    EXPECT_EQ(BstrToString(V_BSTR(Raw(m, {7, 3}))), "corner");
    unique_variant copy;
    ASSERT_EQ(m.get_ToArray(copy.get()), S_OK);
    // The copy must show only the bounds in use, 7 by 4, and none of the spare room.
    EXPECT_EQ(ShapeOf(V_ARRAY(copy.get())), (Shape{{1, 7}, {1, 4}}));
}

TEST_F(ReorderModel, ReverseAndTransposeRefusals) {
    PlexumMembers m;
    ASSERT_EQ(ReDimTo(m, {{1, 3}}), S_OK);
    PlexumMembers none;
    const auto before = Snapshot(m);
    EXPECT_EQ(m.Reverse(Long(2)), DISP_E_BADINDEX);
    EXPECT_EQ(m.Reverse(Long(0)), DISP_E_BADINDEX);
    EXPECT_EQ(m.Transpose(Missing(), Missing()), DISP_E_BADINDEX);  // no dimension 2
    // Dimension 1 exists, so swapping it with itself is valid and changes nothing, unlike the
    // default pair above, which needs a second dimension.
    EXPECT_EQ(m.Transpose(Long(1), Long(1)), S_OK);                 // the same one twice
    EXPECT_EQ(none.Reverse(Missing()), DISP_E_BADINDEX);
    EXPECT_EQ(none.Transpose(Missing(), Missing()), DISP_E_BADINDEX);
    EXPECT_TRUE(Snapshot(m) == before);
}

TEST_F(ReorderModel, SliceCopiesTheRunAndLeavesTheObjectAlone) {
    std::mt19937 rng(9);
    for (int round = 0; round < 100; ++round) {
        const UINT dims = 1 + static_cast<UINT>(rng() % 3);
        const Shape shape = RandomShape(rng, dims, 5);
        PlexumMembers m;
        ASSERT_EQ(ReDimTo(m, shape), S_OK);
        Fill(m, shape, rng, true, 0, {});
        const auto before = Snapshot(m);
        const UINT d = static_cast<UINT>(rng() % dims);
        const LONG n = shape[d].upper - shape[d].lower + 1;
        const LONG first = shape[d].lower + static_cast<LONG>(rng() % n);
        // Drawn from first up to the upper bound, so the run holds at least one element. With
        // bounds 1..5 and first 3, last is 3, 4 or 5.
        const LONG last = first + static_cast<LONG>(rng() % (shape[d].upper - first + 1));
        unique_variant slice;
        ASSERT_EQ(m.Slice(static_cast<SHORT>(d + 1), first, last, slice.get()), S_OK);
        ASSERT_EQ(V_VT(slice.get()), VT_ARRAY | VT_VARIANT);
        Shape expected = shape;
        // The slice keeps the original indices and does not restart at a lower bound, so the same
        // index reads both the copy and the original below.
        expected[d] = {first, last};
        ASSERT_EQ(ShapeOf(V_ARRAY(slice.get())), expected);
        ForEachIndex(expected, [&](const Index& at) {
            const VARIANT& copy = *ElementOf(V_ARRAY(slice.get()), at);
            const VARIANT& original = *Raw(m, at);
            ASSERT_EQ(V_VT(&copy), V_VT(&original));
            if (V_VT(&copy) == VT_BSTR) {
                EXPECT_EQ(BstrToString(V_BSTR(&copy)), BstrToString(V_BSTR(&original)));
                EXPECT_NE(V_BSTR(&copy), V_BSTR(&original));  // a copy of its own
            } else if (V_VT(&copy) == VT_UNKNOWN) {
                // An object is shared and not cloned: both elements hold the same pointer. Nested
                // arrays have their type compared and nothing more, since a copy need not have the
                // same bits.
                EXPECT_EQ(V_UNKNOWN(&copy), V_UNKNOWN(&original));
            } else if (!(V_VT(&copy) & VT_ARRAY)) {
                EXPECT_TRUE(BitsOf(copy) == BitsOf(original));
            }
        });
        EXPECT_TRUE(Snapshot(m) == before);
    }
    PlexumMembers m;
    ASSERT_EQ(ReDimTo(m, {{1, 3}, {0, 1}}), S_OK);
    PlexumMembers none;
    unique_variant out;
    // These cover a start below the bounds, an end above them, a reversed run, a dimension that
    // does not exist, an array without dimensions and a null output. One output serves them all
    // and must still be Empty at the end.
    EXPECT_EQ(m.Slice(1, 0, 2, out.get()), DISP_E_BADINDEX);
    EXPECT_EQ(m.Slice(1, 2, 4, out.get()), DISP_E_BADINDEX);
    EXPECT_EQ(m.Slice(1, 3, 2, out.get()), DISP_E_BADINDEX);
    EXPECT_EQ(m.Slice(3, 1, 1, out.get()), DISP_E_BADINDEX);
    EXPECT_EQ(none.Slice(1, 1, 1, out.get()), DISP_E_BADINDEX);
    EXPECT_EQ(m.Slice(1, 1, 1, nullptr), E_POINTER);
    EXPECT_EQ(V_VT(out.get()), VT_EMPTY);
}

// --- InsertRange and DeleteRange ---------------------------------------------

// Tags each element with its own indices, so that two arrays can be
// compared by what every element holds.
std::map<Index, std::string> Tags(PlexumMembers& m) {
    // Uses text and not bits because the compared arrays hold separate strings with the same
    // content, whose pointers differ.
    std::map<Index, std::string> out;
    ForEachIndex(ShapeOfMembers(m), [&](const Index& at) { out[at] = Describe(*Raw(m, at)); });
    return out;
}

TEST_F(ReorderModel, RangesAreThatManySingleCalls) {
    std::mt19937 rng(13);
    for (int round = 0; round < 400; ++round) {
        const UINT dims = 1 + static_cast<UINT>(rng() % 3);
        const Shape shape = RandomShape(rng, dims, 5);
        // Growing on demand is switched off in about one round in four, so both settings are
        // compared. Both arrays get the same setting, or their results could not be expected to
        // agree.
        const bool autoReDim = rng() % 4 != 0;
        PlexumMembers range, single;
        ASSERT_EQ(ReDimTo(range, shape), S_OK);
        ASSERT_EQ(ReDimTo(single, shape), S_OK);
        range.put_AutoReDim(autoReDim ? -1 : 0);
        single.put_AutoReDim(autoReDim ? -1 : 0);
        ForEachIndex(shape, [&](const Index& at) {
            Put(range, at, Str(Tag(at)));
            Put(single, at, Str(Tag(at)));
        });
        const SHORT nDim = static_cast<SHORT>(1 + rng() % dims);
        const Dim dim = shape[static_cast<size_t>(nDim - 1)];
        const bool insert = round % 2 == 0;
        // Reaches from the lower bound to two past the upper: with 1..3 the index is 1 to 5. That
        // covers existing elements, the appending position and one beyond it.
        const LONG index = dim.lower + static_cast<LONG>(rng() % (dim.upper - dim.lower + 3)) - (insert ? 0 : 0);
        const LONG count = static_cast<LONG>(rng() % 5);
        HRESULT expected = S_OK;
        // The index stays the same throughout: repeated deletes at it remove successive elements
        // as the later ones move down, and repeated inserts open a gap there. With count 0 no call
        // is made and the expected result stays S_OK.
        for (LONG k = 0; k < count && SUCCEEDED(expected); ++k) {
            expected = insert ? single.Insert(nDim, index) : single.Delete(nDim, index);
        }
        const HRESULT hr = insert ? range.InsertRange(nDim, index, count) : range.DeleteRange(nDim, index, count);
        if (FAILED(expected)) {
            // The single calls stop at the first refusal; the range refuses whole.
            EXPECT_EQ(hr, expected) << "round " << round;
            // Compared with the starting shape and not with single, which may already have been
            // changed by the calls that succeeded before the refusal.
            EXPECT_EQ(ShapeOfMembers(range), shape);
            continue;
        }
        // No single call ran to judge the index, so this case is settled separately. A zero-count
        // insert goes on to the checks below and must succeed without changing anything.
        if (count == 0 && !insert && (index > dim.upper)) {
            EXPECT_EQ(hr, DISP_E_BADINDEX) << "round " << round;  // the index is still checked
            continue;
        }
        ASSERT_EQ(hr, S_OK) << "round " << round << " " << ShapeText(shape) << " dim " << nDim
                            << " index " << index << " count " << count;
        // The shape is compared on its own first, so a wrong bound is reported plainly and not
        // just as a difference between two long maps.
        EXPECT_EQ(ShapeOfMembers(range), ShapeOfMembers(single)) << "round " << round;
        EXPECT_EQ(Tags(range), Tags(single)) << "round " << round;
    }
}

TEST_F(ReorderModel, RangeRefusals) {
    PlexumMembers m;
    ASSERT_EQ(ReDimTo(m, {{1, 4}, {1, 2}}), S_OK);
    ForEachIndex(Shape{{1, 4}, {1, 2}}, [&](const Index& at) { Put(m, at, Str(Tag(at))); });
    PlexumMembers none;
    const auto before = Snapshot(m);
    EXPECT_EQ(m.InsertRange(1, 1, -1), E_INVALIDARG);
    EXPECT_EQ(m.DeleteRange(1, 1, -1), E_INVALIDARG);
    // Indices 3 to 5 would go, but the dimension ends at 4. The call is refused whole and does not
    // delete the two that exist.
    EXPECT_EQ(m.DeleteRange(1, 3, 3), DISP_E_BADINDEX);  // leaves the dimension
    EXPECT_EQ(m.DeleteRange(1, 0, 1), DISP_E_BADINDEX);
    EXPECT_EQ(m.InsertRange(1, 0, 2), DISP_E_BADINDEX);
    EXPECT_EQ(m.InsertRange(3, 1, 2), DISP_E_BADINDEX);
    EXPECT_EQ(m.InsertRange(1, 2, 0), S_OK);
    EXPECT_EQ(m.DeleteRange(2, 1, 0), S_OK);
    EXPECT_EQ(none.InsertRange(1, 1, 1), DISP_E_BADINDEX);
    EXPECT_EQ(none.DeleteRange(1, 1, 1), DISP_E_BADINDEX);
    // One snapshot covers all the calls above, including the zero-count ones that return S_OK,
    // because none of them may change anything.
    EXPECT_TRUE(Snapshot(m) == before);
    PlexumMembers one;
    ASSERT_EQ(ReDimTo(one, {{1, 3}}), S_OK);
    EXPECT_EQ(one.DeleteRange(1, 1, 3), DISP_E_BADINDEX);  // a store keeps a dimension
    // Removes 2 and 3 and leaves only index 1, the smallest size this dimension can be brought
    // down to by deleting.
    EXPECT_EQ(one.DeleteRange(1, 2, 2), S_OK);
    EXPECT_EQ(ShapeOfMembers(one), (Shape{{1, 1}}));
}

}  // namespace
