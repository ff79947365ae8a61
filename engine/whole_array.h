// Whole arrays in one call: a store's elements copied out into a new safe
// array of VARIANTs, and a safe array's shape and elements copied into new
// storage for a store. Both build their result completely before anyone sees it, so a
// failure leaves nothing behind and changes nothing.
#pragma once

#include "engine/array_store.h"

namespace whole_array {

// A new VT_VARIANT safe array with the store's dimensions and bounds, each
// element a copy of the store's. A store without array: DISP_E_BADINDEX, as
// every member that needs one. *out is written only on success.
HRESULT CopyOut(ArrayStore& store, SAFEARRAY** out);

// The safe array a VARIANT holds, by value or by reference (a script passes
// its array variables by reference). Not an array: DISP_E_TYPEMISMATCH; a
// null array: E_INVALIDARG. The array is the caller's: no reference taken.
HRESULT ArrayOf(const VARIANT& source, SAFEARRAY** array);

// New storage of the source's shape, each element a copy of the source's as
// a VARIANT. Refused: no dimension (E_INVALIDARG), more than ten
// (DISP_E_BADINDEX), an element type no VARIANT holds by value or that does
// not match the element size (DISP_E_BADVARTYPE), a shape no store can hold
// (an upper bound past 2147483647, too many elements: E_FAIL), a VARIANT
// element that is a null reference of any type (E_INVALIDARG, the copies
// made so far given back); out of memory: E_OUTOFMEMORY. *made is written
// only on success, and is the caller's to install (ArrayStore::Replace,
// Adopt); storage no store took gives its elements back when it goes.
HRESULT CopyIn(SAFEARRAY* source, storage::Storage* made);

}  // namespace whole_array
