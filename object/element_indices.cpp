#include "object/element_indices.h"

#include "platform/result.h"

namespace element_indices {

namespace {

// Index lists and bound pairs are lists of VARIANTs; reading an entry of any
// other element type into a VARIANT would misread its bytes.
HRESULT CheckList(SAFEARRAY* list, LONG* lower, LONGLONG* entries) {
    if (!list || SafeArrayGetDim(list) != 1) return E_INVALIDARG;
    VARTYPE vt = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(list, &vt)) || vt != VT_VARIANT) return E_INVALIDARG;
    LONG upper = 0;
    RETURN_IF_FAILED(SafeArrayGetLBound(list, 1, lower));
    RETURN_IF_FAILED(SafeArrayGetUBound(list, 1, &upper));
    *entries = static_cast<LONGLONG>(upper) - *lower + 1;
    if (*entries < 0) *entries = 0;
    return S_OK;
}

// Reads entry `position` of a list and converts it.
HRESULT ReadEntry(SAFEARRAY* list, LONG position, LONG* out) {
    VARIANT entry;
    VariantInit(&entry);
    HRESULT hr = SafeArrayGetElement(list, &position, &entry);
    if (SUCCEEDED(hr)) hr = IndexFromVariant(entry, out);
    VariantClear(&entry);
    return hr;
}

// The dimensions an access reads indices for, read again after each
// conversion.
UINT DimsOf(const ArrayStore* store) {
    const UINT dims = store ? store->DimensionCount() : 0;
    return dims < MaxDimensions ? dims : MaxDimensions;
}

// One index of an access: an omitted one leaves *at 0, one that does not
// convert answers the conversion's failure.
HRESULT ConvertIndex(const VARIANT& given, LONG* at) {
    *at = 0;
    const HRESULT hr = IndexFromVariant(given, at);
    return hr == DISP_E_PARAMNOTFOUND ? S_OK : hr;
}

// Indices are nearly always integers, given directly or as a script variable
// (one reference to a variant). Those need no working copy and no
// conversion; the answer is the one the full path gives.
bool DirectIndex(const VARIANT& value, LONG* out) {
    const VARIANT* v = &value;
    if (V_VT(v) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(v)) v = V_VARIANTREF(v);
    switch (V_VT(v)) {
        case VT_I4: *out = V_I4(v); return true;
        case VT_I2: *out = V_I2(v); return true;
        case VT_UI1: *out = V_UI1(v); return true;
        default: return false;
    }
}

}  // namespace

HRESULT IndexFromVariant(const VARIANT& value, LONG* out) {
    // A caller forwarding its own omitted argument passes it as a variable.
    const VARIANT* v = &value;
    if (V_VT(v) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(v)) v = V_VARIANTREF(v);
    if (V_VT(v) == VT_ERROR && V_ERROR(v) == DISP_E_PARAMNOTFOUND) return DISP_E_PARAMNOTFOUND;
    if (DirectIndex(value, out)) return S_OK;
    // A by-reference value whose pointer is null names no variable.
    if ((V_VT(&value) & VT_BYREF) && !V_BYREF(&value)) return E_INVALIDARG;
    VARIANT work;
    VariantInit(&work);
    HRESULT hr = VariantCopyInd(&work, const_cast<VARIANT*>(&value));
    if (SUCCEEDED(hr)) hr = VariantChangeType(&work, &work, 0, VT_I4);
    if (SUCCEEDED(hr)) *out = V_I4(&work);
    VariantClear(&work);
    return SUCCEEDED(hr) ? S_OK : hr;
}

HRESULT ConvertValue(const ArrayStore& store, ElementIndex* index, LONG first,
                     const VARIANT& index2, const VARIANT& index3, const VARIANT& index4,
                     const VARIANT& index5, const VARIANT& index6, const VARIANT& index7,
                     const VARIANT& index8, const VARIANT& index9, const VARIANT& index10) {
    const VARIANT* const rest[MaxDimensions - 1] = {&index2, &index3, &index4, &index5, &index6,
                                                    &index7, &index8, &index9, &index10};
    index->at[0] = first;
    for (UINT k = 1; k < DimsOf(&store); ++k) {
        const VARIANT& v = *rest[k - 1];
        if (V_VT(&v) == VT_I4) {
            index->at[k] = V_I4(&v);
            continue;
        }
        RETURN_IF_FAILED(ConvertIndex(v, &index->at[k]));
    }
    return S_OK;
}

