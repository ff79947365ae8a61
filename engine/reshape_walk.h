// The steps that Insert/Delete of an index and InsertDim/DeleteDim share:
// checking the new shape before any array exists, owning the new array while
// it is filled, and the paired odometer walk that moves the survivors.
//
// Order of every reshape: check the shape, create and lock the new array,
// take the old array's element storage, move every survivor exactly once,
// then unlock, destroy the old array and install the new one. Nothing before
// the install changes what a caller of the store can see.
#pragma once

#include "engine/array_store.h"

namespace reshape {

// Sets one dimension of a new shape. The count arrives wide so that no
// caller's arithmetic wraps; false when the dimension cannot exist: a
// negative count, one of 2^31 or more, or bounds whose end (lower + count)
// does not fit in 32 bits.
bool SetBound(SAFEARRAYBOUND* bound, LONG lower, LONGLONG count);

// The element count of the first dims dimensions of a list. False when the
// count, or its size in bytes, does not fit in 32 bits: such an array could
// only be created with a wrapped size.
bool ElementTotal(const BoundsList& list, UINT dims, ULONG* total);

// Fills srcLower/srcUpper (or dstLower/dstUpper) from the first dims
// entries of a list. The list's bounds were checked, so nothing wraps.
void BoundsFromList(const BoundsList& list, UINT dims, LONG* lower, LONG* upper);

// Removes entry d (0-based) of the first dims entries of a list, moving the
// later ones down; inserts a zeroed entry at d, moving the later ones up.
void RemoveEntry(BoundsList& list, UINT dims, UINT d);
void OpenEntry(BoundsList& list, UINT dims, UINT d);

// The positions of one side of the walk that receive or give nothing.
struct Pass {
    enum Kind { None, Slice, AllButSlice };
    Kind kind = None;
    LONG dimension = 0;  // 1-based
    LONG index = 0;      // the slice's index in that dimension

    bool Excludes(const LONG* position) const;
};

struct WalkPlan {
    UINT oldDims = 0;
    UINT newDims = 0;
    ULONG moves = 0;  // elements that survive; every one is moved once
    Pass oldPass;     // old positions whose elements stay behind
    Pass newPass;     // new positions that stay empty
};

// A new array while it is being filled: created with its final shape and
// locked for the walk. Destroyed on every path except InstallInto.
class NewArray {
public:
    NewArray() = default;
    ~NewArray();
    NewArray(const NewArray&) = delete;
    NewArray& operator=(const NewArray&) = delete;

    // DISP_E_BADINDEX when no array is created; a refused lock is passed on.
    HRESULT Create(UINT dims, BoundsList& list);
    SAFEARRAY* get() const { return array_; }

    // Unlocks the new array, drops the store's lock on the old one, destroys
    // the old array and makes the new one the store's. The store holds no
    // lock afterwards.
    void InstallInto(ArrayStore& store);

private:
    SAFEARRAY* array_ = nullptr;
};

// Moves plan.moves elements from the store's array (bounds in srcLower and
// srcUpper) into the new array (bounds in dstLower and dstUpper), both walks
// starting at their lower bounds. Both element storages are taken before
// the first move; if either is refused, nothing has moved. Should the
// platform refuse an address mid-walk, every element already moved is moved
// back, so the store is left as it was. The store's lock state is kept on
// failure.
HRESULT MoveSurvivors(ArrayStore& store, SAFEARRAY* fresh, const WalkPlan& plan);

}  // namespace reshape
