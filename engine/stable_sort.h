// A stable sort of positions by their keys (engine/value_order.h): the
// permutation that a reorder then applies to the elements. Sorting the
// positions moves no element; several keys sort by the last key first, each
// pass stable, so that the first key decides.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/value_order.h"

namespace reorder {

// Reorders positions[0..count) so that keys[positions[k]] ascend (or
// descend, Null and Empty still last); equal keys keep their order. Plain
// numbers are sorted by their bits (a radix sort), everything else by
// comparison (a merge sort). Out of memory: E_OUTOFMEMORY, positions as
// they were.
HRESULT SortPositions(const order::Key* keys, size_t count, bool descending, uint32_t* positions);

// The same for keys already read as bits (order::RadixOf, inverted for a
// descending sort): bits[k] the key of positions[k]; bits is overwritten.
HRESULT SortBits(uint64_t* bits, size_t count, uint32_t* positions);

// Below this many keys, sorting by bits costs more than comparing.
constexpr size_t kBitsFrom = 2048;

}  // namespace reorder
