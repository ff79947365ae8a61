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
// Numeric text
// ---------------------------------------------------------------------------
bool IsSpace(OLECHAR c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(OLECHAR c) { return c >= '0' && c <= '9'; }
int HexValue(OLECHAR c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "&H1F" and "&O17": a bit pattern of up to 32 bits.
HRESULT FromRadixText(const OLECHAR* p, const OLECHAR* end, LONG* out) {
    const int radix = (*p == 'H' || *p == 'h') ? 16 : 8;
    ++p;
    uint64_t v = 0;
    const OLECHAR* digits = p;
    for (; p < end; ++p) {
        const int d = HexValue(*p);
        if (d < 0 || d >= radix) break;
        v = v * radix + d;
        if (v > 0xFFFFFFFFull) return DISP_E_OVERFLOW;
    }
    while (p < end && IsSpace(*p)) ++p;
    if (p == digits || p != end) return DISP_E_TYPEMISMATCH;
    *out = static_cast<LONG>(static_cast<uint32_t>(v));
    return S_OK;
}

// Decimal text: [sign] digits with thousands separators [. digits] [e [sign] digits],
// spaces around. Evaluated exactly, then rounded half to even.
HRESULT FromDecimalText(const OLECHAR* p, const OLECHAR* end, bool negative, LONG* out) {
    char digits[64];
    int count = 0;       // significant digits kept
    int exponent = 0;    // value = digits * 10^exponent
    bool anyDigit = false;
    bool lostNonZero = false;  // a non-zero digit beyond what we keep (only matters for rounding ties)
    auto take = [&](OLECHAR c, bool fraction) {
        anyDigit = true;
        if (count == 0 && c == '0') {
            if (fraction) --exponent;
            return;
        }
        if (count < static_cast<int>(sizeof digits)) {
            digits[count++] = static_cast<char>(c);
            if (fraction) --exponent;
        } else {
            if (c != '0') lostNonZero = true;
            if (!fraction) ++exponent;
        }
    };
    for (; p < end && (IsDigit(*p) || *p == ','); ++p)
        if (*p != ',') take(*p, false);
    if (p < end && *p == '.') {
        for (++p; p < end && IsDigit(*p); ++p) take(*p, true);
    }
    if (!anyDigit) return DISP_E_TYPEMISMATCH;
    if (p < end && (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D')) {
        ++p;
        bool expNegative = false;
        if (p < end && (*p == '+' || *p == '-')) expNegative = *p++ == '-';
        if (p == end || !IsDigit(*p)) return DISP_E_TYPEMISMATCH;
        int e = 0;
        for (; p < end && IsDigit(*p); ++p)
            if (e < 100000) e = e * 10 + (*p - '0');
        exponent += expNegative ? -e : e;
    }
    while (p < end && IsSpace(*p)) ++p;
    if (p != end) return DISP_E_TYPEMISMATCH;
    if (count == 0) {
        *out = 0;
        return S_OK;
    }
    // Integer part: the digits left of the decimal point after scaling.
    const int intDigits = count + exponent;
    if (intDigits > 10) return DISP_E_OVERFLOW;
    uint64_t whole = 0;
    for (int i = 0; i < intDigits; ++i) whole = whole * 10 + (i < count ? digits[i] - '0' : 0);
    if (intDigits < count) {
        // Fraction: compare with one half, digit by digit.
        const int first = intDigits < 0 ? 0 : intDigits;
        int cmp = 0;  // -1 below a half, 0 exactly a half, 1 above
        if (intDigits < 0) {
            cmp = -1;
        } else {
            const int lead = digits[first] - '0';
            if (lead != 5) {
                cmp = lead > 5 ? 1 : -1;
            } else {
                for (int i = first + 1; i < count && cmp == 0; ++i)
                    if (digits[i] != '0') cmp = 1;
                if (cmp == 0 && lostNonZero) cmp = 1;
            }
        }
        if (cmp > 0 || (cmp == 0 && (whole & 1))) ++whole;
    }
    if (whole > (negative ? 2147483648ull : 2147483647ull)) return DISP_E_OVERFLOW;
    const int64_t v = static_cast<int64_t>(whole);
    *out = static_cast<LONG>(negative ? -v : v);
    return S_OK;
}

HRESULT FromText(BSTR s, LONG* out) {
    const OLECHAR* p = s;
    const OLECHAR* end = s + SysStringLen(s);
    while (p < end && IsSpace(*p)) ++p;
    if (p + 1 < end && *p == '&') return FromRadixText(p + 1, end, out);
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    return FromDecimalText(p, end, negative, out);
}

HRESULT ToI4(const VARIANT& v, LONG* out);

// An object converts through its default property.
HRESULT FromDispatch(IDispatch* disp, LONG* out) {
    if (!disp) return DISP_E_BADVARTYPE;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = disp->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
    if (SUCCEEDED(hr)) {
        VARIANT plain;
        VariantInit(&plain);
        hr = VariantCopyInd(&plain, &result);
        if (SUCCEEDED(hr)) hr = ToI4(plain, out);
        VariantClear(&plain);
    }
    VariantClear(&result);
    return hr;
}

// Converts a plain (not by-reference) variant.
HRESULT ToI4(const VARIANT& v, LONG* out) {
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
        case VT_DISPATCH: return FromDispatch(v.pdispVal, out);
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
    (void)wFlags;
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
    hr = ToI4(plain, &value);
    if (pvarSrc->vt & VT_BYREF) VariantClear(&plain);
    if (FAILED(hr)) return hr;

    hr = VariantClear(pvargDest);
    if (FAILED(hr)) return hr;
    pvargDest->vt = VT_I4;
    pvargDest->lVal = value;
    return S_OK;
}
