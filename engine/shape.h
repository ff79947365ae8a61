// The shape of a store apart from its storage: the extents (dimension count,
// lower bounds, counts) and the layout that maps an index vector to an element
// offset, dimension 1 fastest, as a safe array lays its elements out.
//
// Entry [d] of every vector describes dimension d + 1.
#pragma once

#include <cstddef>

#include "platform/automation.h"

constexpr int MaxDimensions = 10;

namespace shape {

// The largest element count whose storage size fits in 32 bits. Every shape
// a caller can see stays within it, as the platform's safe arrays do.
constexpr ULONGLONG MaxElements = 0xFFFFFFFFull / sizeof(VARIANT);

struct Extents {
    UINT dims = 0;  // 0: the store has no array
    LONG lower[MaxDimensions] = {};
    ULONG count[MaxDimensions] = {};

    // lower + count - 1; the bounds were checked, so nothing wraps.
    LONG Upper(UINT d) const {
        return static_cast<LONG>(static_cast<LONGLONG>(lower[d]) + count[d] - 1);
    }
    // The element count; 0 without an array or with an empty dimension.
    ULONGLONG Total() const;
    bool operator==(const Extents& other) const;
    bool operator!=(const Extents& other) const { return !(*this == other); }
};

// Sets dimension d. The count arrives wide so that no caller's arithmetic
// wraps; false when the dimension cannot exist: a negative count, one of
// 2^31 or more, or an upper bound (lower + count - 1) that is no Long.
bool SetBound(Extents& extents, UINT d, LONG lower, LONGLONG count);

// False when the element count, or its size in bytes, does not fit in 32
// bits. An empty dimension empties the whole array, however large the others.
bool Fits(const Extents& extents);

// Removes dimension d, moving the later ones down; opens an empty dimension
// at d, moving the later ones up.
void RemoveDimension(Extents& extents, UINT d);
void OpenDimension(Extents& extents, UINT d);

// Where the elements of an extents lie in a buffer: dimension 1 fastest. The
// last dimension is the slowest, so its slabs (one index of it, every index
// of the others) follow one another and a buffer may hold spare slabs after
// the visible ones.
struct Layout {
    Extents extents;
    size_t stride[MaxDimensions] = {};  // elements between neighbours in dimension d
    size_t slab = 0;                    // elements of one index of the last dimension
    size_t capacity = 0;                // slabs the buffer holds, at least count[last]

    // A layout of exactly the extents' size, or with room for `capacity`
    // slabs (never fewer than the visible ones).
    static Layout Of(const Extents& extents, size_t capacity = 0);
    size_t Elements() const { return slab * extents.count[extents.dims - 1]; }
    size_t Buffer() const { return extents.dims ? slab * capacity : 0; }
    // The offset of an index vector, or false when it lies outside the extents.
    bool OffsetOf(const LONG* index, size_t* offset) const {
        size_t at = 0;
        for (UINT d = 0; d < extents.dims; ++d) {
            const LONGLONG step = static_cast<LONGLONG>(index[d]) - extents.lower[d];
            if (step < 0 || step >= static_cast<LONGLONG>(extents.count[d])) return false;
            at += static_cast<size_t>(step) * stride[d];
        }
        *offset = at;
        return true;
    }
};

}  // namespace shape
