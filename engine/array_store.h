// ArrayStore: the data of one Plexum object, a multi-dimensional array of
// VARIANTs with at most ten dimensions, and every operation that reads or
// reshapes it.
//
// Dimensions are numbered from 1; every vector below holds dimension 1 in
// entry [0]. The elements lie in storage of the store's own (see
// element_storage.h), dimension 1 fastest; a storage position counts the
// visible elements in that order, from 0.
//
// Every change follows one order: decide (check the shape, plan the moves,
// allocate), move (infallible block copies), install the new state, and only
// then release what was taken out. Code that a release runs (an element's
// Release, a script's Class_Terminate) therefore finds a whole store and may
// call any member; a refused or failed call leaves the store as it was.
//
// The store sees indices only as integers: the members convert what callers
// pass (object/element_indices.h) before they ask.
#pragma once

#include "engine/element_storage.h"
#include "engine/reorder.h"
#include "engine/reshape_plan.h"
#include "engine/shape.h"
#include "platform/automation.h"

// The indices of one element access, entry d for dimension d + 1; entries
// beyond the array's dimensions are never read. Each call has its own on
// its stack, so a nested call (an index's default property reading the
// store) cannot overwrite the outer one's. Not initialised: `ElementIndex
// index{}` makes every entry 0.
struct ElementIndex {
    LONG at[MaxDimensions];
};

class ArrayStore {
public:
    // --- lifetime -----------------------------------------------------------
    // A store of that shape, every element empty. On success *owner
    // designates it; refused (no dimension) or without memory for the
    // elements: E_FAIL, as when the platform cannot make the array; without
    // memory for the store: E_OUTOFMEMORY. *owner is left as it was.
    static HRESULT Create(const shape::Extents& extents, ArrayStore** owner);
    // A store over storage whose visible elements are all set, which it
    // takes. Out of memory: E_OUTOFMEMORY, `made` left with the caller.
    static HRESULT Adopt(storage::Storage& made, ArrayStore** owner);
    // Takes the store from *owner (null from then on), frees it, and then
    // releases every element: code a release runs finds no store.
    static void Destroy(ArrayStore** owner);

    ArrayStore(const ArrayStore&) = delete;
    ArrayStore& operator=(const ArrayStore&) = delete;

    // --- elements -----------------------------------------------------------
    // A copy of the element an index names into *destination (an out
    // value), or its replacement by a copy of *source (a by-reference value
    // is followed: the store keeps values of its own). Outside the array:
    // DISP_E_BADINDEX; a null pointer: E_POINTER (E_INVALIDARG for a
    // reference to nothing), and nothing changes.
    HRESULT Get(const ElementIndex& index, VARIANT* destination);
    HRESULT Put(const ElementIndex& index, VARIANT* source);
    // The visible elements, 0 without an array or with an empty dimension.
    size_t Elements() const { return Extents().dims ? storage_.Layout().Elements() : 0; }
    // A copy of the element at a storage position into *copy (an out value,
    // written only on success), as VariantCopy makes it; DISP_E_BADINDEX
    // past the end. An element that is an array is locked while the platform
    // copies it: code the copy runs (an AddRef of an object in it) may
    // replace or clear the element, and the copy then destroys the array
    // when done (storage::Loans) instead of the release.
    HRESULT CopyAt(size_t position, VARIANT* copy) {
        if (!copy) return E_POINTER;
        if (position >= Elements()) return DISP_E_BADINDEX;
        const VARIANT& element = storage_.Elements()[position];
        if (!storage::OwnsNothing(element)) return CopyOwning(element, copy);
        *copy = element;
        return S_OK;
    }
    // Installs storage whose visible elements are all set in place of the
    // store's own, then releases the elements it had: code a release runs
    // finds the new array, in the same store.
    void Replace(storage::Storage& made);

    // --- shape --------------------------------------------------------------
    const shape::Extents& Extents() const { return storage_.Layout().extents; }
    UINT DimensionCount() const { return Extents().dims; }
    // 0 / -1 for a dimension that does not exist or a store without array.
    LONG LowerBoundOf(SHORT dimension) const;
    LONG UpperBoundOf(SHORT dimension) const;
    // Changes whenever the shape or the buffer does.
    ULONG Version() const { return version_; }

