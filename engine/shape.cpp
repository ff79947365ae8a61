/*
 * Keeps the rules for which array shapes may exist and turns an accepted shape into strides and a
 * slab size. SetBound judges one dimension alone, while Fits judges them together through Total.
 * Layout::Of cannot report failure, so an oversized shape has to be refused by Fits beforehand.
 */
#include "engine/shape.h"

#include <cstdint>

namespace shape {

ULONGLONG Extents::Total() const {
    if (dims == 0) return 0;
    // Zeros are looked for first because the product loop stops early: counts 70000, 70000, 0
    // would otherwise return a huge total for an empty array.
    for (UINT d = 0; d < dims; ++d) {
        if (count[d] == 0) return 0;
    }
    ULONGLONG product = 1;
    for (UINT d = 0; d < dims; ++d) {
        product *= count[d];
        if (product > MaxElements) return product;  // both factors below 2^32: no wrap
    }
    return product;
}

bool Extents::operator==(const Extents& other) const {
    if (dims != other.dims) return false;
    for (UINT d = 0; d < dims; ++d) {
        if (lower[d] != other.lower[d] || count[d] != other.count[d]) return false;
    }
    return true;
}

bool SetBound(Extents& extents, UINT d, LONG lower, LONGLONG count) {
    if (count < 0 || count > INT32_MAX) return false;
    // The upper bound, lower + count - 1, must be a Long: every Long up to
    // 2147483647 is an index. Counted wide, so nothing wraps; the engine
    // compares indices in 64 bits (Layout::OffsetOf), never as lower + count.
    const LONGLONG upper = static_cast<LONGLONG>(lower) + count - 1;
    // Lower bound 2147483647 passes with count 1 and fails with count 2. A refusal leaves the
    // extents untouched.
    if (upper < INT32_MIN || upper > INT32_MAX) return false;
    extents.lower[d] = lower;
    extents.count[d] = static_cast<ULONG>(count);
    return true;
}

bool Fits(const Extents& extents) {
    for (UINT d = 0; d < extents.dims; ++d) {
        if (extents.count[d] > INT32_MAX) return false;
    }
    return extents.Total() <= MaxElements;
}

void RemoveDimension(Extents& extents, UINT d) {
    for (UINT i = d; i + 1 < extents.dims; ++i) {
        extents.lower[i] = extents.lower[i + 1];
        extents.count[i] = extents.count[i + 1];
    }
    --extents.dims;
    extents.lower[extents.dims] = 0;
    extents.count[extents.dims] = 0;
}

void OpenDimension(Extents& extents, UINT d) {
    // Runs from the top down so that each entry is copied before it is overwritten. The caller
    // must have dims below MaxDimensions.
    for (UINT i = extents.dims; i > d; --i) {
        extents.lower[i] = extents.lower[i - 1];
        extents.count[i] = extents.count[i - 1];
    }
    extents.lower[d] = 0;
    extents.count[d] = 0;
    ++extents.dims;
}

Layout Layout::Of(const Extents& extents, size_t capacity) {
    Layout layout;
    layout.extents = extents;
    if (extents.dims == 0) return layout;
    size_t stride = 1;
    // Counts 3, 4, 5 give strides 1, 3, 12 and a slab of 12. The last count enters no stride, so
    // spare slabs leave existing offsets unchanged.
    for (UINT d = 0; d < extents.dims; ++d) {
        layout.stride[d] = stride;
        stride *= extents.count[d];
    }
    const UINT last = extents.dims - 1;
    layout.slab = layout.stride[last];
    layout.capacity = capacity > extents.count[last] ? capacity : extents.count[last];
    return layout;
}

}  // namespace shape
