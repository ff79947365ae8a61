// Conversion of a variant to a 32-bit integer, the one conversion the server
// needs, with the platform's rounding (half to even), its overflow and
// mismatch codes and its reading of numeric text in the en-US locale.
// Conversions to any other type are not provided and answer E_NOTIMPL.
#include <cmath>
#include <cstring>

#include "oleauto_native.h"
#include "vartype.h"

namespace {

constexpr int64_t kMinI4 = -2147483647LL - 1;
constexpr int64_t kMaxI4 = 2147483647LL;

HRESULT FromInt64(int64_t v, LONG* out) {
    if (v < kMinI4 || v > kMaxI4) return DISP_E_OVERFLOW;
    *out = static_cast<LONG>(v);
    return S_OK;
}

HRESULT FromDouble(double d, LONG* out) {
    // Anything that does not round into range, NaN included, overflows.
    if (!(d >= -2147483648.5 && d < 2147483647.5)) return DISP_E_OVERFLOW;
    double whole = std::floor(d);
    const double frac = d - whole;
    if (frac > 0.5 || (frac == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
    return FromInt64(static_cast<int64_t>(whole), out);
}

// Rounds a magnitude q + r/divisor to an integer, half to even.
uint64_t RoundHalfEven(uint64_t q, uint64_t r, uint64_t divisor) {
    const uint64_t twice = r * 2;
    if (twice > divisor || (twice == divisor && (q & 1))) ++q;
    return q;
}

HRESULT FromCurrency(const CY& cy, LONG* out) {
    const int64_t v = cy.int64;
    const bool negative = v < 0;
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    const uint64_t rounded = RoundHalfEven(magnitude / 10000, magnitude % 10000, 10000);
    if (negative) return rounded > 2147483648ull ? DISP_E_OVERFLOW : FromInt64(-static_cast<int64_t>(rounded), out);
    return rounded > 2147483647ull ? DISP_E_OVERFLOW : FromInt64(static_cast<int64_t>(rounded), out);
}

HRESULT FromDecimal(const DECIMAL& dec, LONG* out) {
    if (dec.scale > 28 || (dec.sign & ~DECIMAL_NEG)) return E_INVALIDARG;
    unsigned __int128 mantissa = (static_cast<unsigned __int128>(dec.Hi32) << 64) | dec.Lo64;
    unsigned __int128 divisor = 1;
    for (int i = 0; i < dec.scale; ++i) divisor *= 10;
    unsigned __int128 q = mantissa / divisor;
    const unsigned __int128 r = mantissa % divisor;
    const unsigned __int128 twice = r * 2;
    if (twice > divisor || (twice == divisor && (q & 1))) ++q;
    const bool negative = (dec.sign & DECIMAL_NEG) && q != 0;
    if (q > (negative ? 2147483648u : 2147483647u)) return DISP_E_OVERFLOW;
    const int64_t v = static_cast<int64_t>(static_cast<uint64_t>(q));
    return FromInt64(negative ? -v : v, out);
}

// ---------------------------------------------------------------------------
// Numeric text, read as the platform reads it for en-US: spaces around; one
// leading "+" and one leading "-" (or signs after the number instead);
// parentheses for a negative number; a "$" sign before or after; digits with
// "," thousands separators anywhere after the first digit; a "." decimal point;
// an exponent "e"/"E" with optional sign; or "&H"/"&O" and hex/octal digits
// giving a 32-bit pattern (sign and parentheses then do not negate).
// ---------------------------------------------------------------------------
bool IsSpace(OLECHAR c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}
bool IsDigit(OLECHAR c) { return c >= '0' && c <= '9'; }
int DigitValue(OLECHAR c, int radix) {
    int d = -1;
    if (IsDigit(c)) d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    return d < radix ? d : -1;
}

// The decimal digits of a number as read: value = digits * 10^exponent.
struct DecimalDigits {
    static constexpr int kKept = 64;
    char digits[kKept];
    int count = 0;             // significant digits kept (no leading zeros)
    long exponent = 0;
    bool any = false;          // any digit seen at all
    bool droppedNonZero = false;  // a non-zero digit beyond those kept

    void Take(OLECHAR c, bool fraction) {
        any = true;
        if (count == 0 && c == '0') {
            if (fraction) --exponent;
            return;
        }
        if (count < kKept) {
            digits[count++] = static_cast<char>(c);
            if (fraction) --exponent;
        } else {
            if (c != '0') droppedNonZero = true;
            if (!fraction) ++exponent;
        }
    }

    // The magnitude rounded half to even, or DISP_E_OVERFLOW beyond `limit`.
    HRESULT Round(uint64_t limit, uint64_t* out) const {
        if (count == 0) {
            *out = 0;
            return S_OK;
        }
        const long intDigits = count + exponent;
        if (intDigits > 10) return DISP_E_OVERFLOW;
        uint64_t whole = 0;
        for (long i = 0; i < intDigits; ++i) whole = whole * 10 + (i < count ? digits[i] - '0' : 0);
        if (intDigits < count) {
            int vsHalf;  // the dropped fraction against one half: -1, 0 or 1
            if (intDigits < 0) {
                vsHalf = -1;
            } else if (digits[intDigits] != '5') {
                vsHalf = digits[intDigits] > '5' ? 1 : -1;
            } else {
                vsHalf = droppedNonZero ? 1 : 0;
                for (int i = static_cast<int>(intDigits) + 1; i < count && vsHalf == 0; ++i)
                    if (digits[i] != '0') vsHalf = 1;
            }
            if (vsHalf > 0 || (vsHalf == 0 && (whole & 1))) ++whole;
        }
        if (whole > limit) return DISP_E_OVERFLOW;
        *out = whole;
        return S_OK;
    }
};

HRESULT FromText(BSTR s, LONG* out) {
    const OLECHAR* p = s;
    const OLECHAR* const end = s + SysStringLen(s);
    bool plus = false, minus = false, paren = false, currency = false;
    for (; p < end; ++p) {
        if (IsSpace(*p)) continue;
        if (*p == '+' && !plus) plus = true;
        else if (*p == '-' && !minus) minus = true;
        else if (*p == '(' && !paren) paren = true;
        else if (*p == '$' && !currency) currency = true;
        else break;
    }

    bool radix = false;
    uint64_t pattern = 0;
    DecimalDigits number;
    if (p < end && *p == '&') {
        if (currency || ++p == end) return DISP_E_TYPEMISMATCH;
        const int base = (*p == 'H' || *p == 'h') ? 16 : (*p == 'O' || *p == 'o') ? 8 : 0;
        if (base == 0) return DISP_E_TYPEMISMATCH;
        const OLECHAR* first = ++p;
        for (int d; p < end && (d = DigitValue(*p, base)) >= 0; ++p) {
            pattern = pattern * base + d;
            if (pattern > 0xFFFFFFFFull) return DISP_E_OVERFLOW;
        }
        if (p == first) return DISP_E_TYPEMISMATCH;
        radix = true;
    } else {
        if (p < end && IsDigit(*p)) {
            for (; p < end && (IsDigit(*p) || *p == ','); ++p)
                if (*p != ',') number.Take(*p, false);
        }
        if (p < end && *p == '.') {
            for (++p; p < end && (IsDigit(*p) || *p == ','); ++p)
                if (*p != ',') number.Take(*p, true);
        }
        if (!number.any) return DISP_E_TYPEMISMATCH;
        if (p < end && (*p == 'e' || *p == 'E')) {
            ++p;
            bool negativeExponent = false;
            if (p < end && (*p == '+' || *p == '-')) negativeExponent = *p++ == '-';
            if (p == end || !IsDigit(*p)) return DISP_E_TYPEMISMATCH;
            long e = 0;
            for (; p < end && IsDigit(*p); ++p)
                if (e < 1000000) e = e * 10 + (*p - '0');
            number.exponent += negativeExponent ? -e : e;
        }
    }

    // Trailing: spaces, currency signs, signs (only when none led) and the
    // closing parenthesis.
    const bool leadingSign = plus || minus;
    bool closed = false;
    for (; p < end; ++p) {
        if (IsSpace(*p) || *p == '$') continue;
        if ((*p == '+' || *p == '-') && !leadingSign) {
            if (*p == '-') minus = true;
            continue;
        }
        if (*p == ')' && paren && !closed) {
            closed = true;
            continue;
        }
        return DISP_E_TYPEMISMATCH;
    }
    if (paren && !closed) return DISP_E_TYPEMISMATCH;

    if (radix) {
        *out = static_cast<LONG>(static_cast<uint32_t>(pattern));
        return S_OK;
    }
    const bool negative = minus || paren;
    uint64_t magnitude;
    const HRESULT hr = number.Round(negative ? 2147483648ull : 2147483647ull, &magnitude);
    if (FAILED(hr)) return hr;
    const int64_t v = static_cast<int64_t>(magnitude);
    *out = static_cast<LONG>(negative ? -v : v);
    return S_OK;
}

HRESULT ToI4(const VARIANT& v, USHORT flags, LONG* out);

// An object converts through its default property; an object without one (or
// whose property fails) does not convert.
HRESULT FromDispatch(IDispatch* disp, USHORT flags, LONG* out) {
    if (!disp) return DISP_E_BADVARTYPE;
    if (flags & VARIANT_NOVALUEPROP) return DISP_E_TYPEMISMATCH;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = disp->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result,
                              nullptr, nullptr);
    if (FAILED(hr)) {
        VariantClear(&result);
        return DISP_E_TYPEMISMATCH;
    }
    VARIANT plain;
    VariantInit(&plain);
    hr = VariantCopyInd(&plain, &result);
    if (SUCCEEDED(hr)) hr = ToI4(plain, flags, out);
    VariantClear(&plain);
    VariantClear(&result);
    return hr;
}

// Converts a plain (not by-reference) variant.
HRESULT ToI4(const VARIANT& v, USHORT flags, LONG* out) {
    if (v.vt & VT_ARRAY) return DISP_E_TYPEMISMATCH;
    switch (v.vt) {
        case VT_EMPTY: *out = 0; return S_OK;
        case VT_I1: *out = v.cVal; return S_OK;
        case VT_UI1: *out = v.bVal; return S_OK;
        case VT_I2: *out = v.iVal; return S_OK;
        case VT_UI2: *out = v.uiVal; return S_OK;
        case VT_BOOL: *out = v.boolVal; return S_OK;
        case VT_I4:
        case VT_INT: *out = v.lVal; return S_OK;
        case VT_UI4:
        case VT_UINT: return FromInt64(static_cast<int64_t>(v.ulVal), out);
        case VT_I8: return FromInt64(v.llVal, out);
        case VT_UI8: return v.ullVal > static_cast<uint64_t>(kMaxI4) ? DISP_E_OVERFLOW : FromInt64(static_cast<int64_t>(v.ullVal), out);
        case VT_R4: return FromDouble(v.fltVal, out);
        case VT_R8: return FromDouble(v.dblVal, out);
        case VT_DATE: return FromDouble(v.date, out);
        case VT_CY: return FromCurrency(v.cyVal, out);
        case VT_DECIMAL: return FromDecimal(v.decVal, out);
        case VT_BSTR: return v.bstrVal ? FromText(v.bstrVal, out) : DISP_E_TYPEMISMATCH;
        case VT_DISPATCH: return FromDispatch(v.pdispVal, flags, out);
        case VT_NULL:
        case VT_ERROR:
        case VT_UNKNOWN:
        case VT_VARIANT:
            return DISP_E_TYPEMISMATCH;
        default:
            return DISP_E_BADVARTYPE;
    }
}

}  // namespace

HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt) {
    if (!pvargDest || !pvarSrc) return E_INVALIDARG;
    HRESULT hr = platform_native::ValidateVartype(pvarSrc->vt);
    if (FAILED(hr)) return hr;
    if (vt != VT_I4) return E_NOTIMPL;

    // Work on a plain copy so that a by-reference source is followed and the
    // destination, which may be the source, is changed only on success.
    VARIANT plain;
    VariantInit(&plain);
    if (pvarSrc->vt & VT_BYREF) {
        hr = VariantCopyInd(&plain, pvarSrc);
    } else {
        std::memcpy(static_cast<void*>(&plain), pvarSrc, sizeof plain);  // borrowed, not owned
    }
    if (FAILED(hr)) return hr;
    LONG value = 0;
    hr = ToI4(plain, wFlags, &value);
    if (pvarSrc->vt & VT_BYREF) VariantClear(&plain);
    if (FAILED(hr)) return hr;

    hr = VariantClear(pvargDest);
    if (FAILED(hr)) return hr;
    pvargDest->vt = VT_I4;
    pvargDest->lVal = value;
    return S_OK;
}
