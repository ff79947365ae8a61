// Element access of safe arrays in tests, on the services every build has
// (the bounds and the data pointer): an element's address by its indices,
// and a copy of a value into an element of a VT_VARIANT array. The native
// layer offers only what the server uses, which is not these.
#pragma once

#include <cstddef>

#include "platform/automation.h"

namespace testing_support {

// The address of the element at `indices` (one per dimension, dimension 1
// first and varying fastest), or null outside the bounds. The storage of a
// safe array does not move while the array lives.
inline void* ElementAddress(SAFEARRAY* sa, const LONG* indices) {
    if (!sa || !indices || !sa->pvData) return nullptr;
    size_t offset = 0, stride = 1;
    for (UINT d = 1; d <= SafeArrayGetDim(sa); ++d) {
        LONG lower = 0, upper = 0;
        if (FAILED(SafeArrayGetLBound(sa, d, &lower)) || FAILED(SafeArrayGetUBound(sa, d, &upper)))
            return nullptr;
        const LONG at = indices[d - 1];
        if (at < lower || at > upper) return nullptr;
        offset += stride * static_cast<size_t>(static_cast<LONGLONG>(at) - lower);
        stride *= static_cast<size_t>(static_cast<LONGLONG>(upper) - lower + 1);
    }
    return static_cast<unsigned char*>(sa->pvData) + offset * SafeArrayGetElemsize(sa);
}

// A copy of `value`, as VariantCopy makes it, in the VT_VARIANT element at
// `indices` (whose old value is released); DISP_E_BADINDEX outside.
inline HRESULT PutVariant(SAFEARRAY* sa, const LONG* indices, const VARIANT* value) {
    void* at = ElementAddress(sa, indices);
    if (!at) return DISP_E_BADINDEX;
    return VariantCopy(static_cast<VARIANT*>(at), const_cast<VARIANT*>(value));
}

}  // namespace testing_support
