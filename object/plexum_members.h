// The members of IPlexum that work on the array: the Plexum object's own
// state (its store and its AutoReDim setting) and one function per member,
// with the signatures of the interface. The COM object forwards its vtable
// members here; tests on every build call them directly.
#pragma once

#include "engine/array_store.h"
#include "object/element_indices.h"

class PlexumMembers {
public:
    PlexumMembers() = default;
    ~PlexumMembers();
    PlexumMembers(const PlexumMembers&) = delete;
    PlexumMembers& operator=(const PlexumMembers&) = delete;

    HRESULT get_Count(SHORT nDim, LONG* pCount);
    HRESULT get_LowerBound(SHORT nDim, LONG* pLower);
    HRESULT get_UpperBound(SHORT nDim, LONG* pUpper);
    // Value, the caller's nine optional indices read where they lie (the
    // COM object passes its arguments on by reference), and with the
    // interface's own signatures (the tests and the native benchmark).
    template <class... Rest>
    HRESULT GetValue(VARIANT* pVar, LONG Index1, const Rest&... rest) {
        if (!pVar) return E_POINTER;
        if (!store) return DISP_E_BADINDEX;
        ElementIndex index;
        const HRESULT hr = element_indices::FromValue(*store, &index, Index1, rest...);
        return FAILED(hr) ? hr : store->Get(index, pVar);
    }
    template <class... Rest>
    HRESULT PutValue(VARIANT* newValue, LONG Index1, const Rest&... rest) {
        if (!store) return DISP_E_BADINDEX;
        ElementIndex index;
        const HRESULT hr = element_indices::FromValue(*store, &index, Index1, rest...);
        // The store copies the value; the caller keeps its own.
        return FAILED(hr) ? hr : store->Put(index, newValue);
    }
    HRESULT get_Value(LONG Index1, VARIANT index2, VARIANT index3, VARIANT index4, VARIANT index5,
                      VARIANT index6, VARIANT index7, VARIANT index8, VARIANT index9,
                      VARIANT index10, VARIANT* pVar);
    HRESULT put_Value(LONG Index1, VARIANT index2, VARIANT index3, VARIANT index4, VARIANT index5,
                      VARIANT index6, VARIANT index7, VARIANT index8, VARIANT index9,
                      VARIANT index10, VARIANT newValue);
    void AboutBox();
    void Clear();
    HRESULT Set(VARIANT var, SAFEARRAY** ppIndices);
    HRESULT Get(VARIANT* pVar, SAFEARRAY** ppIndices);
    HRESULT ReDim(SAFEARRAY** ppIndices);
    HRESULT Insert(SHORT nDim, LONG index);
    HRESULT Delete(SHORT nDim, LONG index);
    HRESULT InsertDim(SHORT nDim, LONG LowerBound, LONG UpperBound);
    HRESULT DeleteDim(SHORT nDim);
    HRESULT get_AutoReDim(VARIANT_BOOL* bVal);
    HRESULT put_AutoReDim(VARIANT_BOOL newValue);

    // The whole array in one call (whole_array_members.cpp).
    HRESULT get_ToArray(VARIANT* pArray);
    HRESULT FromArray(VARIANT source);

    // Sorting, finding and reordering (reorder_members.cpp), the members of
    // IPlexumArrays2. Optional arguments arrive as the interface passes
    // them: omitted as VT_ERROR/DISP_E_PARAMNOTFOUND (or Empty, JScript's
    // undefined), a script variable by reference.
    HRESULT Sort(VARIANT nDim, VARIANT keys, VARIANT descending, VARIANT compare);
    HRESULT Find(VARIANT value, VARIANT nDim, VARIANT key, VARIANT compare, VARIANT* pIndex);
    HRESULT Search(VARIANT value, VARIANT nDim, VARIANT key, VARIANT compare, LONG* pIndex);
    HRESULT Reverse(VARIANT nDim);
    HRESULT Transpose(VARIANT dim1, VARIANT dim2);
    HRESULT Slice(SHORT nDim, LONG first, LONG last, VARIANT* pArray);
    HRESULT InsertRange(SHORT nDim, LONG index, LONG count);
    HRESULT DeleteRange(SHORT nDim, LONG index, LONG count);

    // Destroys the store, then releases its elements; a release may call back
    // and find no array. Answers whether there was a store. The object calls
    // this from its final Release, while its count still holds it, until
    // nothing is left (a release may have made a new store) or a release
    // took a reference (the object then lives on with what it has).
    bool ReleaseStore();

    // The array's dimension count, 0 without one: the part of the shape
    // that the interface's counts cannot tell (a missing dimension and an
    // empty one both count 0 elements).
    UINT DimensionCount() const { return store ? store->DimensionCount() : 0; }
    // For the element enumerator, which walks storage positions: the count
    // of elements (0 without a store) and a copy of the one at a position.
    size_t ElementCount() const { return store ? store->Elements() : 0; }
    HRESULT CopyAt(size_t position, VARIANT* out) {
        return store ? store->CopyAt(position, out) : DISP_E_BADINDEX;
    }
    // The store, to look at (null until the first successful ReDim).
    const ArrayStore* Store() const { return store; }

private:
    // Find's and Search's dimension, key along the other one and comparison,
    // read before the array; no array (then or after the key's conversion):
    // DISP_E_BADINDEX.
    struct LineCall {
        LONG dimension = 1;
        LONG other = 0;
        order::Comparison comparison = order::Comparison::Binary;
    };
    HRESULT LineArguments(const VARIANT& nDim, const VARIANT& key, const VARIANT& compare,
                          LineCall* line);
    ArrayStore* store = nullptr;   // owned; null until the first successful ReDim
    VARIANT_BOOL autoReDim = 1;    // 1, not VARIANT_TRUE
};
