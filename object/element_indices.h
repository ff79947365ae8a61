// Indices and bounds as callers pass them, converted once into what the
// store takes: an ElementIndex for an element access, an Extents for ReDim.
// The one place where a VARIANT becomes an index.
//
// An index is read for each dimension the array has, the count read again
// after each conversion (which may run the caller's code, an object's
// default property, and reshape the store); surplus ones are not looked at.
// An omitted one counts as 0; one that does not convert is refused with the
// conversion's failure (the first such entry of a list), and nothing is
// read or written.
#pragma once

#include "engine/array_store.h"

namespace element_indices {

// Converts an index or bound argument to a 32-bit integer. An omitted
// argument, given directly or as a variable holding it, answers
// DISP_E_PARAMNOTFOUND and leaves *out unwritten.
HRESULT IndexFromVariant(const VARIANT& value, LONG* out);

// Value's indices for the store's dimensions: the first already a 32-bit
// integer, the other nine (index2 first) the caller's own VARIANTs, read
// where the caller laid them. Integers and omitted ones, the common case,
// are taken inline (FromValue); a call with any other kind goes on out of
// line.
HRESULT ConvertValue(const ArrayStore& store, ElementIndex* index, LONG first,
                     const VARIANT& index2, const VARIANT& index3, const VARIANT& index4,
                     const VARIANT& index5, const VARIANT& index6, const VARIANT& index7,
                     const VARIANT& index8, const VARIANT& index9, const VARIANT& index10);

namespace inline_path {
inline bool Plain(const VARIANT& v, LONG* out) {
    if (V_VT(&v) == VT_I4) {
        *out = V_I4(&v);
        return true;
    }
    *out = 0;
    return V_VT(&v) == VT_ERROR && V_ERROR(&v) == DISP_E_PARAMNOTFOUND;
}
}  // namespace inline_path

template <class... Rest>
HRESULT FromValue(const ArrayStore& store, ElementIndex* index, LONG first, const Rest&... rest) {
    static_assert(sizeof...(Rest) == MaxDimensions - 1, "Value's nine optional indices");
    index->at[0] = first;
    const UINT dims = store.DimensionCount();
    UINT k = 1;
    bool plain = true;
    ((plain = plain && (k >= dims || inline_path::Plain(rest, &index->at[k])), ++k), ...);
    if (plain) return S_OK;
    return ConvertValue(store, index, first, rest...);
}

// An index list (Get, Set): a one-dimensional list of VARIANTs (else
// E_INVALIDARG), entry k for dimension k + 1; more than ten entries name
// dimensions no array has and are refused (DISP_E_BADPARAMCOUNT), not cut.
HRESULT FromList(const ArrayStore* store, SAFEARRAY* list, ElementIndex* index);

// Bound pairs as ReDim takes them: a list of VARIANTs, lower and upper
// bound for each dimension; an omitted bound counts as 1. Refused: an odd
// count or not a list (E_INVALIDARG), more than ten pairs (DISP_E_BADINDEX),
// none or a shape no array can hold (E_FAIL), a bound that does not convert
// (its failure, whatever the pairs before it describe).
HRESULT ExtentsFromBoundPairs(SAFEARRAY* boundPairs, shape::Extents* out);

}  // namespace element_indices
