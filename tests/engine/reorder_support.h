// The fixture of the reorder tests: arrays of mixed values made through the
// members, their elements' bits read where the store keeps them, and a
// model of the documented order written apart from the engine's.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "object/plexum_members.h"
#include "platform/text_order.h"
#include "support/array_model.h"
#include "support/counting_unknown.h"
#include "support/store_of_members.h"

namespace reorder_tests {

using namespace testing_support;

// The bits of a VARIANT, to tell that an element moved and was not copied.
struct Bits {
    unsigned char b[sizeof(VARIANT)];
    bool operator==(const Bits& o) const { return std::memcmp(b, o.b, sizeof b) == 0; }
    bool operator!=(const Bits& o) const { return !(*this == o); }
};

inline Bits BitsOf(const VARIANT& v) {
    Bits out;
    std::memcpy(out.b, &v, sizeof out.b);
    return out;
}

// The one place these tests read the store's elements where they lie.
inline const VARIANT* Raw(const PlexumMembers& m, const Index& at) {
    const ArrayStore* store = StoreOf(m);
    return store ? ElementAt(*store, at.data()) : nullptr;
}

inline Shape ShapeOfMembers(PlexumMembers& m) {
    Shape shape;
    const UINT dims = m.DimensionCount();
    for (UINT d = 1; d <= dims; ++d) {
        Dim dim{0, -1};
        m.get_LowerBound(static_cast<SHORT>(d), &dim.lower);
        m.get_UpperBound(static_cast<SHORT>(d), &dim.upper);
        shape.push_back(dim);
    }
    return shape;
}

// Every element's bits, by index.
inline std::map<Index, Bits> Snapshot(PlexumMembers& m) {
    std::map<Index, Bits> out;
    ForEachIndex(ShapeOfMembers(m), [&](const Index& i) { out[i] = BitsOf(*Raw(m, i)); });
    return out;
}

inline HRESULT ReDimTo(PlexumMembers& m, const Shape& shape) {
    unique_safearray pairs(PairsOf(shape));
    SAFEARRAY* p = pairs.get();
    return m.ReDim(&p);
}

// Puts a value (the members copy it; the caller keeps its own).
inline HRESULT Put(PlexumMembers& m, const Index& at, VARIANT value) {
    // The indices after the first as the members take them: integers, the
    // rest left out.
    VARIANT rest[MaxDimensions - 1];
    for (size_t d = 0; d + 1 < MaxDimensions; ++d) rest[d] = d + 1 < at.size() ? I4(at[d + 1]) : Missing();
    const HRESULT hr = m.put_Value(at[0], rest[0], rest[1], rest[2], rest[3], rest[4], rest[5], rest[6],
                                   rest[7], rest[8], value);
    VariantClear(&value);
    return hr;
}

// --- values ------------------------------------------------------------------

inline VARIANT Typed(VARTYPE vt) {
    VARIANT v;
    std::memset(static_cast<void*>(&v), 0, sizeof v);
    V_VT(&v) = vt;
    return v;
}
inline VARIANT Null() { return Typed(VT_NULL); }
inline VARIANT Bool(bool b) {
    VARIANT v = Typed(VT_BOOL);
    V_BOOL(&v) = b ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}
inline VARIANT Err(SCODE code) {
    VARIANT v = Typed(VT_ERROR);
    V_ERROR(&v) = code;
    return v;
}
inline VARIANT Date(double d) {
    VARIANT v = Typed(VT_DATE);
    V_DATE(&v) = d;
    return v;
}
inline VARIANT I8(LONGLONG x) {
    VARIANT v = Typed(VT_I8);
    V_I8(&v) = x;
    return v;
}
inline VARIANT UI8(ULONGLONG x) {
    VARIANT v = Typed(VT_UI8);
    V_UI8(&v) = x;
    return v;
}
inline VARIANT I2(SHORT x) {
    VARIANT v = Typed(VT_I2);
    V_I2(&v) = x;
    return v;
}
inline VARIANT R4(float x) {
    VARIANT v = Typed(VT_R4);
    V_R4(&v) = x;
    return v;
}
// Currency from its scaled integer (value * 10,000).
inline VARIANT Cy(LONGLONG scaled) {
    VARIANT v = Typed(VT_CY);
    V_CY(&v).int64 = scaled;
    return v;
}
// magnitude (hi:lo) / 10^scale.
inline VARIANT Dec(ULONGLONG lo, ULONG hi, BYTE scale, bool negative) {
    VARIANT v;
    std::memset(static_cast<void*>(&v), 0, sizeof v);
    DECIMAL& d = V_DECIMAL(&v);
    d.Lo64 = lo;
    d.Hi32 = hi;
    d.scale = scale;
    d.sign = negative ? DECIMAL_NEG : 0;
    V_VT(&v) = VT_DECIMAL;
    return v;
}

// --- the model's order, written apart from the engine ------------------------

// An exact rational num / den, for the values the random tables make (small
// multiples of 1/64 in every type, so that 64 bits hold every product).
struct Exact {
    long long num;
    long long den;
};

inline int ModelRank(const VARIANT& v) {
    switch (V_VT(&v)) {
        case VT_R8: return std::isnan(V_R8(&v)) ? 1 : 0;
        case VT_R4: return std::isnan(V_R4(&v)) ? 1 : 0;
        case VT_DATE: return std::isnan(V_DATE(&v)) ? 1 : 0;
        case VT_I2: case VT_I4: case VT_I8: case VT_UI8: case VT_UI1: case VT_CY: case VT_DECIMAL: return 0;
        case VT_BSTR: return 2;
        case VT_BOOL: return 3;
        case VT_ERROR: return 4;
        case VT_NULL: return 5;
        case VT_EMPTY: return 6;
        default: return -1;  // no place in the order
    }
}

// A double the tables make: a small multiple of 1/64.
inline Exact FromDouble(double d) { return {std::llround(d * 64), 64}; }

inline Exact ExactOf(const VARIANT& v) {
    switch (V_VT(&v)) {
        case VT_I2: return {V_I2(&v), 1};
        case VT_I4: return {V_I4(&v), 1};
        case VT_UI1: return {V_UI1(&v), 1};
        case VT_I8: return {V_I8(&v), 1};
        case VT_UI8: return {static_cast<long long>(V_UI8(&v)), 1};
        case VT_CY: return {V_CY(&v).int64, 10000};
        case VT_R8: return FromDouble(V_R8(&v));
        case VT_R4: return FromDouble(V_R4(&v));
        case VT_DATE: {
            // A date's moment: before day 0 the fraction counts forward.
            const double d = V_DATE(&v);
            const double day = std::trunc(d);
            return FromDouble(d < 0 ? day + std::fabs(d - day) : d);
        }
        case VT_DECIMAL: {
            const DECIMAL& d = V_DECIMAL(&v);
            const long long n = static_cast<long long>(d.Lo64);  // the tables keep Hi32 0
            long long den = 1;
            for (int k = 0; k < d.scale; ++k) den *= 10;
            return {(d.sign & DECIMAL_NEG) ? -n : n, den};
        }
        default: return {0, 1};
    }
}

inline std::u16string Text(const VARIANT& v) {
    BSTR s = V_BSTR(&v);
    return std::u16string(reinterpret_cast<const char16_t*>(s), s ? SysStringLen(s) : 0);
}

// Text order per pair, asking the platform each time.
inline int CompareText(const std::u16string& a, const std::u16string& b) {
    auto key = [](const std::u16string& s) {
        UINT size = 0;
        const auto* t = reinterpret_cast<const OLECHAR*>(s.data());
        platform::TextSortKey(t, static_cast<UINT>(s.size()), nullptr, 0, &size);
        std::vector<BYTE> k(size);
        platform::TextSortKey(t, static_cast<UINT>(s.size()), k.data(), size, &size);
        return k;
    };
    const auto x = key(a);
    const auto y = key(b);
    return x < y ? -1 : (y < x ? 1 : 0);
}

inline int ModelCompare(const VARIANT& a, const VARIANT& b, bool text) {
    const int ra = ModelRank(a);
    const int rb = ModelRank(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    switch (ra) {
        case 0: {
            const Exact x = ExactOf(a);
            const Exact y = ExactOf(b);
            const long long l = x.num * y.den;
            const long long r = y.num * x.den;
            return l < r ? -1 : (l > r ? 1 : 0);
        }
        case 2: {
            if (text) return CompareText(Text(a), Text(b));
            const std::u16string x = Text(a), y = Text(b);
            return x < y ? -1 : (y < x ? 1 : 0);
        }
        case 3: {
            const bool x = V_BOOL(&a) != 0, y = V_BOOL(&b) != 0;
            return x == y ? 0 : (x ? 1 : -1);
        }
        case 4: {
            const ULONG x = static_cast<ULONG>(V_ERROR(&a)), y = static_cast<ULONG>(V_ERROR(&b));
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        default: return 0;
    }
}

inline int ModelCompareDirected(const VARIANT& a, const VARIANT& b, bool text, bool descending) {
    if (descending && ModelRank(a) < 5 && ModelRank(b) < 5) return ModelCompare(b, a, text);
    return ModelCompare(a, b, text);
}

// --- random values -------------------------------------------------------------

// A value that has a place in the order, from a small pool so that ties
// across types are common: 2.5 as a Double, a Currency, a Decimal, a Date.
inline VARIANT RandomOrdered(std::mt19937& rng) {
    std::uniform_int_distribution<int> pick(0, 17);
    std::uniform_int_distribution<int> small(-6, 6);
    const int k = small(rng);
    switch (pick(rng)) {
        case 0: return I4(k);
        case 1: return R8(k / 2.0);
        case 2: return R8(k / 8.0);
        case 3: return R8(std::nan(""));
        case 4: return R8(k == 0 ? -0.0 : k / 4.0);
        case 5: return Cy(k * 5000);            // k / 2
        case 6: return Dec(static_cast<ULONGLONG>(std::abs(k)) * 25, 0, 1, k < 0);  // k * 2.5
        case 7: return Date(k / 4.0);
        case 8: return I8(k * 3);
        case 9: return I2(static_cast<SHORT>(k));
        case 10: return Bool(k % 2 != 0);
        case 11: return Err(k < 0 ? DISP_E_PARAMNOTFOUND : static_cast<SCODE>(0x800A0000 + (k & 3)));
        case 12: return Null();
        case 13: return Empty();
        default: {
            static const char* const words[] = {"a", "A", "b", "B", "ab", "aB", "a-b", "a b", "",
                                                "B'", "-", "ba", "Ab", "abc", "10", "9"};
            std::uniform_int_distribution<int> w(0, 15);
            return Str(words[w(rng)]);
        }
    }
}

}  // namespace reorder_tests
