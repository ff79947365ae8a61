// Every Long is a bound and an index, 2147483647 included, through every
// member that makes or reshapes an array; a shape whose upper bound would
// pass 2147483647 stays refused and leaves the array as it was. After each
// success the element at the upper bound of every dimension is written and
// read back through the members (never through the platform, whose own
// index check compares with lower + count in 32 bits).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "object/plexum_members.h"
#include "support/variants.h"

namespace {

using namespace testing_support;

constexpr LONG Max = 2147483647;
constexpr LONG Min = -2147483647 - 1;

// The member takes the address of a list pointer, so raw holds a copy of it; the list itself stays
// owned by unique_safearray and is freed on return.
HRESULT ReDim(PlexumMembers& p, std::initializer_list<LONG> pairs) {
    unique_safearray list(IntList(pairs));
    SAFEARRAY* raw = list.get();
    return p.ReDim(&raw);
}

HRESULT Set(PlexumMembers& p, const std::vector<LONG>& index, VARIANT value) {
    unique_safearray list(IntList(index));
    SAFEARRAY* raw = list.get();
    return p.Set(value, &raw);
}

// A failed Get comes back as the text "failed", so callers can compare a single string instead of
// checking the HRESULT apart.
std::string Read(PlexumMembers& p, const std::vector<LONG>& index) {
    unique_safearray list(IntList(index));
    SAFEARRAY* raw = list.get();
    unique_variant v;
    const HRESULT hr = p.Get(v.get(), &raw);
    return FAILED(hr) ? "failed" : Describe(*v.get());
}

// "lower..upper" of each dimension, "x" between them; "none" without array.
std::string ShapeText(PlexumMembers& p) {
    if (p.DimensionCount() == 0) return "none";
    std::string s;
    // Dimension numbers start at 1. The separator goes in only once s has text, which gives for
    // instance 1..2 x 2147483646..2147483647.
    for (UINT d = 1; d <= p.DimensionCount(); ++d) {
        LONG lower = 0, upper = 0;
        p.get_LowerBound(static_cast<SHORT>(d), &lower);
        p.get_UpperBound(static_cast<SHORT>(d), &upper);
        s += (s.empty() ? "" : " x ") + std::to_string(lower) + ".." + std::to_string(upper);
    }
    return s;
}

// A native one-dimensional array of Longs from `lower`, valued 7, 8, ...
HRESULT FromLongs(PlexumMembers& p, LONG lower, ULONG count) {
    // Count first, lower bound second: FromLongs(p, Max - 1, 2) makes the values 7 and 8 at
    // 2147483646 and 2147483647.
    SAFEARRAYBOUND bound = {count, lower};
    unique_safearray source(SafeArrayCreate(VT_I4, 1, &bound));
    if (!source) return E_OUTOFMEMORY;
    // Fills the storage directly by offset, so no index near 2147483647 is passed to the platform.
    for (ULONG k = 0; k < count; ++k) static_cast<LONG*>(source.get()->pvData)[k] = 7 + static_cast<LONG>(k);
    VARIANT given;
    // The variant only borrows the array: it must not be cleared, since source frees it.
    V_VT(&given) = VT_ARRAY | VT_I4;
    V_ARRAY(&given) = source.get();
    return p.FromArray(given);
}

// One call on one new object. A null start leaves the object without an array, and a null shape
// goes with a refused call.
struct Row {
    const char* what;
    std::function<void(PlexumMembers&)> start;   // the array before the call
    std::function<HRESULT(PlexumMembers&)> call;
    HRESULT expected;
    const char* shape;   // after a success; a refusal leaves the start's
};

// Is a void function because ASSERT_EQ returns without a value; a failure ends this function, not
// the test that called it.
void StartAt(PlexumMembers& p, std::initializer_list<LONG> pairs) { ASSERT_EQ(ReDim(p, pairs), S_OK); }

// Insert at 2147483647 on 2147483644..2147483645 extends the dimension up to that index, from 2 to
// 4 elements. Insert on an upper bound of 2147483647 would need 2147483648 and is refused, both at
// the end and inside. ReDim accepts 1..2147483647, which is 2^31 - 1 indices, beside the empty
// dimension 1..0, but refuses 0..2147483647, which is 2^31. Refusals answer E_FAIL from ReDim and
// FromArray and DISP_E_BADINDEX from Insert and InsertDim.
const Row rows[] = {
    {"ReDim to the one index 2147483647 of each of two dimensions", nullptr,
     [](PlexumMembers& p) { return ReDim(p, {Max, Max, Max, Max}); }, S_OK,
     "2147483647..2147483647 x 2147483647..2147483647"},
    {"ReDim Preserve up to 2147483647", [](PlexumMembers& p) { StartAt(p, {1, 3}); },
     [](PlexumMembers& p) { return ReDim(p, {Max - 2, Max}); }, S_OK, "2147483645..2147483647"},
    {"ReDim to 2147483647 indices ending at 2147483647, beside an empty dimension", nullptr,
     [](PlexumMembers& p) { return ReDim(p, {1, Max, 1, 0}); }, S_OK, "1..2147483647 x 1..0"},
    {"ReDim to 2^31 indices: refused", [](PlexumMembers& p) { StartAt(p, {1, 2}); },
     [](PlexumMembers& p) { return ReDim(p, {0, Max, 1, 0}); }, E_FAIL, nullptr},
    {"FromArray of one element at lower bound 2147483647", [](PlexumMembers& p) { StartAt(p, {1, 2}); },
     [](PlexumMembers& p) { return FromLongs(p, Max, 1); }, S_OK, "2147483647..2147483647"},
    {"FromArray of two elements from lower bound 2147483647: refused",
     [](PlexumMembers& p) { StartAt(p, {1, 2}); }, [](PlexumMembers& p) { return FromLongs(p, Max, 2); },
     E_FAIL, nullptr},
    {"FromArray of two elements from lower bound 2147483646", nullptr,
     [](PlexumMembers& p) { return FromLongs(p, Max - 1, 2); }, S_OK, "2147483646..2147483647"},
    {"Insert 1, 2147483646 on an upper bound of 2147483646",
     [](PlexumMembers& p) { StartAt(p, {Max - 2, Max - 1}); },
     [](PlexumMembers& p) { return p.Insert(1, Max - 1); }, S_OK, "2147483645..2147483647"},
    {"Insert 1, 2147483647 past an upper bound of 2147483645",
     [](PlexumMembers& p) { StartAt(p, {Max - 3, Max - 2}); },
     [](PlexumMembers& p) { return p.Insert(1, Max); }, S_OK, "2147483644..2147483647"},
    {"Insert on an upper bound of 2147483647: refused", [](PlexumMembers& p) { StartAt(p, {Max - 1, Max}); },
     [](PlexumMembers& p) { return p.Insert(1, Max); }, DISP_E_BADINDEX, nullptr},
    {"Insert inside a dimension ending at 2147483647: refused",
     [](PlexumMembers& p) { StartAt(p, {Max - 1, Max}); },
     [](PlexumMembers& p) { return p.Insert(1, Max - 1); }, DISP_E_BADINDEX, nullptr},
    {"Insert in dimension 2 up to 2147483647", [](PlexumMembers& p) { StartAt(p, {1, 2, Max - 1, Max - 1}); },
     [](PlexumMembers& p) { return p.Insert(2, Max); }, S_OK, "1..2 x 2147483646..2147483647"},
    {"Delete 1, 2147483647", [](PlexumMembers& p) { StartAt(p, {Max - 1, Max}); },
     [](PlexumMembers& p) { return p.Delete(1, Max); }, S_OK, "2147483646..2147483646"},
    {"InsertDim of the one index 2147483647", [](PlexumMembers& p) { StartAt(p, {1, 2}); },
     [](PlexumMembers& p) { return p.InsertDim(1, Max, Max); }, S_OK, "2147483647..2147483647 x 1..2"},
    {"InsertDim from 2147483646 to 2147483647 after the last", [](PlexumMembers& p) { StartAt(p, {1, 2}); },
     [](PlexumMembers& p) { return p.InsertDim(2, Max - 1, Max); }, S_OK, "1..2 x 2147483646..2147483647"},
    {"InsertDim over the whole range: refused", [](PlexumMembers& p) { StartAt(p, {1, 2}); },
     [](PlexumMembers& p) { return p.InsertDim(1, Min, Max); }, DISP_E_BADINDEX, nullptr},
    {"DeleteDim beside a dimension at 2147483647", [](PlexumMembers& p) { StartAt(p, {Max, Max, 1, 2}); },
     [](PlexumMembers& p) { return p.DeleteDim(2); }, S_OK, "2147483647..2147483647"},
};

TEST(LongBoundsTest, EveryLongIsABoundAndAnIndex) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        PlexumMembers p;
        if (row.start) row.start(p);
        // Taken after start has run, so that a refusal is measured against the array the call
        // found.
        const std::string before = ShapeText(p);
        const HRESULT got = row.call(p);
        EXPECT_EQ(got, row.expected);
        // After an unexpected answer the row's shape says nothing about the array, so the
        // remaining checks are passed over.
        if (got != row.expected) continue;
        if (FAILED(row.expected)) {
            EXPECT_EQ(ShapeText(p), before) << "a refusal changed the array";
            continue;
        }
        EXPECT_EQ(ShapeText(p), row.shape);
        // The element at every dimension's upper bound is reachable.
        std::vector<LONG> top;
        for (UINT d = 1; d <= p.DimensionCount(); ++d) {
            LONG upper = 0, lower = 0;
            p.get_UpperBound(static_cast<SHORT>(d), &upper);
            p.get_LowerBound(static_cast<SHORT>(d), &lower);
            // An empty dimension has its upper bound below its lower one; there the lower bound is
            // used, 1 for 1..0, and the write below must be refused.
            top.push_back(upper < lower ? lower : upper);
        }
        // Finds an empty dimension by its text, which suffices while 1..0 is the only empty
        // dimension the table produces.
        const bool empty = ShapeText(p).find("1..0") != std::string::npos;
        unique_variant tag = Owned(Str("top"));
        ASSERT_EQ(Set(p, top, *tag.get()), empty ? DISP_E_BADINDEX : S_OK);
        if (!empty) {
            EXPECT_EQ(Read(p, top), "top");
        }
    }
}

