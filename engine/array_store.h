// ArrayStore: the data of one Plexum object, a safe array of VT_VARIANT
// elements with at most ten dimensions, and every operation that reads or
// reshapes it.
//
// Dimensions are numbered from 1; every vector below holds dimension 1 in
// entry [0]. A walk over an array turns the last dimension fastest.
//
// Every reshape builds the complete new array, moves each surviving element
// into it bit for bit, and only then destroys the old array and installs the
// new one, so a refused or failed reshape leaves the store as it was.
#pragma once

#include "platform/automation.h"

constexpr int MaxDimensions = 10;

// Scratch bounds of one operation: entry [d-1] describes dimension d. Each
// operation keeps its own list on its stack, so two threads never share one.
struct BoundsList {
    SAFEARRAYBOUND bound[MaxDimensions];
};

struct ArrayStore {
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
    static HRESULT CreateStore(SAFEARRAY* boundPairs, ArrayStore** owner);
    // Releases the store, its array and every element; *owner is null after.
    static HRESULT DestroyStore(ArrayStore** owner);

    ArrayStore(SAFEARRAY* boundPairs, HRESULT* result);
    ~ArrayStore();
    ArrayStore(const ArrayStore&) = delete;
    ArrayStore& operator=(const ArrayStore&) = delete;

    // --- elements -----------------------------------------------------------
    HRESULT GetValue(LONG index1, VARIANT index2, VARIANT index3, VARIANT index4, VARIANT index5,
                     VARIANT index6, VARIANT index7, VARIANT index8, VARIANT index9,
                     VARIANT index10, VARIANT* destination);
    HRESULT PutValue(LONG index1, VARIANT index2, VARIANT index3, VARIANT index4, VARIANT index5,
                     VARIANT index6, VARIANT index7, VARIANT index8, VARIANT index9,
                     VARIANT index10, VARIANT* source);
    HRESULT GetByIndexList(SAFEARRAY* indexList, VARIANT* destination);
    HRESULT SetByIndexList(SAFEARRAY* indexList, VARIANT* source);

    // --- shape --------------------------------------------------------------
    // 0 / -1 for a dimension that does not exist or a store without array.
    LONG LowerBoundOf(SHORT dimension) const;
    LONG UpperBoundOf(SHORT dimension) const;
    UINT DimensionCount() const;

    HRESULT ReDimPreserve(SAFEARRAY* boundPairs);
    HRESULT ClearElements();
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
