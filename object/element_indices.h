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

// Value's indices as the interface delivers them: the first already a
// 32-bit integer, the other nine (index2 first) the caller's own VARIANTs,
// by address, so that no layer copies them again.
struct ValueArguments {
    LONG first;
    const VARIANT* rest[MaxDimensions - 1];
};

namespace element_indices {

// Converts an index or bound argument to a 32-bit integer. An omitted
// argument, given directly or as a variable holding it, answers
// DISP_E_PARAMNOTFOUND and leaves *out unwritten.
HRESULT IndexFromVariant(const VARIANT& value, LONG* out);

// Value's indices for the store's dimensions. Integers and omitted ones,
// the common case, are taken where they lie; the first of any other kind
// goes on out of line.
HRESULT ConvertRest(const ArrayStore& store, const ValueArguments& given, UINT from,
                    ElementIndex* index);
inline HRESULT FromValue(const ArrayStore& store, const ValueArguments& given, ElementIndex* index) {
    index->at[0] = given.first;
    const UINT dims = store.DimensionCount();
    for (UINT k = 1; k < dims; ++k) {
        const VARIANT& v = *given.rest[k - 1];
        if (V_VT(&v) == VT_I4) {
            index->at[k] = V_I4(&v);
        } else if (V_VT(&v) == VT_ERROR && V_ERROR(&v) == DISP_E_PARAMNOTFOUND) {
            index->at[k] = 0;
        } else {
            return ConvertRest(store, given, k, index);
        }
    }
    return S_OK;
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
