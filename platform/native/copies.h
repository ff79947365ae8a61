// The copies the native services make for one another: a string with its
// byte length and a whole array with its elements, which VariantCopy and the
// element copies of safe arrays need. Not services of their own: the layer
// offers only what the server uses.
#pragma once

#include "oleauto_native.h"

namespace platform_native {

// A new string with the bytes of `s` (a null string gives an empty one), or
// null when there is no memory.
BSTR DuplicateString(BSTR s);

// A new array with the shape and features of `psa` (null for null) and a
// copy of every element, as VariantCopy copies them; E_OUTOFMEMORY, or an
// element's failure, with nothing made.
HRESULT CopyArray(SAFEARRAY* psa, SAFEARRAY** ppsaOut);

}  // namespace platform_native
