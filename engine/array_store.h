// ArrayStore: the data of one Plexum object, a multi-dimensional array of
// VARIANTs with at most ten dimensions, and every operation that reads or
// reshapes it.
//
// Dimensions are numbered from 1; every vector below holds dimension 1 in
// entry [0]. The elements lie in storage of the store's own (see
// element_storage.h), dimension 1 fastest.
//
// Every change follows one order: decide (check the shape, plan the moves,
// allocate), move (infallible block copies), install the new state, and only
// then release what was taken out. Code that a release runs (an element's
// Release, a script's Class_Terminate) therefore finds a whole store and may
// call any member; a refused or failed call leaves the store as it was.
#pragma once

#include "engine/element_storage.h"
#include "engine/reorder.h"
#include "engine/reshape_plan.h"
#include "engine/shape.h"
#include "platform/automation.h"

// Value's indices as the interface delivers them: the first already a
// 32-bit integer, the other nine (index2 first) the caller's own VARIANTs,
// passed on by address so that no layer copies them again.
struct ValueIndices {
    LONG first;
    const VARIANT* rest[MaxDimensions - 1];
};

// The indices of one element access, entry d for dimension d + 1; entries
// beyond the array's dimensions are never read. Each call has its own on
// its stack, so a nested call (an index's default property reading the
// store) cannot overwrite the outer one's. Not initialised: `ElementIndex
// index{}` makes every entry 0.
struct ElementIndex {
    LONG at[MaxDimensions];

    // The common case of Value, decided once where the call arrives: the
    // index for each of the array's `dims` dimensions an integer or omitted
    // (0); surplus ones are not looked at. The arguments are only read,
    // field by field, where they lie; false for any other kind.
    template <class... Rest>
    bool TakeIntegers(UINT dims, LONG index1, const Rest&... rest) {
        static_assert(sizeof...(Rest) == MaxDimensions - 1, "Value's nine optional indices");
        at[0] = index1;
        UINT k = 1;
        bool plain = true;
        ((plain = plain && (k >= dims || IntegerOrOmitted(rest, &at[k])), ++k), ...);
        return plain;
    }

private:
    static bool IntegerOrOmitted(const VARIANT& v, LONG* out) {
        if (V_VT(&v) == VT_I4) {
            *out = V_I4(&v);
            return true;
        }
        *out = 0;
        return V_VT(&v) == VT_ERROR && V_ERROR(&v) == DISP_E_PARAMNOTFOUND;
    }
};

struct ArrayStore {
    SAFEARRAY* array;          // descriptor of the visible elements; null: no array
    VARIANT* elements;         // the buffer the descriptor points into
    shape::Layout layout;      // extents, strides and capacity of the buffer
    ULONG version;             // changes whenever the shape or the buffer does

    // --- lifetime -----------------------------------------------------------
    // Makes a store from bound pairs. On success *owner designates it; on
    // failure *owner is left as it was.
    static HRESULT CreateStore(SAFEARRAY* boundPairs, ArrayStore** owner);
    // Makes a store over storage whose visible elements are all set. On
    // success the store owns the storage and *owner designates it; out of
    // memory: E_OUTOFMEMORY, the storage still the caller's.
    static HRESULT AdoptStorage(const storage::Storage& made, ArrayStore** owner);
    // Takes the store from *owner (null from then on), frees it, and then
    // releases every element.
    static HRESULT DestroyStore(ArrayStore** owner);
    // Installs storage whose visible elements are all set in place of the
    // store's own, then releases the elements it had: code a release runs
    // finds the new array, in the same store.
    void ReplaceStorage(const storage::Storage& made);

    ArrayStore();
    ArrayStore(SAFEARRAY* boundPairs, HRESULT* result);
    ~ArrayStore();
    ArrayStore(const ArrayStore&) = delete;
    ArrayStore& operator=(const ArrayStore&) = delete;

    // --- elements -----------------------------------------------------------
    // An index is read for each dimension the array has; surplus ones are
    // not looked at. An omitted one counts as 0; one that does not convert
    // is refused with the conversion's failure (the first such entry of a
    // list), and nothing is read or written. A list of more than ten
    // entries answers DISP_E_BADPARAMCOUNT.
    HRESULT GetValue(const ValueIndices& indices, VARIANT* destination);
    HRESULT PutValue(const ValueIndices& indices, VARIANT* source);
    // The same with every index already an integer.
    HRESULT GetValue(const ElementIndex& index, VARIANT* destination);
    HRESULT PutValue(const ElementIndex& index, VARIANT* source);
    HRESULT GetByIndexList(SAFEARRAY* indexList, VARIANT* destination);
    HRESULT SetByIndexList(SAFEARRAY* indexList, VARIANT* source);