// The values FromArray put at 2147483647 read back through Value and leave
// through ToArray with the same bounds.
TEST(LongBoundsTest, FromArrayAndToArrayAtTheTopOfTheRange) {
    // Follows two values through several exits: Get by list, Value with nine omitted indices, and
    // the array ToArray hands out.
    PlexumMembers p;
    ASSERT_EQ(FromLongs(p, Max - 1, 2), S_OK);
    EXPECT_EQ(Read(p, {Max - 1}), "i4:7");
    EXPECT_EQ(Read(p, {Max}), "i4:8");
    const VARIANT m = Missing();
    unique_variant value;
    ASSERT_EQ(p.get_Value(Max, m, m, m, m, m, m, m, m, m, value.get()), S_OK);
    EXPECT_EQ(Describe(*value.get()), "i4:8");
    unique_variant out;
    ASSERT_EQ(p.get_ToArray(out.get()), S_OK);
    SAFEARRAY* array = V_ARRAY(out.get());
    ASSERT_EQ(SafeArrayGetDim(array), 1u);
    EXPECT_EQ(array->rgsabound[0].lLbound, Max - 1);
    EXPECT_EQ(array->rgsabound[0].cElements, 2u);
    // Index 2147483647 is lower bound 2147483646 plus 1, so its value sits at offset 1 of the
    // storage. ToArray's elements are variants although the source held plain longs.
    EXPECT_EQ(Describe(static_cast<VARIANT*>(array->pvData)[1]), "i4:8");
}

}  // namespace
