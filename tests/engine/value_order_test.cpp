// The order's corners, one row a pair of values and the order they must
// compare in: numbers across types by their exact values, NaN after every
// number, -0 as 0, dates by their moment, then strings (binary and text),
// Booleans, errors, Null and Empty; and the values that have no place.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/reorder_keys.h"
#include "engine/value_order.h"
#include "engine/reorder_support.h"

namespace {

using namespace reorder_tests;

// Each row holds raw variants, so the loop that runs the rows has to clear the strings in them.
struct Pair {
    const char* what;
    VARIANT a;
    VARIANT b;
    int order;  // sign of a against b
    order::Comparison comparison;
};

// Reduces a comparison result to -1, 0 or 1, so that the rows pin down its sign and not its size.
int Sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

// Makes both keys under the same comparison and compares those, not the values. It uses EXPECT
// because ASSERT needs a function that returns void, so a failed Make is reported and the
// comparison still runs.
int CompareValues(const VARIANT& a, const VARIANT& b, order::Comparison comparison) {
    reorder::ValueKey x, y;
    EXPECT_EQ(x.Make(a, comparison), S_OK);
    EXPECT_EQ(y.Make(b, comparison), S_OK);
    return order::Compare(x.key(), y.key());
}

TEST(ValueOrder, CornersCompareAsDocumented) {
    const auto B = order::Comparison::Binary;
    const auto T = order::Comparison::Text;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    // The low 64 bits of a Decimal, all ones. With 0xFFFFFFFF as the high 32 bits and scale 0 the
    // value is 2^96 - 1, the largest Decimal.
    const ULONGLONG max96lo = ~0ull;
    VARIANT target = R8(2.5);
    // Several rows sit where converting both sides to Double would give a false tie: 2^53 + 1
    // would round to 2^53, and 2^96 - 1 to 2^96. Double 0.1 is slightly more than 0.1, so Decimal
    // 0.1 comes first. Scaled values are an integer over a power of ten: Cy(-25000) is -25000 /
    // 10^4 = -2.5, as is Dec(25, 0, 1, true). A Date's fraction counts forward from its whole day
    // even when negative: -1.25 is -1 + 0.25 = -0.75 and -1.75 is -1 + 0.75 = -0.25, so -1.25 is
    // earlier.
    Pair rows[] = {
        {"1 and 1.0", I4(1), R8(1.0), 0, B},
        {"-0 and 0", R8(-0.0), R8(0.0), 0, B},
        {"-0 and integer 0", R8(-0.0), I4(0), 0, B},
        {"negative Decimal zero and 0", Dec(0, 0, 3, true), R8(0.0), 0, B},
        {"NaN after the largest number", R8(nan), R8(1e308), 1, B},
        {"NaN after infinity", R8(nan), R8(inf), 1, B},
        {"NaN equals NaN", R8(nan), R4(std::nanf("")), 0, B},
        {"NaN before a string", R8(nan), Str(""), -1, B},
        {"-infinity before every number", R8(-inf), I8(std::numeric_limits<LONGLONG>::min()), -1, B},
        {"infinity after the largest Decimal", R8(inf), Dec(max96lo, 0xFFFFFFFFu, 0, false), 1, B},
        {"Decimal 0.1 below Double 0.1", Dec(1, 0, 1, false), R8(0.1), -1, B},
        {"Decimal 2.5 equals Double 2.5", Dec(25, 0, 1, false), R8(2.5), 0, B},
        {"Decimal -2.5 equals Currency -2.5", Dec(25, 0, 1, true), Cy(-25000), 0, B},
        {"2^96 - 1 below the Double 2^96", Dec(max96lo, 0xFFFFFFFFu, 0, false), R8(7.922816251426434e28), -1, B},
        {"Double 1e-28 below Decimal 1e-28", R8(1e-28), Dec(1, 0, 28, false), -1, B},
        {"Decimal 1e-28 above 0", Dec(1, 0, 28, false), R8(0.0), 1, B},
        {"2^53 + 1 above the Double 2^53", I8((1LL << 53) + 1), R8(9007199254740992.0), 1, B},
        {"2^53 + 1 below the Double 2^53 + 2", I8((1LL << 53) + 1), R8(9007199254740994.0), -1, B},
        {"2^64 - 1 below the Double 2^64", UI8(~0ull), R8(18446744073709551616.0), -1, B},
        {"2^63 as UI8 above INT64_MAX", UI8(1ull << 63), I8(std::numeric_limits<LONGLONG>::max()), 1, B},
        {"Currency 0.0001 below Double 0.0001", Cy(1), R8(0.0001), -1, B},
        {"Currency minimum above INT64 minimum", Cy(std::numeric_limits<LONGLONG>::min()), I8(std::numeric_limits<LONGLONG>::min()), 1, B},
        {"Decimal 1.0000 equals I2 1", Dec(10000, 0, 4, false), I2(1), 0, B},
        {"I2 -3 equals Single -3", I2(-3), R4(-3.0f), 0, B},
        {"a Date equals its number", Date(45000.5), R8(45000.5), 0, B},
        {"dates before 1900 by their moment", Date(-1.25), Date(-1.75), -1, B},
        {"-1.25 is the moment -0.75", Date(-1.25), R8(-0.75), 0, B},
        {"-0.5 and 0.5 are one moment", Date(-0.5), Date(0.5), 0, B},
        {"a number before a string", I4(5), Str("a"), -1, B},
        {"a string before a Boolean", Str("zzz"), Bool(false), -1, B},
        {"False before True", Bool(false), Bool(true), -1, B},
        {"a Boolean before an error", Bool(true), Err(0), -1, B},
        {"errors by code", Err(static_cast<SCODE>(0x800A0001)), Err(static_cast<SCODE>(0x800A0002)), -1, B},
        {"an error before Null", Err(DISP_E_PARAMNOTFOUND), Null(), -1, B},
        {"Null before Empty", Null(), Empty(), -1, B},
        {"binary: upper case first", Str("B"), Str("a"), -1, B},
        {"text: case-blind", Str("B"), Str("a"), 1, T},
        {"text: a equals A", Str("a"), Str("A"), 0, T},
        {"binary: a after A", Str("a"), Str("A"), 1, B},
        {"a prefix first", Str("ab"), Str("abc"), -1, B},
        {"text: a prefix first", Str("ab"), Str("abc"), -1, T},
        {"past the first four units", Str("abcdX"), Str("abcdY"), -1, B},
        {"text past the first key bytes", Str("abcdeX"), Str("abcdeY"), -1, T},
        {"binary: hyphen by its code", Str("co-op"), Str("coop"), -1, B},
        {"text: hyphen after the letters", Str("co-op"), Str("coop"), 1, T},
        {"text: space before letters", Str("a b"), Str("ab"), -1, T},
        {"a number by reference", ByRef(&target), Dec(25, 0, 1, false), 0, B},
    };
    for (Pair& row : rows) {
        EXPECT_EQ(Sign(CompareValues(row.a, row.b, row.comparison)), row.order) << row.what;
        // The swapped pair must give the opposite sign and a tie must stay a tie, so a rule that
        // treats its two sides differently fails here.
        EXPECT_EQ(Sign(CompareValues(row.b, row.a, row.comparison)), -row.order) << row.what << " (swapped)";
        // The one by-reference value stands in a and points at target, a local that the row does
        // not own, so it is skipped.
        if (V_VT(&row.a) != (VT_BYREF | VT_VARIANT)) VariantClear(&row.a);
        VariantClear(&row.b);
    }
}

TEST(ValueOrder, DescendingKeepsNullAndEmptyLast) {
    VARIANT one = I4(1), null = Null(), empty = Empty(), text = Str("a");
    order::Key k1, kn, ke, ks;
    ASSERT_EQ(order::KeyOf(one, &k1), S_OK);
    ASSERT_EQ(order::KeyOf(null, &kn), S_OK);
    ASSERT_EQ(order::KeyOf(empty, &ke), S_OK);
    ASSERT_EQ(order::KeyOf(text, &ks), S_OK);
    // Descending turns the order of ordinary values around, so the string now precedes the number,
    // but Null and Empty keep their places at the end: "a", 1, Null, Empty. Simply negating the
    // ascending result would put Empty first.
    EXPECT_LT(order::CompareDescending(ks, k1), 0);
    EXPECT_LT(order::CompareDescending(k1, kn), 0);
    EXPECT_LT(order::CompareDescending(kn, ke), 0);
    EXPECT_GT(order::CompareDescending(ke, ks), 0);
    VariantClear(&text);
}

TEST(ValueOrder, ValuesWithoutAPlaceAreRefused) {
    CountingUnknown* object = CountingUnknown::Create();
    VARIANT unknown = Unk(object);
    VARIANT objectRef = Typed(VT_BYREF | VT_UNKNOWN);
    IUnknown* held = object;
    // A plain pointer that adds no reference. objectRef points at this variable, so it must stay
    // in scope while the rows are read.
    V_UNKNOWNREF(&objectRef) = &held;
    VARIANT inner = Unk(object);
    VARIANT variantRef = ByRef(&inner);
    VARIANT array = Typed(VT_ARRAY | VT_VARIANT);
    V_ARRAY(&array) = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    VARIANT nullRef = Typed(VT_BYREF | VT_R8);
    // A Decimal has at most 28 decimal places, so a scale of 29 is one past the limit.
    VARIANT badScale = Dec(1, 0, 29, false);
    VARIANT badType = Typed(static_cast<VARTYPE>(0x7F));
    struct {
        const char* what;
        VARIANT* v;
        HRESULT hr;
    } rows[] = {
        {"an object", &unknown, DISP_E_TYPEMISMATCH},
        {"a reference to an object", &objectRef, DISP_E_TYPEMISMATCH},
        {"a variable holding an object", &variantRef, DISP_E_TYPEMISMATCH},
        {"an array", &array, DISP_E_TYPEMISMATCH},
        {"a null reference", &nullRef, E_INVALIDARG},
        {"a Decimal of 29 places", &badScale, DISP_E_TYPEMISMATCH},
        {"a type no Variant holds", &badType, DISP_E_BADVARTYPE},
    };
    // Read once all the variants exist, when the count is 3: one from Create and one each for
    // unknown and inner.
    const ULONG refs = object->refs();
    for (const auto& row : rows) {
        order::Key key;
        EXPECT_EQ(order::KeyOf(*row.v, &key), row.hr) << row.what;
    }
    EXPECT_EQ(object->refs(), refs);  // no client code ran
    // Only the variants that own something are cleared; objectRef and variantRef merely point at
    // held and inner. Clearing array also destroys the safe array created for it.
    VariantClear(&unknown);
    VariantClear(&inner);
    VariantClear(&array);
    object->Release();
}

}  // namespace
