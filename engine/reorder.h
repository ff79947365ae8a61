// Sorting, finding and reordering a store's elements, as functions over a
// plain view of them: the layout of the visible elements and the buffer that
// holds them in storage order (dimension 1 fastest). The store calls these
// through one member each (array_store.h); they see nothing else of it.
//
// Dimensions here are entries (0 for dimension 1). Every function decides
// first (checks, keys, working memory) and only then moves, and a move is a
// move of the VARIANTs' bits: no element is copied, released or looked into
// beyond its key, so no client code runs. A refusal or a failure (out of
// memory included) leaves every element where it was.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/shape.h"
#include "engine/value_order.h"

namespace reorder {

struct View {
    shape::Layout layout;       // the visible elements' layout
    VARIANT* elements = nullptr;
};

// The elements along one dimension at fixed indices of the others.
struct Line {
    const VARIANT* first = nullptr;
    size_t stride = 0;
    size_t count = 0;
    LONG lower = 0;  // the index of `first`
};

// The line along entry `d` through the other dimension's index `other`
// (ignored for one dimension); false when `other` is outside its dimension.
// Only for arrays of one or two dimensions.
bool LineOf(const View& view, UINT d, LONG other, Line* line);

struct SortRequest {
    UINT d = 0;                     // the entry whose indices are reordered
    const LONG* keys = nullptr;     // two dimensions: the other one's indices, first key first
    const bool* descending = nullptr;  // one per key
    size_t keyCount = 1;            // one dimension: 1 (keys unread)
    order::Comparison comparison = order::Comparison::Binary;
};

// Reorders the indices of entry request.d so that the keys are in order
// (stable), each index moving with every element at it. One or two
// dimensions (more: DISP_E_BADINDEX); a key index outside the other
// dimension: DISP_E_BADINDEX; a key element that has no place in the
// order: order::KeyOf's refusal; text the platform has no order for: its
// answer (E_NOTIMPL natively beyond ASCII); out of memory: E_OUTOFMEMORY.
HRESULT Sort(const View& view, const SortRequest& request);

// The first position along the line whose element equals `value` in the
// order (*found false when none does). Elements without a place in the
// order equal nothing. A value without one: order::KeyOf's refusal.
HRESULT Find(const Line& line, const VARIANT& value, order::Comparison comparison, bool* found,
             LONG* index);

// On a line sorted ascending, the first index whose element is not less
// than `value` (line.lower + count when every element is less), by binary
// search; on any other line some index from line.lower to lower + count.
// Elements without a place in the order count as after every value.
HRESULT Search(const Line& line, const VARIANT& value, order::Comparison comparison, LONG* index);

// Moves index positions[k] of entry d to index k (positions a permutation
// of 0..count-1), every element at it with it: single elements through a
// copy of one block, runs in place (a byte per index marks the cycles
// done). Out of memory: E_OUTOFMEMORY, nothing moved.
HRESULT Permute(const View& view, UINT d, const uint32_t* positions);

// The indices of entry d in reverse order. Allocates nothing.
void Reverse(const View& view, UINT d);

// Swaps entries d1 and d2: the element at (..i..j..) goes to (..j..i..), in
// the same buffer; *to receives the new extents. Two dimensions of one count
// swap in place; others go through a copy of the array. Out of memory:
// E_OUTOFMEMORY, nothing moved.
HRESULT Transpose(const View& view, UINT d1, UINT d2, shape::Extents* to);

// How Slice copies one element out of the store (the store's own copy,
// which watches for code that changes it); a failure ends the slice.
struct ElementCopier {
    HRESULT (*copy)(void* context, const VARIANT& element, VARIANT* into);
    void* context;
};

// A new safe array of VARIANTs holding copies of indices first..last of
// entry d and every index of the others, with the same bounds. Indices
// outside the dimension, or last before first: DISP_E_BADINDEX. *out is
// written only on success.
HRESULT Slice(const View& view, UINT d, LONG first, LONG last, const ElementCopier& copier,
              SAFEARRAY** out);

}  // namespace reorder