HRESULT FromList(const ArrayStore* store, SAFEARRAY* list, ElementIndex* index) {
    // The common case, decided from the descriptor alone: a list of VARIANTs
    // as a late-bound call makes it, with an integer for each dimension.
    if (list && list->cDims == 1 && (list->fFeatures & FADF_VARIANT) &&
        list->cbElements == sizeof(VARIANT) && list->rgsabound[0].cElements <= MaxDimensions &&
        list->pvData) {
        const VARIANT* entry = static_cast<const VARIANT*>(list->pvData);
        const UINT given = list->rgsabound[0].cElements;
        const UINT used = given < DimsOf(store) ? given : DimsOf(store);
        UINT k = 0;
        for (; k < used && V_VT(&entry[k]) == VT_I4; ++k) index->at[k] = V_I4(&entry[k]);
        if (k == used) {
            for (; k < MaxDimensions; ++k) index->at[k] = 0;
            return S_OK;
        }
    }
    *index = ElementIndex{};
    LONG first = 0;
    LONGLONG entries = 0;
    RETURN_IF_FAILED(CheckList(list, &first, &entries));
    if (entries > MaxDimensions) return DISP_E_BADPARAMCOUNT;
    const LONG given = static_cast<LONG>(entries);
    // Integer entries are read straight from the list; any other goes
    // through the platform's copy and conversion, in order, after the
    // list's storage is let go (a conversion may run the caller's code).
    bool direct[MaxDimensions] = {};
    void* data = nullptr;
    if (given > 0 && SUCCEEDED(SafeArrayAccessData(list, &data)) && data) {
        const VARIANT* entry = static_cast<const VARIANT*>(data);
        for (LONG k = 0; k < given; ++k) {
            direct[k] = V_VT(&entry[k]) == VT_I4;
            if (direct[k]) index->at[k] = V_I4(&entry[k]);
        }
        SafeArrayUnaccessData(list);
    }
    for (LONG k = 0; k < given && static_cast<UINT>(k) < DimsOf(store); ++k) {
        if (direct[k]) continue;
        VARIANT entry;
        VariantInit(&entry);
        LONG position = first + k;
        HRESULT hr = SafeArrayGetElement(list, &position, &entry);
        if (SUCCEEDED(hr)) hr = ConvertIndex(entry, &index->at[k]);
        VariantClear(&entry);
        RETURN_IF_FAILED(hr);
    }
    return S_OK;
}

HRESULT ExtentsFromBoundPairs(SAFEARRAY* boundPairs, shape::Extents* out) {
    LONG first = 0;
    LONGLONG entries = 0;
    RETURN_IF_FAILED(CheckList(boundPairs, &first, &entries));
    if (entries % 2 != 0) return E_INVALIDARG;
    const LONGLONG pairs = entries / 2;
    if (pairs > MaxDimensions) return DISP_E_BADINDEX;

    // Every bound is read before any pair is judged, so a bound that does not
    // convert is reported whatever the pairs before it describe.
    LONG bounds[2 * MaxDimensions];
    for (LONG k = 0; k < 2 * pairs; ++k) {
        bounds[k] = 1;  // an omitted bound counts as 1
        const HRESULT hr = ReadEntry(boundPairs, first + k, &bounds[k]);
        if (FAILED(hr) && hr != DISP_E_PARAMNOTFOUND) return hr;
    }
    if (pairs == 0) return E_FAIL;

    // Counted in 64 bits: a 32-bit count could wrap to a small or empty
    // dimension where the caller asked for one no array can hold. The shape
    // rules are those of every reshape.
    shape::Extents extents;
    extents.dims = static_cast<UINT>(pairs);
    for (UINT k = 0; k < extents.dims; ++k) {
        const LONGLONG count = static_cast<LONGLONG>(bounds[2 * k + 1]) - bounds[2 * k] + 1;
        if (!shape::SetBound(extents, k, bounds[2 * k], count)) return E_FAIL;
    }
    if (!shape::Fits(extents)) return E_FAIL;
    *out = extents;
    return S_OK;
}

}  // namespace element_indices