    // --- the five reshapes, and Clear ---------------------------------------
    HRESULT ReDim(const shape::Extents& to);
    HRESULT InsertIndex(LONG dimension, LONG index);
    // With autoReDim, deleting a dimension's last index removes the
    // dimension; without, the array (the store then has no dimension until
    // the next ReDim or InsertDim).
    HRESULT DeleteIndex(LONG dimension, LONG index, bool autoReDim);
    HRESULT InsertDimension(LONG position, LONG lowerBound, LONG upperBound);
    HRESULT DeleteDimension(LONG dimension);
    // Empties every element; E_FAIL without an array.
    HRESULT Clear();

    // --- reordering (reorder_store.cpp; the algorithms in reorder.h) --------
    // Dimensions are numbered from 1; one the array does not have, or no
    // array: DISP_E_BADINDEX. Each refusal or failure leaves the array as
    // it was.
    // Sort: one or two dimensions; request.d the entry sorted.
    HRESULT SortIndices(const reorder::SortRequest& request);
    // Find and Search along `dimension` through index `other` of the other
    // dimension (unread for one dimension): one or two dimensions.
    HRESULT FindAlong(LONG dimension, LONG other, const VARIANT& value,
                      order::Comparison comparison, bool* found, LONG* index) const;
    HRESULT SearchAlong(LONG dimension, LONG other, const VARIANT& value,
                        order::Comparison comparison, LONG* index) const;
    HRESULT ReverseIndices(LONG dimension);
    HRESULT TransposeDimensions(LONG first, LONG second);
    // A new array of copies (the store's own copies: code they run may
    // change the store, and the slice then fails with E_FAIL).
    HRESULT SliceOut(LONG dimension, LONG first, LONG last, SAFEARRAY** out);
    // `count` Inserts or Deletes at one index, in one reshape.
    HRESULT InsertIndices(LONG dimension, LONG index, LONG count);
    HRESULT DeleteIndices(LONG dimension, LONG index, LONG count, bool autoReDim);

    // --- for inspection -----------------------------------------------------
    // The descriptor of the visible elements over the store's buffer (null
    // without array), for the platform's own readers; the store's own.
    SAFEARRAY* Descriptor() const { return storage_.Descriptor(); }
    const shape::Layout& Layout() const { return storage_.Layout(); }
    // How many elements own something (a string, an object, an array), as
    // the store counts them.
    size_t Owners() const { return storage_.Owners(); }

private:
    ArrayStore();
    ~ArrayStore() = default;

    bool HasArray() const { return storage_.Descriptor() != nullptr; }
    // The element an index vector names, or null outside the array.
    VARIANT* ElementAt(const LONG* index) const {
        size_t offset = 0;
        if (!HasArray() || !storage_.Layout().OffsetOf(index, &offset)) return nullptr;
        return storage_.Elements() + offset;
    }
    // A copy of one of the store's elements (see CopyAt).
    HRESULT CopyElement(const VARIANT& element, VARIANT* copy);
    // The same, made aside for CopyAt: *copy is written only on success.
    HRESULT CopyOwning(const VARIANT& element, VARIANT* copy);
    // Makes `next` the store's storage and answers the storage it replaces,
    // whose values it still owns.
    storage::Storage Exchange(storage::Storage& next);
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
        bool moves = false;    // some run changes place
        bool backward = false; // every run that moves, moves up
        bool grows = false;    // only new slabs at the end: nothing moves,
                               // `to` is not made
    };
    bool FitsInPlace(const reshape::Plan& plan, InPlace* out) const;
    // How many of the elements a plan drops own something; none are read
    // when no element does.
    size_t DroppedOwners(const reshape::Plan& plan) const;
    HRESULT ApplyInPlace(const reshape::Plan& plan, const InPlace& in);
    HRESULT ApplyToNewBuffer(const reshape::Plan& plan);

    // The view of the visible elements the reorders work on.
    reorder::View ViewOf() const;
    // Slice's copy of one element (reorder::ElementCopier; context: a
    // SliceWatch): the store's own copy, which fails once code it ran has
    // changed the store.
    struct SliceWatch;
    static HRESULT SliceCopy(void* context, const VARIANT& element, VARIANT* into);

    storage::Storage storage_;   // no descriptor: no array
    ULONG version_ = 0;
    storage::Loans loans_;       // array elements being copied out
};
