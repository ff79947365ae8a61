#include "engine/value_order.h"

#include <cmath>
#include <cstring>

namespace order {

namespace {

// Types the native platform does not name: a record, and the vector flag.
constexpr VARTYPE kRecord = 36;
constexpr VARTYPE kVector = 0x1000;

// --- reading values ----------------------------------------------------------

void Plain(Key* key, Rank rank, double value) {
    key->value = value;
    key->low = 0;
    key->extra = 0;
    key->rank = rank;
    key->rational = 0;
    key->scale = 0;
    key->negative = 0;
}

void Number(Key* key, double value) { Plain(key, std::isnan(value) ? kNaN : kNumber, value); }

constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                              1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19,
                              1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28};
constexpr int kMaxScale = 28;
constexpr uint64_t kExactInteger = uint64_t{1} << 53;

// magnitude (high:low) / 10^scale, negative or not. Values a double holds
// exactly (integers below 2^53) are kept as doubles.
void Rational(Key* key, uint32_t high, uint64_t low, uint8_t scale, bool negative) {
    if (high == 0 && low < kExactInteger && (scale == 0 || low == 0)) {
        const double v = static_cast<double>(low);
        Number(key, negative ? -v : v);
        return;
    }
    const double magnitude = static_cast<double>(high) * 18446744073709551616.0 + static_cast<double>(low);
    const double v = magnitude / kPowers[scale];
    Plain(key, kNumber, negative ? -v : v);
    key->low = low;
    key->extra = high;
    key->rational = 1;
    key->scale = scale;
    key->negative = negative ? 1 : 0;
}

void Signed64(Key* key, LONGLONG v, uint8_t scale) {
    const bool negative = v < 0;
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    Rational(key, 0, magnitude, scale, negative);
}

// A date's moment as a number of days: before 30 December 1899 the serial
// number's whole part counts back and its fraction forward (-1.25 is
// 29 December, 06:00), so its time of day is added, not taken away.
double Moment(double date) {
    if (!(date < 0)) return date;
    const double day = std::trunc(date);
    return day - (date - day);
}

HRESULT Read(const VARIANT& value, Key* key, int depth) {
    const VARTYPE vt = V_VT(&value);
    if (vt & (VT_ARRAY | kVector)) return DISP_E_TYPEMISMATCH;
    if (vt & VT_BYREF) {
        const VARTYPE base = static_cast<VARTYPE>(vt & ~VT_BYREF);
        if (base == VT_DISPATCH || base == VT_UNKNOWN || base == kRecord) return DISP_E_TYPEMISMATCH;
        if (!V_BYREF(&value)) return E_INVALIDARG;
        if (base == VT_VARIANT) {
            if (depth > 0) return DISP_E_BADVARTYPE;
            return Read(*V_VARIANTREF(&value), key, depth + 1);
        }
        // The referenced value seen as a value of its type.
        VARIANT copy;
        std::memset(static_cast<void*>(&copy), 0, sizeof copy);
        V_VT(&copy) = base;
        switch (base) {
            case VT_I1: case VT_UI1: std::memcpy(&V_UI1(&copy), V_BYREF(&value), 1); break;
            case VT_I2: case VT_UI2: case VT_BOOL: std::memcpy(&V_UI2(&copy), V_BYREF(&value), 2); break;
            case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR:
                std::memcpy(&V_UI4(&copy), V_BYREF(&value), 4);
                break;
            case VT_I8: case VT_UI8: case VT_R8: case VT_CY: case VT_DATE:
                std::memcpy(&V_UI8(&copy), V_BYREF(&value), 8);
                break;
            case VT_BSTR: V_BSTR(&copy) = *V_BSTRREF(&value); break;
            case VT_DECIMAL: std::memcpy(static_cast<void*>(&copy), V_BYREF(&value), sizeof(DECIMAL));
                V_VT(&copy) = VT_DECIMAL;
                break;
            default: return DISP_E_BADVARTYPE;
        }
        return Read(copy, key, depth + 1);
    }
    switch (vt) {
        case VT_EMPTY: Plain(key, kEmpty, 0); return S_OK;
        case VT_NULL: Plain(key, kNull, 0); return S_OK;
        case VT_I1: Number(key, V_I1(&value)); return S_OK;
        case VT_UI1: Number(key, V_UI1(&value)); return S_OK;
        case VT_I2: Number(key, V_I2(&value)); return S_OK;
        case VT_UI2: Number(key, V_UI2(&value)); return S_OK;
        case VT_I4: Number(key, V_I4(&value)); return S_OK;
        case VT_UI4: Number(key, V_UI4(&value)); return S_OK;
        case VT_INT: Number(key, V_INT(&value)); return S_OK;
        case VT_UINT: Number(key, V_UINT(&value)); return S_OK;
        case VT_R4: Number(key, V_R4(&value)); return S_OK;
        case VT_R8: Number(key, V_R8(&value)); return S_OK;
        case VT_DATE: Number(key, Moment(V_DATE(&value))); return S_OK;
        case VT_I8: Signed64(key, V_I8(&value), 0); return S_OK;
        case VT_UI8: Rational(key, 0, V_UI8(&value), 0, false); return S_OK;
        case VT_CY: Signed64(key, V_CY(&value).int64, 4); return S_OK;
        case VT_DECIMAL: {
            const DECIMAL& d = V_DECIMAL(&value);
            // Beyond 28 digits after the point no Decimal is valid.
            if (d.scale > kMaxScale) return DISP_E_TYPEMISMATCH;
            Rational(key, d.Hi32, d.Lo64, d.scale, (d.sign & DECIMAL_NEG) != 0);
            return S_OK;
        }
        case VT_BOOL: Plain(key, kBoolean, V_BOOL(&value) ? 1 : 0); return S_OK;
        case VT_ERROR: Plain(key, kError, static_cast<double>(static_cast<ULONG>(V_ERROR(&value)))); return S_OK;
        case VT_BSTR: {
            const BSTR s = V_BSTR(&value);
            const UINT length = s ? SysStringLen(s) : 0;
            Plain(key, kString, 0);
            key->text = s;
            key->extra = length;
            uint64_t prefix = 0;
            for (UINT k = 0; k < 4; ++k) prefix = (prefix << 16) | (k < length ? s[k] : 0);
            key->prefix = prefix;
            return S_OK;
        }
        case VT_DISPATCH: case VT_UNKNOWN: case kRecord: return DISP_E_TYPEMISMATCH;
        default: return DISP_E_BADVARTYPE;
    }
}

// --- exact comparison of numbers ---------------------------------------------

// An unsigned integer of up to 384 bits, enough for a Decimal's 96 bits
// times 10^28 times the 2^k that aligns a double with it.
struct Wide {
    static constexpr int kWords = 12;
    uint32_t word[kWords] = {};

