// Which variant types this platform layer knows, shared by the variant and
// conversion services so that both refuse the same types.
#pragma once

#include "oleauto_native.h"

namespace platform_native {

// S_OK for a type a variant may carry, DISP_E_BADVARTYPE otherwise. Only the
// array and by-reference flags may accompany a base type; VT_EMPTY and VT_NULL
// exist only as plain values. Records and class identifiers are not provided.
inline HRESULT ValidateVartype(VARTYPE vt) {
    const VARTYPE flags = vt & static_cast<VARTYPE>(~VT_TYPEMASK);
    const VARTYPE base = vt & VT_TYPEMASK;
    if (flags & static_cast<VARTYPE>(~(VT_ARRAY | VT_BYREF))) return DISP_E_BADVARTYPE;
    const bool known = base <= VT_DECIMAL || (base >= VT_I1 && base <= VT_UINT);
    if (!known) return DISP_E_BADVARTYPE;
    if (flags && base <= VT_NULL) return DISP_E_BADVARTYPE;
    return S_OK;
}

// Size of a plain value of a scalar type, or 0 for a type that is not one.
inline size_t ScalarSize(VARTYPE base) {
    switch (base) {
        case VT_I1:
        case VT_UI1:
            return 1;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            return 2;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_ERROR:
            return 4;
        case VT_I8:
        case VT_UI8:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
            return 8;
        default:
            return 0;
    }
}

}  // namespace platform_native
