// The one window of the tests into a store, through its surface only: the
// buffer its descriptor points into and the element an index vector names,
// so that a test can tell a move within the buffer from a new buffer and
// check the store's addresses against the platform's.
#pragma once

#include "engine/array_store.h"

namespace testing_support {

// The buffer of the store's visible elements; null without array.
inline const void* BufferOf(const ArrayStore& store) {
    return store.Descriptor() ? store.Descriptor()->pvData : nullptr;
}

// The element an index vector names, or null outside the array.
inline VARIANT* ElementAt(const ArrayStore& store, const LONG* index) {
    size_t offset = 0;
    if (!store.Descriptor() || !store.Layout().OffsetOf(index, &offset)) return nullptr;
    return static_cast<VARIANT*>(store.Descriptor()->pvData) + offset;
}

}  // namespace testing_support
