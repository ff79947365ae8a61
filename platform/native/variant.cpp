// Variant lifetime and copying: clear releases what a variant owns, copy
// duplicates it, and a by-reference value is only ever borrowed.
#include <cstring>

#include "copies.h"
#include "oleauto_native.h"
#include "vartype.h"

using platform_native::ScalarSize;
using platform_native::ValidateVartype;

namespace {

// Releases the value a (validated) variant owns and leaves it VT_EMPTY.
HRESULT ReleaseValue(VARIANTARG* v) {
    const VARTYPE vt = v->vt;
    if (!(vt & VT_BYREF)) {
        if (vt & VT_ARRAY) {
            const HRESULT hr = SafeArrayDestroy(v->parray);
            if (FAILED(hr)) return hr;  // a locked array stays owned by the variant
        } else if (vt == VT_BSTR) {
            SysFreeString(v->bstrVal);
        } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
            if (v->punkVal) v->punkVal->Release();
        }
    }
    v->vt = VT_EMPTY;
    return S_OK;
}

// Duplicates a string with its byte length. As on the platform, a null string
// is copied as an empty one.
BSTR CopyBstr(BSTR s, HRESULT* hr) {
    *hr = S_OK;
    BSTR copy = platform_native::DuplicateString(s);
    if (!copy) *hr = E_OUTOFMEMORY;
    return copy;
}

// Copies the owned value of a plain (not by-reference) variant into `out`,
// which is raw storage. On failure `out` is left VT_EMPTY.
HRESULT CopyPlain(VARIANT* out, const VARIANT* src) {
    std::memcpy(static_cast<void*>(out), src, sizeof(VARIANT));
    HRESULT hr = S_OK;
    if (src->vt & VT_ARRAY) {
        out->parray = nullptr;
        hr = platform_native::CopyArray(src->parray, &out->parray);
    } else if (src->vt == VT_BSTR) {
        out->bstrVal = CopyBstr(src->bstrVal, &hr);
    } else if (src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) {
        if (out->punkVal) out->punkVal->AddRef();
    }
    if (FAILED(hr)) out->vt = VT_EMPTY;
    return hr;
}

// Copies the value a by-reference variant points at into `out` (raw storage)
// as a plain value of the referenced type. A null reference is read through,
// as the platform reads it (a fault at address 0), so that a caller who
// passes one is caught here as it would be there.
HRESULT CopyReferenced(VARIANT* out, const VARIANT* src) {
    const VARTYPE target = src->vt & static_cast<VARTYPE>(~VT_BYREF);
    if (target == VT_VARIANT) {
        const VARIANT* inner = src->pvarVal;
        const HRESULT valid = ValidateVartype(inner->vt);
        if (FAILED(valid)) return valid;
        // A variant reached by reference may itself refer to a value, which is
        // followed too; a chain of variant references is refused.
        if (inner->vt == (VT_VARIANT | VT_BYREF)) return E_INVALIDARG;
        if (inner->vt & VT_BYREF) return CopyReferenced(out, inner);
        return CopyPlain(out, inner);
    }
    VariantInit(out);
    HRESULT hr = S_OK;
    if (target & VT_ARRAY) {
        SAFEARRAY* copy = nullptr;
        hr = platform_native::CopyArray(*src->pparray, &copy);
        if (SUCCEEDED(hr)) out->parray = copy;
    } else if (target == VT_BSTR) {
        out->bstrVal = CopyBstr(*src->pbstrVal, &hr);
    } else if (target == VT_UNKNOWN || target == VT_DISPATCH) {
        out->punkVal = *src->ppunkVal;
        if (out->punkVal) out->punkVal->AddRef();
    } else if (target == VT_DECIMAL) {
        out->decVal = *src->pdecVal;
    } else if (const size_t size = ScalarSize(target)) {
        std::memcpy(&out->llVal, src->byref, size);
    } else {
        hr = DISP_E_BADVARTYPE;
    }
    if (SUCCEEDED(hr)) out->vt = target;
    return hr;
}

}  // namespace

void VariantInit(VARIANTARG* pvarg) {
    if (pvarg) pvarg->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG* pvarg) {
    if (!pvarg) return E_INVALIDARG;
    const HRESULT hr = ValidateVartype(pvarg->vt);
    if (FAILED(hr)) return hr;
    return ReleaseValue(pvarg);
}

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
    if (!pvargDest || !pvargSrc) return E_INVALIDARG;
    if (pvargDest == pvargSrc) return S_OK;
    HRESULT hr = ValidateVartype(pvargSrc->vt);
    if (FAILED(hr)) return hr;
    hr = VariantClear(pvargDest);
    if (FAILED(hr)) return hr;
    // A by-reference value is copied as the reference itself.
    if (pvargSrc->vt & VT_BYREF) {
        std::memcpy(static_cast<void*>(pvargDest), pvargSrc, sizeof(VARIANT));
        return S_OK;
    }
    return CopyPlain(pvargDest, pvargSrc);
}

HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
    if (!pvarDest || !pvargSrc) return E_INVALIDARG;
    if (!(pvargSrc->vt & VT_BYREF)) return VariantCopy(pvarDest, pvargSrc);
    HRESULT hr = ValidateVartype(pvargSrc->vt);
    if (FAILED(hr)) return hr;
    // Build the copy aside: the source may be the destination, and the
    // destination keeps its value when the copy fails.
    VARIANT copy;
    VariantInit(&copy);
    hr = CopyReferenced(&copy, pvargSrc);
    if (FAILED(hr)) return hr;
    if (pvarDest != pvargSrc) {
        hr = VariantClear(pvarDest);
        if (FAILED(hr)) {
            VariantClear(&copy);
            return hr;
        }
    }
    std::memcpy(static_cast<void*>(pvarDest), &copy, sizeof(VARIANT));
    return S_OK;
}
