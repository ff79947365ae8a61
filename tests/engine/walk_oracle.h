// The element-by-element walk the engine reshaped with before its block mover,
// kept here only as the oracle the mover is checked against: a store over a
// platform safe array, every element reached by the platform's address
// lookup, the last dimension turning fastest, survivors moved one by one.
// It is the earlier engine's code, unchanged but for its names.
#pragma once

#include "engine/shape.h"
#include "platform/automation.h"

namespace oracle {

// Scratch bounds of one operation: entry [d-1] describes dimension d. Each
// operation keeps its own list on its stack, so two threads never share one.
struct BoundsList {
    SAFEARRAYBOUND bound[MaxDimensions];
};

struct WalkStore {
    SAFEARRAY* array;                  // VT_VARIANT elements; may be null
    BYTE locked;                       // true while we hold one SafeArrayLock on array
    LONG index[MaxDimensions];         // element access (Value, Get, Set)
    LONG srcUpper[MaxDimensions];      // bounds of the array being walked
    LONG srcLower[MaxDimensions];
    LONG dstUpper[MaxDimensions];      // bounds of the array being filled
    LONG dstLower[MaxDimensions];
    LONG srcIndex[MaxDimensions];      // walk positions
    LONG dstIndex[MaxDimensions];
    SHORT autoReDim;                   // the owner's AutoReDim; nonzero is on

    // --- lifetime -----------------------------------------------------------
    // Makes a store from bound pairs. On success *owner designates it; on
    // failure *owner is left as it was.
    static HRESULT CreateStore(SAFEARRAY* boundPairs, WalkStore** owner);
    // Releases the store, its array and every element; *owner is null after.
    static HRESULT DestroyStore(WalkStore** owner);

    WalkStore(SAFEARRAY* boundPairs, HRESULT* result);
    ~WalkStore();
    WalkStore(const WalkStore&) = delete;
    WalkStore& operator=(const WalkStore&) = delete;

    // --- shape --------------------------------------------------------------
    // 0 / -1 for a dimension that does not exist or a store without array.
    LONG LowerBoundOf(SHORT dimension) const;
    LONG UpperBoundOf(SHORT dimension) const;
    UINT DimensionCount() const;

    HRESULT ReDimPreserve(SAFEARRAY* boundPairs);
    HRESULT InsertIndex(LONG dimension, LONG index);
    HRESULT DeleteIndex(LONG dimension, LONG index);
    HRESULT InsertDimension(LONG position, LONG lowerBound, LONG upperBound);
    HRESULT DeleteDimension(LONG dimension);

    // --- shared machinery ---------------------------------------------------
    // Converts an index or bound argument to a 32-bit integer. An omitted
    // argument answers DISP_E_PARAMNOTFOUND and leaves *out unwritten.
    static HRESULT IndexFromVariant(const VARIANT& value, LONG* out);
    static HRESULT BuildFromBoundPairs(SAFEARRAY* boundPairs, SAFEARRAY** out);
    void LoadIndexFromArgs(LONG index1, const VARIANT* const rest[9]);
    HRESULT LoadIndexFromArray(SAFEARRAY* indexList);
    bool IndexInRange() const;
    void SetLock(bool lock);
    VARIANT* ElementAt(LONG* vector);
    // As above; when no address can be had, *failure says why: the lock's
    // refusal, or DISP_E_BADINDEX.
    VARIANT* ElementAt(LONG* vector, HRESULT* failure);
    void CollectBounds(BoundsList& list) const;
    void CollectLowerBounds(LONG* vector) const;
    static void AdvanceIndex(LONG* position, const LONG* lower, const LONG* upper, ULONG count,
                             LONG skipDimension, LONG skipIndex);
    static void MoveElement(VARIANT* destination, VARIANT* source);
};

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
    void InstallInto(WalkStore& store);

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
HRESULT MoveSurvivors(WalkStore& store, SAFEARRAY* fresh, const WalkPlan& plan);

}  // namespace reshape

}  // namespace oracle
