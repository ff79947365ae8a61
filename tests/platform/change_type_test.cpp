// Conversion to VT_I4: each row is an input, the result code and the value the
// real platform gives. Rounding is half to even; values beyond 32 bits
// overflow; values that are no number do not convert.
#include <cmath>
#include <limits>

#include "conformance.h"
#include "support/client_hooks.h"
#include "support/counting_unknown.h"

namespace {

using namespace conformance;
using client_hooks::IndexHook;
using testing_support::CountingUnknown;

constexpr LONG kMin = std::numeric_limits<LONG>::min();
constexpr LONG kMax = std::numeric_limits<LONG>::max();

// One conversion with its expected outcome. The input is a function rather than a VARIANT, so each
// test run builds a fresh one that it may convert in place and clear; a stored VARIANT with text
// would be freed by the first test that used it.
struct Row {
    const char* name;
    VARIANT (*make)();
    HRESULT hr;
    // Compared only when hr is a success; the failing rows carry 0 as filler.
    LONG value;
    // A text here makes the tests skip the row on Wine, with the text as the reason; null runs it
    // everywhere.
    const char* wineDiffers;  // why Wine gives something else, or null
};

// Lets the test framework print a row by its name in messages instead of dumping the bytes of the
// struct.
std::ostream& operator<<(std::ostream& os, const Row& row) { return os << row.name; }

// A macro and not a function, because the literal has to stand inside the lambda. A text passed as
// a parameter would have to be captured, and a lambda with captures does not convert to the
// function pointer in Row.
#define TEXT_ROW(name, text, hr, value) \
    Row { name, [] { return TextVar(text); }, hr, value, nullptr }

// Halves go to the even neighbour, so the two ends differ. CY_max_plus_0_5 is 21474836475000 /
// 10000 = 2147483647.5, which rounds to 2147483648 and overflows; -2147483648.5 rounds to
// -2147483648 and fits. DEC_tiny_high_word is 2^64 / 10^28, far below one half, so it gives 0,
// while the same magnitude with scale 0 overflows. Hexadecimal text is taken as a 32-bit pattern:
// &HFFFFFFFF is -1, and &H100000000 needs a 33rd bit.
const Row kRows[] = {
    // Integers: in range they keep their value, beyond it they overflow.
    {"I1_min", [] { return Make<CHAR>(VT_I1, -128); }, S_OK, -128, nullptr},
    {"UI1_max", [] { return Make<BYTE>(VT_UI1, 255); }, S_OK, 255, nullptr},
    {"I2_min", [] { return Make<SHORT>(VT_I2, -32768); }, S_OK, -32768, nullptr},
    {"UI2_max", [] { return Make<USHORT>(VT_UI2, 65535); }, S_OK, 65535, nullptr},
    {"I4_itself", [] { return Make<LONG>(VT_I4, -7); }, S_OK, -7, nullptr},
    {"INT_min", [] { return Make<INT>(VT_INT, kMin); }, S_OK, kMin, nullptr},
    {"UINT_small", [] { return Make<UINT>(VT_UINT, 7u); }, S_OK, 7, nullptr},
    {"UI4_max_I4", [] { return Make<ULONG>(VT_UI4, 0x7FFFFFFFu); }, S_OK, kMax, nullptr},
    {"UI4_2pow31_overflows", [] { return Make<ULONG>(VT_UI4, 0x80000000u); }, DISP_E_OVERFLOW, 0,
     "copies the bits of an unsigned 32-bit value that does not fit"},
    {"UINT_2pow31_overflows", [] { return Make<UINT>(VT_UINT, 0x80000000u); }, DISP_E_OVERFLOW, 0,
     "copies the bits of an unsigned 32-bit value that does not fit"},
    {"I8_max_I4", [] { return Make<LONGLONG>(VT_I8, 2147483647LL); }, S_OK, kMax, nullptr},
    {"I8_above", [] { return Make<LONGLONG>(VT_I8, 2147483648LL); }, DISP_E_OVERFLOW, 0, nullptr},
    {"I8_min_I4", [] { return Make<LONGLONG>(VT_I8, -2147483648LL); }, S_OK, kMin, nullptr},
    {"I8_below", [] { return Make<LONGLONG>(VT_I8, -2147483649LL); }, DISP_E_OVERFLOW, 0, nullptr},
    {"UI8_max_I4", [] { return Make<ULONGLONG>(VT_UI8, 2147483647ULL); }, S_OK, kMax, nullptr},
    {"UI8_above", [] { return Make<ULONGLONG>(VT_UI8, 2147483648ULL); }, DISP_E_OVERFLOW, 0, nullptr},
    {"BOOL_true", [] { return Make<VARIANT_BOOL>(VT_BOOL, VARIANT_TRUE); }, S_OK, -1, nullptr},
    {"BOOL_false", [] { return Make<VARIANT_BOOL>(VT_BOOL, VARIANT_FALSE); }, S_OK, 0, nullptr},

    // Doubles: half to even, range checked after rounding.
    {"R8_0_5", [] { return Make<DOUBLE>(VT_R8, 0.5); }, S_OK, 0, nullptr},
    {"R8_1_5", [] { return Make<DOUBLE>(VT_R8, 1.5); }, S_OK, 2, nullptr},
    {"R8_2_5", [] { return Make<DOUBLE>(VT_R8, 2.5); }, S_OK, 2, nullptr},
    {"R8_3_5", [] { return Make<DOUBLE>(VT_R8, 3.5); }, S_OK, 4, nullptr},
    {"R8_minus_0_5", [] { return Make<DOUBLE>(VT_R8, -0.5); }, S_OK, 0, nullptr},
    {"R8_minus_1_5", [] { return Make<DOUBLE>(VT_R8, -1.5); }, S_OK, -2, nullptr},
    {"R8_minus_2_5", [] { return Make<DOUBLE>(VT_R8, -2.5); }, S_OK, -2, nullptr},
    {"R8_minus_3_5", [] { return Make<DOUBLE>(VT_R8, -3.5); }, S_OK, -4, nullptr},
    {"R8_just_below_half", [] { return Make<DOUBLE>(VT_R8, 2.4999999); }, S_OK, 2, nullptr},
    {"R8_just_above_half", [] { return Make<DOUBLE>(VT_R8, 2.5000001); }, S_OK, 3, nullptr},
    {"R8_max_plus_0_4", [] { return Make<DOUBLE>(VT_R8, 2147483647.4); }, S_OK, kMax, nullptr},
    {"R8_max_plus_0_5", [] { return Make<DOUBLE>(VT_R8, 2147483647.5); }, DISP_E_OVERFLOW, 0, nullptr},
    {"R8_min_minus_0_5", [] { return Make<DOUBLE>(VT_R8, -2147483648.5); }, S_OK, kMin, nullptr},
    {"R8_min_minus_0_6", [] { return Make<DOUBLE>(VT_R8, -2147483648.6); }, DISP_E_OVERFLOW, 0, nullptr},
    {"R8_1e10", [] { return Make<DOUBLE>(VT_R8, 1e10); }, DISP_E_OVERFLOW, 0, nullptr},
    {"R8_infinity", [] { return Make<DOUBLE>(VT_R8, std::numeric_limits<double>::infinity()); }, DISP_E_OVERFLOW, 0,
     nullptr},
    {"R8_nan", [] { return Make<DOUBLE>(VT_R8, std::numeric_limits<double>::quiet_NaN()); }, DISP_E_OVERFLOW, 0,
     "turns NaN into 2147483647 and reports success"},
    {"R4_2_5", [] { return Make<FLOAT>(VT_R4, 2.5f); }, S_OK, 2, nullptr},
    {"R4_3_5", [] { return Make<FLOAT>(VT_R4, 3.5f); }, S_OK, 4, nullptr},
    {"R4_minus_2_5", [] { return Make<FLOAT>(VT_R4, -2.5f); }, S_OK, -2, nullptr},
    // 2147483647 has no float; the nearest is 2^31, which does not fit.
    {"R4_2pow31", [] { return Make<FLOAT>(VT_R4, 2147483648.0f); }, DISP_E_OVERFLOW, 0, nullptr},
    {"R4_minus_2pow31", [] { return Make<FLOAT>(VT_R4, -2147483648.0f); }, S_OK, kMin, nullptr},
    {"DATE_2_5", [] { return Make<DATE>(VT_DATE, 2.5); }, S_OK, 2, nullptr},
    {"DATE_3_5", [] { return Make<DATE>(VT_DATE, 3.5); }, S_OK, 4, nullptr},
    {"DATE_minus_2_5", [] { return Make<DATE>(VT_DATE, -2.5); }, S_OK, -2, nullptr},
    {"DATE_1e10", [] { return Make<DATE>(VT_DATE, 1e10); }, DISP_E_OVERFLOW, 0, nullptr},

    // Currency: a 64-bit count of ten-thousandths.
    {"CY_2_5", [] { return CyVar(25000); }, S_OK, 2, nullptr},
    {"CY_3_5", [] { return CyVar(35000); }, S_OK, 4, nullptr},
    {"CY_minus_2_5", [] { return CyVar(-25000); }, S_OK, -2, nullptr},
    {"CY_1_5", [] { return CyVar(15000); }, S_OK, 2, nullptr},
    {"CY_2_5001", [] { return CyVar(25001); }, S_OK, 3, nullptr},
    {"CY_max_plus_0_4999", [] { return CyVar(21474836474999LL); }, S_OK, kMax, nullptr},
    {"CY_max_plus_0_5", [] { return CyVar(21474836475000LL); }, DISP_E_OVERFLOW, 0, nullptr},
    {"CY_min_minus_0_5", [] { return CyVar(-21474836485000LL); }, S_OK, kMin, nullptr},
    {"CY_min_minus_0_5001", [] { return CyVar(-21474836485001LL); }, DISP_E_OVERFLOW, 0, nullptr},

    // Decimal: a 96-bit magnitude, a power-of-ten scale and a sign.
    {"DEC_2_5", [] { return DecVar(25, 0, 1, false); }, S_OK, 2, nullptr},
    {"DEC_3_5", [] { return DecVar(35, 0, 1, false); }, S_OK, 4, nullptr},
    {"DEC_minus_2_5", [] { return DecVar(25, 0, 1, true); }, S_OK, -2, nullptr},
    {"DEC_minus_3_5", [] { return DecVar(35, 0, 1, true); }, S_OK, -4, nullptr},
    {"DEC_2_5_long_scale", [] { return DecVar(25000000000000000ULL, 0, 16, false); }, S_OK, 2, nullptr},
    {"DEC_2pow31", [] { return DecVar(2147483648ULL, 0, 0, false); }, DISP_E_OVERFLOW, 0, nullptr},
    {"DEC_minus_2pow31", [] { return DecVar(2147483648ULL, 0, 0, true); }, S_OK, kMin, nullptr},
    {"DEC_high_word", [] { return DecVar(0, 1, 0, false); }, DISP_E_OVERFLOW, 0, nullptr},
    {"DEC_tiny_high_word", [] { return DecVar(0, 1, 28, false); }, S_OK, 0, nullptr},
    {"DEC_scale_29_invalid", [] { return DecVar(12, 0, 29, false); }, E_INVALIDARG, 0, nullptr},
    {"DEC_bad_sign_invalid", [] {
         VARIANT v = DecVar(12, 0, 0, false);
         // A DECIMAL's sign byte is 0 or DECIMAL_NEG (0x80). The 1 is neither, so the value is
         // refused even though its digits read as 12.
         V_DECIMAL(&v).sign = 1;
         return v;
     },
     E_INVALIDARG, 0, nullptr},

    // Values that are not numbers.
    {"EMPTY_is_zero", [] { VARIANT v; VariantInit(&v); return v; }, S_OK, 0, nullptr},
    {"NULL_mismatch", [] { return Make<LONG>(VT_NULL, 0); }, DISP_E_TYPEMISMATCH, 0, nullptr},
    {"ERROR_mismatch", [] { return Make<SCODE>(VT_ERROR, DISP_E_PARAMNOTFOUND); }, DISP_E_TYPEMISMATCH, 0, nullptr},
    {"ARRAY_mismatch", [] { return Make<SAFEARRAY*>(VT_ARRAY | VT_VARIANT, nullptr); }, DISP_E_TYPEMISMATCH, 0, nullptr},
    {"BSTR_null_mismatch", [] { return Make<BSTR>(VT_BSTR, nullptr); }, DISP_E_TYPEMISMATCH, 0, nullptr},
    {"type_15_bad", [] { return Make<LONG>(15, 1); }, DISP_E_BADVARTYPE, 0, nullptr},
    {"vector_flag_bad", [] { return Make<LONG>(0x1000 | VT_I4, 1); }, DISP_E_BADVARTYPE, 0, nullptr},
    {"EMPTY_byref_bad", [] { return Make<void*>(VT_EMPTY | VT_BYREF, nullptr); }, DISP_E_BADVARTYPE, 0, nullptr},

    // By reference: the value referred to is converted.
    {"R8_byref", [] { static double d = 2.5; return Ref(VT_R8, &d); }, S_OK, 2, nullptr},
    {"I2_byref", [] { static SHORT s = -9; return Ref(VT_I2, &s); }, S_OK, -9, nullptr},
    {"I8_byref_overflow", [] { static LONGLONG l = 1LL << 40; return Ref(VT_I8, &l); }, DISP_E_OVERFLOW, 0, nullptr},
    {"CY_byref", [] { static CY c = {}; c.int64 = 35000; return Ref(VT_CY, &c); }, S_OK, 4, nullptr},
    {"DEC_byref", [] { static DECIMAL d = Dec(35, 0, 1, true); return Ref(VT_DECIMAL, &d); }, S_OK, -4, nullptr},
    {"BOOL_byref", [] { static VARIANT_BOOL b = VARIANT_TRUE; return Ref(VT_BOOL, &b); }, S_OK, -1, nullptr},
    {"UI4_byref_overflow", [] { static ULONG u = 0x80000000u; return Ref(VT_UI4, &u); }, DISP_E_OVERFLOW, 0,
     "copies the bits of an unsigned 32-bit value that does not fit"},
    {"BSTR_byref", [] { static BSTR s = Text16(u"77"); return Ref(VT_BSTR, &s); }, S_OK, 77, nullptr},
    {"VARIANT_byref_text", [] { static VARIANT in = TextVar(u" -12 "); return Ref(VT_VARIANT, &in); }, S_OK, -12,
     nullptr},
    {"VARIANT_byref_to_R8_byref", [] {
         // The reference rows point at variables that must outlive the lambda, hence static. The
         // path here is VARIANT to VARIANT to double: one step through a variant, then one to a
         // plain value, which is accepted.
         static double d = 3.5;
         static VARIANT in = Ref(VT_R8, &d);
         return Ref(VT_VARIANT, &in);
     },
     S_OK, 4, nullptr},
    {"VARIANT_byref_chain_invalid", [] {
         // Here the variant referred to is itself a reference to a variant. Only one such step is
         // followed, so the 5 at the end is not reached and the call fails.
         static VARIANT inner = Make<LONG>(VT_I4, 5);
         static VARIANT middle = Ref(VT_VARIANT, &inner);
         return Ref(VT_VARIANT, &middle);
     },
     E_INVALIDARG, 0, nullptr},

    // Text, read in the en-US locale.
    TEXT_ROW("text_empty", u"", DISP_E_TYPEMISMATCH, 0),
    TEXT_ROW("text_spaces_only", u"   ", DISP_E_TYPEMISMATCH, 0),
    TEXT_ROW("text_plain", u"12", S_OK, 12),
    TEXT_ROW("text_spaces_around", u"  12  ", S_OK, 12),
    TEXT_ROW("text_tabs_around", u"\t12\t", S_OK, 12),
    TEXT_ROW("text_no_break_space", u"\u00a012", S_OK, 12),
    TEXT_ROW("text_leading_zeros", u"00012", S_OK, 12),
    TEXT_ROW("text_plus", u"+12", S_OK, 12),
    TEXT_ROW("text_minus", u"-12", S_OK, -12),
    TEXT_ROW("text_minus_space", u"- 12", S_OK, -12),
    TEXT_ROW("text_two_minus", u"--12", DISP_E_TYPEMISMATCH, 0),
    TEXT_ROW("text_trailing_minus", u"12-", S_OK, -12),
    TEXT_ROW("text_parentheses", u"(12)", S_OK, -12),
    TEXT_ROW("text_open_parenthesis", u"(12", DISP_E_TYPEMISMATCH, 0),
    TEXT_ROW("text_dollar", u"$12", S_OK, 12),
    TEXT_ROW("text_thousands", u"1,000", S_OK, 1000),
    TEXT_ROW("text_thousands_twice", u"1,234,567", S_OK, 1234567),
    TEXT_ROW("text_thousands_anywhere", u"12,34", S_OK, 1234),
    TEXT_ROW("text_leading_comma", u",1", DISP_E_TYPEMISMATCH, 0),
    TEXT_ROW("text_thousands_with_fraction", u"1,000.5", S_OK, 1000),
    TEXT_ROW("text_space_inside", u"1 000", DISP_E_TYPEMISMATCH, 0),
    TEXT_ROW("text_half_to_even_down", u"2.5", S_OK, 2),
    TEXT_ROW("text_half_to_even_up", u"3.5", S_OK, 4),
    TEXT_ROW("text_negative_half", u"-2.5", S_OK, -2),
    TEXT_ROW("text_one_and_half", u"1.5", S_OK, 2),
    TEXT_ROW("text_above_half", u"2.50001", S_OK, 3),
    TEXT_ROW("text_point_first", u".5", S_OK, 0),
    TEXT_ROW("text_point_last", u"1.", S_OK, 1),
    TEXT_ROW("text_point_only", u".", DISP_E_TYPEMISMATCH, 0),
    TEXT_ROW("text_two_points", u"1.2.3", DISP_E_TYPEMISMATCH, 0),
    TEXT_ROW("text_exponent", u"1e3", S_OK, 1000),
    TEXT_ROW("text_exponent_signed", u"1E+3", S_OK, 1000),
    TEXT_ROW("text_negative_exponent", u"15e-1", S_OK, 2),
    TEXT_ROW("text_negative_exponent_half", u"25e-1", S_OK, 2),
    TEXT_ROW("text_exponent_without_digits", u"1e", DISP_E_TYPEMISMATCH, 0),
    TEXT_ROW("text_exponent_overflow", u"1e10", DISP_E_OVERFLOW, 0),
    TEXT_ROW("text_zero_huge_exponent", u"0e999", S_OK, 0),
    TEXT_ROW("text_hex", u"&H10", S_OK, 16),
    TEXT_ROW("text_hex_lower", u"&hff", S_OK, 255),
    TEXT_ROW("text_hex_all_ones", u"&HFFFFFFFF", S_OK, -1),
    TEXT_ROW("text_hex_top_bit", u"&H80000000", S_OK, kMin),
    TEXT_ROW("text_hex_33_bits", u"&H100000000", DISP_E_OVERFLOW, 0),
    TEXT_ROW("text_hex_no_digits", u"&H", DISP_E_TYPEMISMATCH, 0),
    TEXT_ROW("text_hex_spaces_around", u" &H10 ", S_OK, 16),
    TEXT_ROW("text_octal", u"&O17", S_OK, 15),
    TEXT_ROW("text_octal_bad_digit", u"&O8", DISP_E_TYPEMISMATCH, 0),
    TEXT_ROW("text_c_hex_is_garbage", u"0x10", DISP_E_TYPEMISMATCH, 0),
    TEXT_ROW("text_max", u"2147483647", S_OK, kMax),
    TEXT_ROW("text_max_plus_1", u"2147483648", DISP_E_OVERFLOW, 0),
    TEXT_ROW("text_min", u"-2147483648", S_OK, kMin),
    TEXT_ROW("text_min_minus_1", u"-2147483649", DISP_E_OVERFLOW, 0),
    TEXT_ROW("text_max_plus_half", u"2147483647.5", DISP_E_OVERFLOW, 0),
    TEXT_ROW("text_min_minus_half", u"-2147483648.5", S_OK, kMin),
    TEXT_ROW("text_twenty_digits", u"99999999999999999999", DISP_E_OVERFLOW, 0),
    TEXT_ROW("text_letters", u"abc", DISP_E_TYPEMISMATCH, 0),
    TEXT_ROW("text_number_then_letters", u"12abc", DISP_E_TYPEMISMATCH, 0),
    TEXT_ROW("text_two_numbers", u"1 2", DISP_E_TYPEMISMATCH, 0),
    TEXT_ROW("text_true_is_no_number", u"TRUE", DISP_E_TYPEMISMATCH, 0),
};

// Adds nothing to the base class; it gives both tests below one name, so that a single
// instantiation runs the table through each.
class ConversionToI4 : public testing::TestWithParam<Row> {};

TEST_P(ConversionToI4, IntoAnotherVariant) {
    const Row& row = GetParam();
    // Placed ahead of make(), so a skipped row leaves no value to clear.
    if (row.wineDiffers) SKIP_ON_WINE(row.wineDiffers);
    VARIANT src = row.make();
    const VARTYPE before = V_VT(&src);
    VARIANT dst;
    // VariantChangeType releases what the destination held before it writes there, so stack
    // garbage in the type field could be taken for a pointer to free.
    VariantInit(&dst);
    EXPECT_EQ(VariantChangeType(&dst, &src, 0, VT_I4), row.hr);
    if (SUCCEEDED(row.hr)) {
        EXPECT_EQ(V_VT(&dst), VT_I4);
        EXPECT_EQ(V_I4(&dst), row.value);
    } else {
        EXPECT_EQ(V_VT(&dst), VT_EMPTY) << "a failed conversion leaves the destination alone";
    }
    EXPECT_EQ(V_VT(&src), before) << "the source is not changed";
    // Frees the string of a text row. In the rows that pass a reference, VariantClear leaves the
    // variable referred to alone, which the static ones need. The destination holds a VT_I4 or
    // nothing, so it needs no clearing.
    VariantClear(&src);
}

// Source and destination are the same VARIANT, so the old value may be released only once the
// result is known. For text, freeing the string first would leave nothing to read, and a failure
// could no longer keep the value.
TEST_P(ConversionToI4, InPlace) {
    const Row& row = GetParam();
    if (row.wineDiffers) SKIP_ON_WINE(row.wineDiffers);
    VARIANT v = row.make();
    const VARTYPE before = V_VT(&v);
    EXPECT_EQ(VariantChangeType(&v, &v, 0, VT_I4), row.hr);
    if (SUCCEEDED(row.hr)) {
        EXPECT_EQ(V_VT(&v), VT_I4);
        EXPECT_EQ(V_I4(&v), row.value);
    } else {
        EXPECT_EQ(V_VT(&v), before) << "a failed conversion keeps the value";
    }
    // After a failure the variant still owns its string; after a success it is a VT_I4 and this
    // does nothing of note.
    VariantClear(&v);
}

// The row name becomes the last part of the test name, as in Table/ConversionToI4.InPlace/R8_2_5.
// The framework accepts only letters, digits and underscores there and wants each name once, so a
// new row needs a unique name of that form.
INSTANTIATE_TEST_SUITE_P(Table, ConversionToI4, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

TEST(ConversionToI4Ownership, SuccessReleasesTheDestinationsOldValue) {
    CountingUnknown* obj = CountingUnknown::Create();
    VARIANT dst;
    VariantInit(&dst);
    V_VT(&dst) = VT_UNKNOWN;
    V_UNKNOWN(&dst) = obj;
    // The variant has taken over the reference from Create; this second one is the test's. The
    // conversion drops the count from 2 to 1, and without the extra reference the object would be
    // gone before refs() is read.
    obj->AddRef();
    VARIANT src = Make<SHORT>(VT_I2, 5);
    ASSERT_EQ(VariantChangeType(&dst, &src, 0, VT_I4), S_OK);
    EXPECT_EQ(V_I4(&dst), 5);
    EXPECT_EQ(obj->refs(), 1u);
    obj->Release();
}

TEST(ConversionToI4Ownership, FailureKeepsTheDestinationsOldValue) {
    // A type other than both VT_EMPTY and VT_I4, so a destination cleared or written before the
    // failure would show.
    VARIANT dst = Make<SHORT>(VT_I2, 9);
    VARIANT src = TextVar(u"x");
    EXPECT_EQ(VariantChangeType(&dst, &src, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(V_VT(&dst), VT_I2);
    EXPECT_EQ(V_I2(&dst), 9);
    VariantClear(&src);
}

TEST(ConversionToI4Ownership, AnInterfaceThatIsNoObjectWithValueDoesNotConvert) {
    CountingUnknown* obj = CountingUnknown::Create();
    VARIANT src;
    VariantInit(&src);
    V_VT(&src) = VT_UNKNOWN;
    V_UNKNOWN(&src) = obj;
    VARIANT dst;
    VariantInit(&dst);
    EXPECT_EQ(VariantChangeType(&dst, &src, 0, VT_I4), DISP_E_TYPEMISMATCH);
    // Any reference taken while looking for a value has been given back, and the one src holds was
    // not released.
    EXPECT_EQ(obj->refs(), 1u);
    // src is not cleared, so this gives back the reference it holds.
    obj->Release();
}

#ifndef _WIN32
// Our layer provides only the conversion the server needs; any other target
// is reported as absent rather than faked.
TEST(ConversionToOtherTypes, AreNotProvided) {
    VARIANT src = Make<LONG>(VT_I4, 5);
    VARIANT dst = Make<SHORT>(VT_I2, 9);
    // One destination goes through all four calls, so a write by an earlier call would still be
    // there for the later checks.
    for (VARTYPE vt : {VARTYPE(VT_I2), VARTYPE(VT_R8), VARTYPE(VT_BSTR), VARTYPE(VT_I8)}) {
        EXPECT_EQ(VariantChangeType(&dst, &src, 0, vt), E_NOTIMPL) << vt;
        EXPECT_EQ(V_VT(&dst), VT_I2);
    }
}
#endif

// An object converts through its default property, read with
// Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET) and no arguments.
struct DispatchRow {
    const char* name;
    VARIANT (*value)();
    // What the object's Invoke returns. When it is a failure, value is never called.
    HRESULT answer;
    // What VariantChangeType should return, which can differ from answer: a read that succeeds may
    // still yield a value that does not convert.
    HRESULT hr;
    LONG expected;
};

std::ostream& operator<<(std::ostream& os, const DispatchRow& row) { return os << row.name; }

const DispatchRow kDispatchRows[] = {
    {"number", [] { return Make<LONG>(VT_I4, 42); }, S_OK, S_OK, 42},
    {"text", [] { return TextVar(u"12"); }, S_OK, S_OK, 12},
    {"rounded", [] { return Make<DOUBLE>(VT_R8, 2.5); }, S_OK, S_OK, 2},
    {"empty", [] { VARIANT v; VariantInit(&v); return v; }, S_OK, S_OK, 0},
    {"too_big", [] { return TextVar(u"1e10"); }, S_OK, DISP_E_OVERFLOW, 0},
    {"error_value", [] { return Make<SCODE>(VT_ERROR, 5); }, S_OK, DISP_E_TYPEMISMATCH, 0},
    {"null_value", [] { return Make<LONG>(VT_NULL, 0); }, S_OK, DISP_E_TYPEMISMATCH, 0},
    {"no_such_member", [] { return Make<LONG>(VT_I4, 1); }, DISP_E_MEMBERNOTFOUND, DISP_E_TYPEMISMATCH, 0},
    {"property_fails", [] { return Make<LONG>(VT_I4, 1); }, E_FAIL, DISP_E_TYPEMISMATCH, 0},
};

class DispatchToI4 : public testing::TestWithParam<DispatchRow> {};

TEST_P(DispatchToI4, ThroughTheDefaultProperty) {
    const DispatchRow& row = GetParam();
    IndexHook* obj = FAILED(row.answer) ? IndexHook::Failing(row.answer) : IndexHook::Answering(row.value());
    VARIANT src;
    VariantInit(&src);
    V_VT(&src) = VT_DISPATCH;
    // The variant takes over the reference from creation, so the count stays at 1 until the test
    // adds its own further down.
    V_DISPATCH(&src) = obj;
    VARIANT dst;
    VariantInit(&dst);
    EXPECT_EQ(VariantChangeType(&dst, &src, 0, VT_I4), row.hr);
    if (SUCCEEDED(row.hr)) {
        EXPECT_EQ(V_I4(&dst), row.expected);
    }
    // One conversion reads the property once, also when it fails; there is no second try after an
    // error.
    EXPECT_EQ(obj->reads, 1);
    EXPECT_TRUE(obj->wellFormed);
    EXPECT_EQ(obj->refs(), 1u) << "references taken during the call are returned";

    // By reference, and in place (which releases the variant's reference).
    IDispatch* held = obj;
    // Holds the address of the local pointer and takes no reference, so neither ref nor held is
    // released.
    VARIANT ref = Ref(VT_DISPATCH, &held);
    // After the first call dst is at most a VT_I4, so it can be reset without clearing.
    VariantInit(&dst);
    EXPECT_EQ(VariantChangeType(&dst, &ref, 0, VT_I4), row.hr);
    if (SUCCEEDED(row.hr)) {
        EXPECT_EQ(V_I4(&dst), row.expected);
    }
    // Makes the count 2: the variant's and the test's. A success in place overwrites the object
    // with a number and releases the variant's, leaving 1; a failure keeps the object in the
    // variant, leaving 2.
    obj->AddRef();
    EXPECT_EQ(VariantChangeType(&src, &src, 0, VT_I4), row.hr);
    EXPECT_EQ(obj->refs(), SUCCEEDED(row.hr) ? 1u : 2u);
    // src still holds its reference in this case and is not cleared, so it is given back here.
    // Both outcomes then reach the last Release with a count of 1.
    if (FAILED(row.hr)) obj->Release();
    EXPECT_EQ(obj->refs(), 1u);
    obj->Release();
}

INSTANTIATE_TEST_SUITE_P(Table, DispatchToI4, testing::ValuesIn(kDispatchRows),
                         [](const testing::TestParamInfo<DispatchRow>& info) { return std::string(info.param.name); });

TEST(DispatchToI4Flags, NoValuePropertyRefusesObjects) {
    IndexHook* obj = IndexHook::Create(42);
    VARIANT src;
    VariantInit(&src);
    V_VT(&src) = VT_DISPATCH;
    V_DISPATCH(&src) = obj;
    VARIANT dst;
    VariantInit(&dst);
    // The flag forbids asking an object for its default property, so none of the rows above apply:
    // the object is refused with its property unread, as the zero count below confirms.
    EXPECT_EQ(VariantChangeType(&dst, &src, VARIANT_NOVALUEPROP, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(obj->reads, 0);
    obj->Release();
}

}  // namespace
