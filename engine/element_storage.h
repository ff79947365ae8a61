// The store's element storage: a buffer of VARIANTs of its own, laid out as
// a safe array lays its elements (dimension 1 fastest) with room for spare
// slabs of the last dimension after the visible ones (never read until a
// reshape empties them and makes them visible), and a safe array
// descriptor of the visible elements over that buffer, so that the
// platform's own functions read the store's elements where they are.
//
// The buffer is the store's: no platform call visits its elements. Freeing
// storage frees the buffer and the descriptor and touches no element, so an
// old buffer whose survivors have moved out costs nothing to destroy.
#pragma once

#include "engine/shape.h"

namespace storage {

struct Storage {
    VARIANT* elements = nullptr;   // null when the layout holds no element
    SAFEARRAY* descriptor = nullptr;
    shape::Layout layout;
};

// Storage for an extents with room for `capacity` slabs, every slot of it
// uninitialised. Out of memory: E_OUTOFMEMORY and *out untouched.
HRESULT Allocate(const shape::Extents& extents, size_t capacity, Storage* out);

// Frees the buffer and the descriptor; no element is visited.
void Free(Storage& storage);

// Frees what of `old` the storage `kept` does not use (an in-place reshape
// keeps the buffer, and the descriptor while the dimension count holds).
void FreeUnshared(const Storage& old, const Storage& kept);

// Writes the visible bounds and the buffer into a descriptor.
void Describe(SAFEARRAY* descriptor, const shape::Extents& extents, VARIANT* elements);

// Releases every visible element, then frees the storage.
void Discard(Storage& storage);

// The one way a value leaves a slot for good: it is taken out (the slot
// reads empty) before it is released, so that code the release runs never
// sees a value already released.
void Empty(VARIANT& slot);

// Empties `count` slots in storage order.
void ReleaseRun(VARIANT* at, size_t count);

// The one way a value replaces another: `value` (complete, owned) goes into
// the slot, and the slot's old value is released only after, when the slot
// is whole again.
void SwapIn(VARIANT& slot, VARIANT& value);

// A value that owns nothing (a number, a date, a boolean, an error code):
// its copy is its bits and its release does nothing.
bool OwnsNothing(const VARIANT& value);

// The most slabs a buffer may hold for a layout: the bytes must fit in 32
// bits, as for any visible shape.
size_t MaxCapacity(const shape::Layout& layout);

}  // namespace storage