    static Wide Of(uint32_t high, uint64_t low) {
        Wide w;
        w.word[0] = static_cast<uint32_t>(low);
        w.word[1] = static_cast<uint32_t>(low >> 32);
        w.word[2] = high;
        return w;
    }
    void TimesTen(int times) {
        while (times-- > 0) {
            uint64_t carry = 0;
            for (uint32_t& w : word) {
                const uint64_t next = static_cast<uint64_t>(w) * 10 + carry;
                w = static_cast<uint32_t>(next);
                carry = next >> 32;
            }
        }
    }
    void Shift(int bits) {
        const int words = bits / 32;
        const int rest = bits % 32;
        for (int k = kWords - 1; k >= 0; --k) {
            const int from = k - words;
            uint64_t v = from >= 0 ? static_cast<uint64_t>(word[from]) << rest : 0;
            if (rest && from >= 1) v |= word[from - 1] >> (32 - rest);
            word[k] = static_cast<uint32_t>(v);
        }
    }
    static int Compare(const Wide& a, const Wide& b) {
        for (int k = kWords - 1; k >= 0; --k) {
            if (a.word[k] != b.word[k]) return a.word[k] < b.word[k] ? -1 : 1;
        }
        return 0;
    }
};

bool IsZero(const Key& k) { return k.rational ? (k.low == 0 && k.extra == 0) : k.value == 0; }

// |a| against |b|, exactly; at least one is rational and they are close.
int CompareMagnitudes(const Key& a, const Key& b) {
    if (a.rational && b.rational) {
        Wide x = Wide::Of(a.extra, a.low);
        Wide y = Wide::Of(b.extra, b.low);
        x.TimesTen(b.scale);
        y.TimesTen(a.scale);
        return Wide::Compare(x, y);
    }
    const bool flip = !a.rational;
    const Key& r = flip ? b : a;
    const double d = std::fabs(flip ? a.value : b.value);
    // d = mantissa * 2^exponent, the mantissa a 53-bit integer.
    int exponent = 0;
    const double fraction = std::frexp(d, &exponent);
    const uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
    exponent -= 53;
    // magnitude / 10^scale against mantissa * 2^exponent:
    // magnitude * 2^-exponent against mantissa * 10^scale.
    Wide x = Wide::Of(r.extra, r.low);
    Wide y = Wide::Of(0, mantissa);
    y.TimesTen(r.scale);
    // Close values keep the shift within the width; anything else was
    // decided by the doubles.
    if (exponent < 0) x.Shift(-exponent);
    else y.Shift(exponent);
    const int c = Wide::Compare(x, y);
    return flip ? -c : c;
}

int CompareNumbers(const Key& a, const Key& b) {
    if (!a.rational && !b.rational) return a.value < b.value ? -1 : (a.value > b.value ? 1 : 0);
    // A rational's double is within a few units of the last place of its
    // value; only values that close need the exact comparison.
    const double gap = std::fabs(a.value - b.value);
    const double scale = std::fmax(std::fabs(a.value), std::fabs(b.value));
    if (!(gap <= scale * 1e-12) || std::isinf(gap) || std::isinf(scale)) {
        return a.value < b.value ? -1 : (a.value > b.value ? 1 : 0);
    }
    const bool aZero = IsZero(a);
    const bool bZero = IsZero(b);
    const int aSign = aZero ? 0 : ((a.rational ? a.negative : a.value < 0) ? -1 : 1);
    const int bSign = bZero ? 0 : ((b.rational ? b.negative : b.value < 0) ? -1 : 1);
    if (aSign != bSign) return aSign < bSign ? -1 : 1;
    if (aSign == 0) return 0;
    const int m = CompareMagnitudes(a, b);
    return aSign < 0 ? -m : m;
}

int CompareStrings(const Key& a, const Key& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
    const UINT shorter = a.extra < b.extra ? a.extra : b.extra;
    if (a.rational) {  // sort key bytes
        const int c = std::memcmp(a.text, b.text, shorter);
        if (c != 0) return c < 0 ? -1 : 1;
    } else {
        const OLECHAR* x = TextOf(a);
        const OLECHAR* y = TextOf(b);
        for (UINT k = 4; k < shorter; ++k) {
            if (x[k] != y[k]) return x[k] < y[k] ? -1 : 1;
        }
    }
    return a.extra < b.extra ? -1 : (a.extra > b.extra ? 1 : 0);
}

}  // namespace

HRESULT KeyOf(const VARIANT& value, Key* key) { return Read(value, key, 0); }

void UseSortKey(Key& key, const BYTE* bytes, UINT length) {
    key.text = bytes;
    key.extra = length;
    key.rational = 1;  // for strings: the text is sort key bytes
    uint64_t prefix = 0;
    for (UINT k = 0; k < 8; ++k) prefix = (prefix << 8) | (k < length ? bytes[k] : 0);
    key.prefix = prefix;
}

int Compare(const Key& a, const Key& b) {
    if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
    switch (a.rank) {
        case kNumber: return CompareNumbers(a, b);
        case kString: return CompareStrings(a, b);
        case kBoolean: case kError: return a.value < b.value ? -1 : (a.value > b.value ? 1 : 0);
        default: return 0;  // NaN, Null, Empty: all alike
    }
}

}  // namespace order
