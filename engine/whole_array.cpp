#include "engine/whole_array.h"

#include <cstring>

#include "platform/raii.h"
#include "platform/result.h"

namespace whole_array {

namespace {

// The size of one element of a safe array of `vt` that a VARIANT can hold
// by value; 0 for any other type.
ULONG ElementSize(VARTYPE vt) {
    switch (vt) {
        case VT_I1: case VT_UI1: return 1;
        case VT_I2: case VT_UI2: case VT_BOOL: return 2;
        case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
        case VT_I8: case VT_UI8: case VT_R8: case VT_CY: case VT_DATE: return 8;
        case VT_BSTR: return sizeof(BSTR);
        case VT_UNKNOWN: return sizeof(IUnknown*);
        case VT_DISPATCH: return sizeof(IDispatch*);
        case VT_DECIMAL: return sizeof(DECIMAL);
        case VT_VARIANT: return sizeof(VARIANT);
        default: return 0;
    }
}

// The element type of a safe array: the one it records, else the one its
// features tell (an array made by hand may record none).
HRESULT ElementTypeOf(SAFEARRAY* array, VARTYPE* vt) {
    if (array->fFeatures & FADF_RECORD) return DISP_E_BADVARTYPE;
    if (SUCCEEDED(SafeArrayGetVartype(array, vt))) return S_OK;
    if (array->fFeatures & FADF_VARIANT) *vt = VT_VARIANT;
    else if (array->fFeatures & FADF_BSTR) *vt = VT_BSTR;
    else if (array->fFeatures & FADF_DISPATCH) *vt = VT_DISPATCH;
    else if (array->fFeatures & FADF_UNKNOWN) *vt = VT_UNKNOWN;
    else return DISP_E_BADVARTYPE;
    return S_OK;
}

// The extents a safe array describes, dimension 1 first.
HRESULT ExtentsOf(SAFEARRAY* array, shape::Extents* out) {
    const UINT dims = SafeArrayGetDim(array);
    if (dims == 0) return E_INVALIDARG;
    if (dims > static_cast<UINT>(MaxDimensions)) return DISP_E_BADINDEX;
    shape::Extents extents;
    extents.dims = dims;
    for (UINT d = 0; d < dims; ++d) {
        // The descriptor keeps the last dimension first.
        const SAFEARRAYBOUND& bound = array->rgsabound[dims - 1 - d];
        if (!shape::SetBound(extents, d, bound.lLbound, bound.cElements)) return E_FAIL;
    }
    if (!shape::Fits(extents)) return E_FAIL;
    *out = extents;
    return S_OK;
}

// A by-reference value whose pointer is null names no variable, nor does a
// variant reference to one: a copy would read through it.
bool NullReference(const VARIANT& v) {
    if (!(V_VT(&v) & VT_BYREF)) return false;
    if (!V_BYREF(&v)) return true;
    const VARIANT* target = V_VARIANTREF(&v);
    return V_VT(&v) == (VT_BYREF | VT_VARIANT) && (V_VT(target) & VT_BYREF) && !V_BYREF(target);
}

// Copies `count` VARIANT elements into uninitialised slots, counting in
// *owners those whose copy owns something. A copy that fails, or an element
// that is a null reference (E_INVALIDARG), leaves the slots before it set
// and answers the failure with *copied telling how many are.
HRESULT CopyVariants(const VARIANT* from, VARIANT* to, size_t count, size_t* copied, size_t* owners) {
    for (size_t k = 0; k < count; ++k) {
        const VARIANT& element = from[k];
        VARIANT& slot = to[k];
        if (storage::OwnsNothing(element)) {
            std::memcpy(static_cast<void*>(&slot), &element, sizeof(VARIANT));
            continue;
        }
        VariantInit(&slot);
        // By-reference elements are followed: the store keeps values of its
        // own, as every write to it does.
        const HRESULT hr = NullReference(element)
                               ? E_INVALIDARG
                               : VariantCopyInd(&slot, const_cast<VARIANT*>(&element));
        if (FAILED(hr)) {
            *copied = k;
            return hr;
        }
        if (!storage::OwnsNothing(slot)) ++*owners;
    }
    *copied = count;
    return S_OK;
}

// Copies `count` values of a type that owns nothing, `size` bytes each, into
// uninitialised slots: the type word and the bits, no call per element. A
// DECIMAL fills the whole VARIANT, its reserved word being the type word.
template <ULONG size>
void CopyPlain(const unsigned char* from, VARTYPE vt, VARIANT* to, size_t count) {
    VARIANT blank;
    std::memset(static_cast<void*>(&blank), 0, sizeof blank);
    V_VT(&blank) = vt;
    for (size_t k = 0; k < count; ++k, from += size) {
        VARIANT& slot = to[k];
        std::memcpy(static_cast<void*>(&slot), &blank, sizeof blank);
        std::memcpy(static_cast<void*>(&V_UI1(&slot)), from, size);
    }
}

void CopyDecimals(const unsigned char* from, VARIANT* to, size_t count) {
    for (size_t k = 0; k < count; ++k, from += sizeof(DECIMAL)) {
        std::memcpy(static_cast<void*>(&to[k]), from, sizeof(DECIMAL));
        V_VT(&to[k]) = VT_DECIMAL;
    }
}

// Copies `count` source elements of type `vt` into uninitialised slots, the
// type decided once for the whole run, with *owners counting the copies
// that own something. A copy that fails leaves the slots before it set and
// answers its failure with *copied telling how many are.
HRESULT CopyElements(const unsigned char* from, VARTYPE vt, ULONG size, VARIANT* to,
                     size_t count, size_t* copied, size_t* owners) {
    *copied = count;
    switch (vt) {
        case VT_VARIANT:
            return CopyVariants(reinterpret_cast<const VARIANT*>(from), to, count, copied, owners);
        case VT_I1: case VT_UI1: CopyPlain<1>(from, vt, to, count); return S_OK;
        case VT_I2: case VT_UI2: case VT_BOOL: CopyPlain<2>(from, vt, to, count); return S_OK;
        case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR:
            CopyPlain<4>(from, vt, to, count);
            return S_OK;
        case VT_I8: case VT_UI8: case VT_R8: case VT_CY: case VT_DATE:
            CopyPlain<8>(from, vt, to, count);
            return S_OK;
        case VT_DECIMAL: CopyDecimals(from, to, count); return S_OK;
        default: break;
    }
    // A string or an object: the element seen as a reference of its own
    // type, copied as the platform copies such a reference into a value.
    for (size_t k = 0; k < count; ++k, from += size) {
        VARIANT reference;
        V_VT(&reference) = static_cast<VARTYPE>(VT_BYREF | vt);
        V_BYREF(&reference) = const_cast<unsigned char*>(from);
        VariantInit(&to[k]);
        const HRESULT hr = VariantCopyInd(&to[k], &reference);
        if (FAILED(hr)) {
            *copied = k;
            return hr;
        }
        ++*owners;
    }
    return S_OK;
}

}  // namespace

HRESULT CopyOut(ArrayStore& store, SAFEARRAY** out) {
    if (!out) return E_POINTER;
    if (!store.Descriptor()) return DISP_E_BADINDEX;
    const shape::Extents extents = store.Extents();
    SAFEARRAYBOUND bounds[MaxDimensions];
    for (UINT d = 0; d < extents.dims; ++d) {
        bounds[d].lLbound = extents.lower[d];
        bounds[d].cElements = extents.count[d];
    }
    platform::unique_safearray copy(SafeArrayCreate(VT_VARIANT, extents.dims, bounds));
    if (!copy) return E_OUTOFMEMORY;
    const size_t count = static_cast<size_t>(extents.Total());
    VARIANT* to = static_cast<VARIANT*>(copy.get()->pvData);
    const ULONG seen = store.Version();
    for (size_t k = 0; k < count; ++k) {
        RETURN_IF_FAILED(store.CopyAt(k, &to[k]));
        // A copy may run a caller's code (a record's copy); if that
        // reshaped the array, the copy so far describes no array at all.
        if (store.Version() != seen) return E_FAIL;
    }
    *out = copy.release();
    return S_OK;
}

HRESULT ArrayOf(const VARIANT& source, SAFEARRAY** array) {
    const VARIANT* v = &source;
    if (V_VT(v) == (VT_BYREF | VT_VARIANT)) {
        v = V_VARIANTREF(v);
        if (!v) return E_INVALIDARG;
    }
    if (!(V_VT(v) & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
    SAFEARRAY* found = nullptr;
    if (V_VT(v) & VT_BYREF) {
        if (!V_ARRAYREF(v)) return E_INVALIDARG;
        found = *V_ARRAYREF(v);
    } else {
        found = V_ARRAY(v);
    }
    if (!found) return E_INVALIDARG;
    *array = found;
    return S_OK;
}

HRESULT CopyIn(SAFEARRAY* source, storage::Storage* made) {
    if (!source || !made) return E_INVALIDARG;
    shape::Extents extents;
    RETURN_IF_FAILED(ExtentsOf(source, &extents));
    VARTYPE vt = VT_EMPTY;
    RETURN_IF_FAILED(ElementTypeOf(source, &vt));
    const ULONG size = ElementSize(vt);
    // An element size that is not the type's would read past the elements.
    if (size == 0 || SafeArrayGetElemsize(source) != size) return DISP_E_BADVARTYPE;
    if (extents.Total() != 0 && !source->pvData) return E_INVALIDARG;

    storage::Storage copy;
    RETURN_IF_FAILED(storage::Storage::Allocate(extents, 0, &copy));
    const size_t count = copy.Layout().Elements();
    // Locked while its elements are copied: a copy may run a caller's code,
    // which then cannot destroy or resize the array under the copy.
    HRESULT hr = SafeArrayLock(source);
    size_t copied = 0;
    size_t owners = 0;
    if (SUCCEEDED(hr)) {
        if (count != 0)
            hr = CopyElements(static_cast<const unsigned char*>(source->pvData), vt, size,
                              copy.Elements(), count, &copied, &owners);
        SafeArrayUnlock(source);
    }
    // The copy owns what it has set: on a failure it gives that back.
    copy.Holds(copied, owners);
    RETURN_IF_FAILED(hr);
    *made = static_cast<storage::Storage&&>(copy);
    return S_OK;
}

}  // namespace whole_array