    // --- shape --------------------------------------------------------------
    // 0 / -1 for a dimension that does not exist or a store without array.
    LONG LowerBoundOf(SHORT dimension) const;
    LONG UpperBoundOf(SHORT dimension) const;
    UINT DimensionCount() const { return layout.extents.dims; }

    HRESULT ReDimPreserve(SAFEARRAY* boundPairs);
    HRESULT ClearElements();
    HRESULT InsertIndex(LONG dimension, LONG index);
    // With autoReDim, deleting a dimension's last index removes the
    // dimension; without, the array.
    HRESULT DeleteIndex(LONG dimension, LONG index, bool autoReDim);
    HRESULT InsertDimension(LONG position, LONG lowerBound, LONG upperBound);
    HRESULT DeleteDimension(LONG dimension);

    // --- shared machinery ---------------------------------------------------
    // Converts an index or bound argument to a 32-bit integer. An omitted
    // argument, given directly or as a variable holding it, answers
    // DISP_E_PARAMNOTFOUND and leaves *out unwritten.
    static HRESULT IndexFromVariant(const VARIANT& value, LONG* out);
    // Reads bound pairs into an extents, with the refusals of ReDim.
    static HRESULT ExtentsFromBoundPairs(SAFEARRAY* boundPairs, shape::Extents* out);
    // A copy of an element of this store into *copy (empty before), as
    // VariantCopy makes it. An element that is an array is locked while the
    // platform copies it: code the copy runs (an AddRef of an object in it)
    // may replace or clear the element, whose release then leaves the
    // locked array whole; once the copy is done, the array is given back
    // when no element of the store holds it any more.
    HRESULT CopyElement(const VARIANT& element, VARIANT* copy) const;
    // The element an index vector names, or null outside the array.
    VARIANT* ElementAt(const LONG* index) const {
        size_t offset = 0;
        if (!array || !layout.OffsetOf(index, &offset)) return nullptr;
        return elements + offset;
    }

private:
    // Makes `next` the store's storage, its descriptor describing it, and
    // answers the storage it replaces.
    storage::Storage Exchange(const storage::Storage& next);
    // Carries out a reshape whose plan answered `planned`. Out of memory
    // changes nothing and answers `outOfMemory`: what the member has always
    // answered when the platform could not make the new array.
    HRESULT Reshape(HRESULT planned, const reshape::Plan& plan, HRESULT outOfMemory);
    // The mover (reshape_apply.cpp): moves the survivors, empties what
    // nothing reached, installs the new state, then releases the dropped
    // elements. Out of memory changes nothing and answers E_OUTOFMEMORY.
    HRESULT Apply(const reshape::Plan& plan);
    struct InPlace {
        shape::Layout to;      // the new layout within the buffer
        size_t dropped = 0;    // elements held until the install
        bool moves = false;    // some run changes place
        bool backward = false; // every run that moves, moves up
        bool grows = false;    // only new slabs at the end: nothing moves,
                               // `to` is not made
    };
    bool FitsInPlace(const reshape::Plan& plan, InPlace* out) const;
    HRESULT ApplyInPlace(const reshape::Plan& plan, const InPlace& in);
    HRESULT ApplyToNewBuffer(const reshape::Plan& plan);

public:
    // --- reordering (reorder_store.cpp; the algorithms in reorder.h) --------
    // Dimensions are numbered from 1; one the array does not have, or no
    // array: DISP_E_BADINDEX. Each refusal or failure leaves the array as
    // it was.
    // Sort: one or two dimensions; spec.d the entry sorted.
    HRESULT SortIndices(const reorder::SortSpec& spec);
    // Find and Search along `dimension` through index `other` of the other
    // dimension (unread for one dimension): one or two dimensions.
    HRESULT FindAlong(LONG dimension, LONG other, const VARIANT& value,
                      order::Comparison comparison, bool* found, LONG* index) const;
    HRESULT SearchAlong(LONG dimension, LONG other, const VARIANT& value,
                        order::Comparison comparison, LONG* index) const;
    HRESULT ReverseIndices(LONG dimension);
    HRESULT TransposeDimensions(LONG first, LONG second);
    HRESULT SliceOut(LONG dimension, LONG first, LONG last, SAFEARRAY** out) const;
    // `count` Inserts or Deletes at one index, in one reshape.
    HRESULT InsertIndices(LONG dimension, LONG index, LONG count);
    HRESULT DeleteIndices(LONG dimension, LONG index, LONG count, bool autoReDim);

private:
    reorder::View ViewOf() const;
};
