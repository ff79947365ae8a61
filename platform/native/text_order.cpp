// Text sort keys without a locale database: the keys that the platform's
// locale service (LCMapStringW, LCMAP_SORTKEY | NORM_IGNORECASE, US English)
// was measured to give under Wine for text made of ASCII code units. Other
// text has no key here: the service is absent for it (E_NOTIMPL), never
// guessed.
//
// Measured form: the primary weight of each character in turn (two bytes;
// a letter's is the same in either case), then the four level separators
// 01 01 01 01, then for each special character (the controls 1-8, 14-31 and
// 127, the apostrophe and the hyphen, which the primary level passes over)
// FF FF minus the number of primary weights before it (two bytes, high
// first), its weight and 12; then a closing 00. NUL is passed over entirely.
#include "platform/text_order.h"

#include <cstdint>

namespace platform {

namespace {

// Per code unit: a primary weight (>= 0x0700), a special weight (< 0x100),
// or kIgnored.
constexpr uint16_t kIgnored = 0xFFFF;
constexpr uint16_t kWeights[128] = {
    0xFFFF, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007, 0x0008, 0x0009,  // 0-7
    0x000a, 0x0705, 0x0706, 0x0707, 0x0708, 0x0709, 0x000b, 0x000c,  // 8-15
    0x000d, 0x000e, 0x000f, 0x0010, 0x0011, 0x0012, 0x0013, 0x0014,  // 16-23
    0x0015, 0x0016, 0x0017, 0x0018, 0x0019, 0x001a, 0x001b, 0x001c,  // 24-31
    0x0702, 0x071c, 0x071d, 0x071f, 0x0721, 0x0723, 0x0725, 0x0080,  // 32-39
    0x0727, 0x072a, 0x072d, 0x0803, 0x072f, 0x0082, 0x0733, 0x0735,  // 40-47
    0x0d03, 0x0d1a, 0x0d1c, 0x0d1e, 0x0d20, 0x0d22, 0x0d24, 0x0d26,  // 48-55
    0x0d28, 0x0d2a, 0x0737, 0x073a, 0x080e, 0x0812, 0x0814, 0x073c,  // 56-63
    0x073e, 0x0e02, 0x0e09, 0x0e0a, 0x0e1a, 0x0e21, 0x0e23, 0x0e25,  // 64-71
    0x0e2c, 0x0e32, 0x0e35, 0x0e36, 0x0e48, 0x0e51, 0x0e70, 0x0e7c,  // 72-79
    0x0e7e, 0x0e89, 0x0e8a, 0x0e91, 0x0e99, 0x0e9f, 0x0ea2, 0x0ea4,  // 80-87
    0x0ea6, 0x0ea7, 0x0ea9, 0x073f, 0x0741, 0x0742, 0x0743, 0x0744,  // 88-95
    0x0748, 0x0e02, 0x0e09, 0x0e0a, 0x0e1a, 0x0e21, 0x0e23, 0x0e25,  // 96-103
    0x0e2c, 0x0e32, 0x0e35, 0x0e36, 0x0e48, 0x0e51, 0x0e70, 0x0e7c,  // 104-111
    0x0e7e, 0x0e89, 0x0e8a, 0x0e91, 0x0e99, 0x0e9f, 0x0ea2, 0x0ea4,  // 112-119
    0x0ea6, 0x0ea7, 0x0ea9, 0x074a, 0x074c, 0x074e, 0x0750, 0x001d,  // 120-127
};

// The position of a special weight is two bytes (measured up to 600
// primary weights before it); text long enough to wrap it is not claimed.
constexpr UINT kLongest = 0xFFFF;

}  // namespace

HRESULT TextSortKey(const OLECHAR* text, UINT length, BYTE* key, UINT capacity, UINT* size) {
    if (!size || (length && !text)) return E_POINTER;
    if (length == 0) {
        *size = 0;
        return S_OK;
    }
    if (length > kLongest) return E_NOTIMPL;
    UINT needed = 4 + 1;
    for (UINT k = 0; k < length; ++k) {
        if (text[k] >= 128) return E_NOTIMPL;
        const uint16_t w = kWeights[text[k]];
        if (w != kIgnored) needed += w >= 0x0700 ? 2 : 4;
    }
    *size = needed;
    if (capacity < needed) return S_FALSE;
    BYTE* at = key;
    for (UINT k = 0; k < length; ++k) {
        const uint16_t w = kWeights[text[k]];
        if (w == kIgnored || w < 0x0700) continue;
        *at++ = static_cast<BYTE>(w >> 8);
        *at++ = static_cast<BYTE>(w);
    }
    for (int k = 0; k < 4; ++k) *at++ = 0x01;
    UINT primaries = 0;
    for (UINT k = 0; k < length; ++k) {
        const uint16_t w = kWeights[text[k]];
        if (w == kIgnored) continue;
        if (w >= 0x0700) {
            ++primaries;
            continue;
        }
        const UINT position = 0xFFFF - primaries;
        *at++ = static_cast<BYTE>(position >> 8);
        *at++ = static_cast<BYTE>(position);
        *at++ = static_cast<BYTE>(w);
        *at++ = 0x12;
    }
    *at++ = 0x00;
    return S_OK;
}

}  // namespace platform
