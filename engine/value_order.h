// The one order in which Sort, Find and Search see values:
//   numbers of every type (integers, floating point, Currency, Decimal,
//   Date) by value across types, NaN after every number; then strings;
//   then Booleans (False first); then error values (by code); then Null;
//   then Empty.
// Descending reverses it, except that Null and Empty stay last (in that
// order). Equal values compare equal across types (-0 equals 0, the Decimal
// 2.5 equals the Double 2.5, a Date equals the number of its moment).
//
// A value is read once into a Key, whose comparison runs no client code and
// allocates nothing: a key that is an object or an array (or a reference to
// one) has no place in the order and is refused.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/automation.h"

namespace order {

enum Rank : uint8_t { kNumber = 0, kNaN, kString, kBoolean, kError, kNull, kEmpty };

enum class Comparison { Binary = 0, Text = 1 };

struct Key {
    // A number: its double value (the nearest one when `rational`); a
    // Boolean 0 or 1; an error its code. A string: its first code units (or
    // sort key bytes), big-endian, so that most comparisons end here.
    union {
        double value;
        uint64_t prefix;
    };
    // A rational number: the low 64 bits of its magnitude. A string: its
    // code units (binary) or its sort key bytes (text).
    union {
        uint64_t low;
        const void* text;
    };
    uint32_t extra;     // rational: the magnitude's high 32 bits; string: its length
    uint8_t rank;
    uint8_t rational;   // the exact value is (-1)^negative * magnitude / 10^scale
    uint8_t scale;
    uint8_t negative;
};

// Reads a value into a key; strings keep pointing at the value's own code
// units. A by-reference value is followed (once through a Variant). An
// object or an array, or a reference to one: DISP_E_TYPEMISMATCH; a null
// reference: E_INVALIDARG; a type no Variant holds: DISP_E_BADVARTYPE.
HRESULT KeyOf(const VARIANT& value, Key* key);

// A string key's text: its code units and their count, as KeyOf left them.
inline const OLECHAR* TextOf(const Key& key) { return static_cast<const OLECHAR*>(key.text); }

// Makes a string key compare by `bytes` (a sort key, compared byte by
// byte, shorter first) in place of its code units.
void UseSortKey(Key& key, const BYTE* bytes, UINT length);

// -1, 0 or 1: the ascending order. Two string keys compare as both were
// made: code units with code units, sort keys with sort keys.
int Compare(const Key& a, const Key& b);

// The same, descending.
inline int CompareDescending(const Key& a, const Key& b) {
    if (a.rank >= kNull || b.rank >= kNull) return Compare(a, b);
    return Compare(b, a);
}

// A key that orders like the value among plain numbers (no rational, NaN
// after every number, -0 as 0) as an unsigned integer; false for any other
// key.
inline bool RadixOf(const Key& key, uint64_t* out) {
    if (key.rank == kNaN) {
        *out = ~uint64_t{0};
        return true;
    }
    if (key.rank != kNumber || key.rational) return false;
    const double v = key.value == 0 ? 0.0 : key.value;
    uint64_t bits;
    __builtin_memcpy(&bits, &v, sizeof bits);
    *out = (bits >> 63) ? ~bits : bits | (uint64_t{1} << 63);
    return true;
}

}  // namespace order
