/*
 * Replaces by-value objects and arrays in a call's argument list with references to the caller's
 * own variants, leaving the list alone when it holds none, so the caller's list must outlive the
 * forwarded one.
 */
#include "object/object_arguments.h"

#include <cstring>

namespace {

// An object, or an array (whose copy holds copies of its elements).
bool ObjectByValue(const VARIANT& v) {
    if (V_VT(&v) & VT_BYREF) return false;
    return V_VT(&v) == VT_UNKNOWN || V_VT(&v) == VT_DISPATCH || (V_VT(&v) & VT_ARRAY);
}

}  // namespace

bool ForwardObjectsByReference(const DISPPARAMS& params, VARIANT (&arguments)[MaxForwardedArguments],
                               DISPPARAMS* forwarded) noexcept {
    if (!params.rgvarg || params.cArgs == 0 || params.cArgs > MaxForwardedArguments) return false;
    bool any = false;
    for (UINT k = 0; k < params.cArgs && !any; ++k) any = ObjectByValue(params.rgvarg[k]);
    if (!any) return false;
    // A bitwise copy takes no references, so these variants must not be cleared; VariantInit below
    // likewise drops the copied bits without releasing anything.
    std::memcpy(static_cast<void*>(arguments), params.rgvarg, params.cArgs * sizeof(VARIANT));
    for (UINT k = 0; k < params.cArgs; ++k) {
        if (!ObjectByValue(params.rgvarg[k])) continue;
        VariantInit(&arguments[k]);
        V_VT(&arguments[k]) = VT_BYREF | VT_VARIANT;
        V_VARIANTREF(&arguments[k]) = &params.rgvarg[k];
    }
    *forwarded = params;
    forwarded->rgvarg = arguments;
    return true;
}
