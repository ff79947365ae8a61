// The members of IPlexumArrays2: Sort, Find, Search, Reverse, Transpose,
// Slice, InsertRange and DeleteRange. Each decodes its arguments (all of
// them, before the store is looked at: a conversion may run a caller's
// code), then makes one call into the store.
//
// The refusals, one code each:
//   no array; a dimension the array does not have; a key, an index or a
//   run outside its dimension; three or more dimensions for Sort, Find and
//   Search; keys for a one-dimensional array              DISP_E_BADINDEX
//   a key or a searched value that is an object or an
//   array; an argument that does not convert              DISP_E_TYPEMISMATCH
//                                                         (or the conversion's
//                                                         own failure)
//   an unknown comparison; a negative count; an empty
//   list of keys; a list of descending flags whose
//   count is not the keys'; a list of more than one
//   dimension                                             E_INVALIDARG
//   text that the platform cannot order (natively:
//   beyond ASCII)                                         E_NOTIMPL
//   out of memory                                         E_OUTOFMEMORY
// Every refusal leaves the array as it was.
#include <cstring>

#include "engine/scratch.h"
#include "object/element_indices.h"
#include "object/plexum_members.h"
#include "platform/result.h"

namespace {

constexpr HRESULT kNoSuchDimension = DISP_E_BADINDEX;
constexpr HRESULT kBadArgument = E_INVALIDARG;

// The value an optional argument holds, by reference or not.
const VARIANT& Held(const VARIANT& v) {
    if (V_VT(&v) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(&v)) return *V_VARIANTREF(&v);
    return v;
}

// Left out: not passed (the platform's placeholder), or JScript's undefined.
bool Omitted(const VARIANT& argument) {
    const VARIANT& v = Held(argument);
    return V_VT(&v) == VT_EMPTY || (V_VT(&v) == VT_ERROR && V_ERROR(&v) == DISP_E_PARAMNOTFOUND);
}

// An optional integer: `fallback` when omitted.
HRESULT OptionalLong(const VARIANT& argument, LONG fallback, LONG* out) {
    if (Omitted(argument)) {
        *out = fallback;
        return S_OK;
    }
    return element_indices::IndexFromVariant(argument, out);
}

HRESULT ComparisonOf(const VARIANT& argument, order::Comparison* out) {
    LONG value = 0;
    RETURN_IF_FAILED(OptionalLong(argument, 0, &value));
    if (value != 0 && value != 1) return kBadArgument;
    *out = value == 0 ? order::Comparison::Binary : order::Comparison::Text;
    return S_OK;
}

// The safe array an argument holds, or null when it holds none.
SAFEARRAY* ListOf(const VARIANT& argument) {
    const VARIANT& v = Held(argument);
    if (!(V_VT(&v) & VT_ARRAY)) return nullptr;
    if (V_VT(&v) & VT_BYREF) return V_ARRAYREF(&v) ? *V_ARRAYREF(&v) : nullptr;
    return V_ARRAY(&v);
}

// An argument that is one value or a one-dimensional array of them, each
// read as an integer.
class LongList {
public:
    // An array argument: its entries in order; any other: the one value.
    HRESULT Read(const VARIANT& argument) {
        SAFEARRAY* list = ListOf(argument);
        const VARIANT& v = Held(argument);
        if (!list) {
            if (V_VT(&v) & VT_ARRAY) return kBadArgument;  // a null array
            if (!values_.Allocate(1)) return E_OUTOFMEMORY;
            count_ = 1;
            return element_indices::IndexFromVariant(argument, &values_[0]);
        }
        if (SafeArrayGetDim(list) != 1) return kBadArgument;
        LONG lower = 0;
        LONG upper = -1;
        RETURN_IF_FAILED(SafeArrayGetLBound(list, 1, &lower));
        RETURN_IF_FAILED(SafeArrayGetUBound(list, 1, &upper));
        const LONGLONG entries = static_cast<LONGLONG>(upper) - lower + 1;
        if (entries <= 0) return kBadArgument;
        if (!values_.Allocate(static_cast<size_t>(entries))) return E_OUTOFMEMORY;
        for (LONGLONG k = 0; k < entries; ++k) {
            RETURN_IF_FAILED(Entry(list, static_cast<LONG>(lower + k), &values_[static_cast<size_t>(k)]));
        }
        count_ = static_cast<size_t>(entries);
        return S_OK;
    }
    size_t count() const { return count_; }
    LONG operator[](size_t k) const { return values_[k]; }
    LONG* get() const { return values_.get(); }
    bool Set(size_t count, LONG value) {
        if (!values_.Allocate(count)) return false;
        for (size_t k = 0; k < count; ++k) values_[k] = value;
        count_ = count;
        return true;
    }

private:
    // Entry `at` of a list of any element type a Variant holds by value,
    // read into a Variant and converted.
    static HRESULT Entry(SAFEARRAY* list, LONG at, LONG* out) {
        VARTYPE vt = VT_EMPTY;
        RETURN_IF_FAILED(SafeArrayGetVartype(list, &vt));
        VARIANT entry;
        VariantInit(&entry);
        HRESULT hr = S_OK;
        switch (vt) {
            case VT_VARIANT: hr = SafeArrayGetElement(list, &at, &entry); break;
            case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_INT:
            case VT_UINT: case VT_I8: case VT_UI8: case VT_R4: case VT_R8: case VT_CY: case VT_DATE:
            case VT_BOOL: case VT_BSTR:
                hr = SafeArrayGetElement(list, &at, &V_UI1(&entry));
                if (SUCCEEDED(hr)) V_VT(&entry) = vt;
                break;
            default: return DISP_E_TYPEMISMATCH;
        }
        if (SUCCEEDED(hr)) hr = element_indices::IndexFromVariant(entry, out);
        VariantClear(&entry);
        return hr == DISP_E_PARAMNOTFOUND ? DISP_E_TYPEMISMATCH : hr;
    }

    reorder::Scratch<LONG> values_;
    size_t count_ = 0;
};

// The key for Find and Search: `given`, or the other dimension's lower
// bound; a one-dimensional array takes none.
HRESULT LineKey(const ArrayStore& store, const VARIANT& given, LONG dimension, LONG* key) {
    const UINT dims = store.DimensionCount();
    if (dims > 2) return kNoSuchDimension;
    if (dims == 1) {
        *key = 0;
        return Omitted(given) ? S_OK : kNoSuchDimension;
    }
    const SHORT other = static_cast<SHORT>(dimension == 1 ? 2 : 1);
    return OptionalLong(given, store.LowerBoundOf(other), key);
}

}  // namespace

HRESULT PlexumMembers::Sort(VARIANT nDim, VARIANT keys, VARIANT descending, VARIANT compare) {
    LONG dimension = 1;
    RETURN_IF_FAILED(OptionalLong(nDim, 1, &dimension));
    LongList keyList;
    const bool keysGiven = !Omitted(keys);
    if (keysGiven) RETURN_IF_FAILED(keyList.Read(keys));
    LongList flags;
    const bool flagsGiven = !Omitted(descending);
    if (flagsGiven) RETURN_IF_FAILED(flags.Read(descending));
    order::Comparison comparison = order::Comparison::Binary;
    RETURN_IF_FAILED(ComparisonOf(compare, &comparison));

    // The conversions are done: the store is read from here on.
    if (!store) return kNoSuchDimension;
    const UINT dims = store->DimensionCount();
    if (dimension < 1 || static_cast<ULONG>(dimension) > dims || dims > 2) return kNoSuchDimension;
    if (dims == 1 && keysGiven) return kNoSuchDimension;
    if (!keysGiven) {
        const SHORT other = static_cast<SHORT>(dimension == 1 ? 2 : 1);
        if (!keyList.Set(1, dims == 2 ? store->LowerBoundOf(other) : 0)) return E_OUTOFMEMORY;
    }
    const size_t keyCount = keyList.count();
    // One flag for every key, or one per key.
    if (flagsGiven && ListOf(descending) && flags.count() != keyCount) return kBadArgument;
    reorder::Scratch<bool> down;
    if (!down.Allocate(keyCount)) return E_OUTOFMEMORY;
    for (size_t k = 0; k < keyCount; ++k) {
        down[k] = flagsGiven && (flags.count() == 1 ? flags[0] : flags[k]) != 0;
    }

    reorder::SortRequest request;
    request.d = static_cast<UINT>(dimension - 1);
    request.keys = keyList.get();
    request.descending = down.get();
    request.keyCount = keyCount;
    request.comparison = comparison;
    return store->SortIndices(request);
}

HRESULT PlexumMembers::LineArguments(const VARIANT& nDim, const VARIANT& key,
                                     const VARIANT& compare, LineCall* line) {
    RETURN_IF_FAILED(OptionalLong(nDim, 1, &line->dimension));
    RETURN_IF_FAILED(ComparisonOf(compare, &line->comparison));
    if (!store) return kNoSuchDimension;
    RETURN_IF_FAILED(LineKey(*store, key, line->dimension, &line->other));
    // The key's conversion may have run code that let the store go.
    return store ? S_OK : kNoSuchDimension;
}

HRESULT PlexumMembers::Find(VARIANT value, VARIANT nDim, VARIANT key, VARIANT compare,
                            VARIANT* pIndex) {
    if (!pIndex) return E_POINTER;
    LineCall line;
    RETURN_IF_FAILED(LineArguments(nDim, key, compare, &line));
    bool found = false;
    LONG index = 0;
    RETURN_IF_FAILED(
        store->FindAlong(line.dimension, line.other, value, line.comparison, &found, &index));
    // An out value: written, never cleared first.
    if (found) {
        V_VT(pIndex) = VT_I4;
        V_I4(pIndex) = index;
    } else {
        V_VT(pIndex) = VT_NULL;
    }
    return S_OK;
}

HRESULT PlexumMembers::Search(VARIANT value, VARIANT nDim, VARIANT key, VARIANT compare,
                              LONG* pIndex) {
    if (!pIndex) return E_POINTER;
    LineCall line;
    RETURN_IF_FAILED(LineArguments(nDim, key, compare, &line));
    return store->SearchAlong(line.dimension, line.other, value, line.comparison, pIndex);
}

HRESULT PlexumMembers::Reverse(VARIANT nDim) {
    LONG dimension = 1;
    RETURN_IF_FAILED(OptionalLong(nDim, 1, &dimension));
    if (!store) return kNoSuchDimension;
    return store->ReverseIndices(dimension);
}

HRESULT PlexumMembers::Transpose(VARIANT dim1, VARIANT dim2) {
    LONG first = 1;
    LONG second = 2;
    RETURN_IF_FAILED(OptionalLong(dim1, 1, &first));
    RETURN_IF_FAILED(OptionalLong(dim2, 2, &second));
    if (!store) return kNoSuchDimension;
    return store->TransposeDimensions(first, second);
}

HRESULT PlexumMembers::Slice(SHORT nDim, LONG first, LONG last, VARIANT* pArray) {
    if (!pArray) return E_POINTER;
    if (!store) return kNoSuchDimension;
    SAFEARRAY* slice = nullptr;
    RETURN_IF_FAILED(store->SliceOut(nDim, first, last, &slice));
    V_VT(pArray) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(pArray) = slice;
    return S_OK;
}

HRESULT PlexumMembers::InsertRange(SHORT nDim, LONG index, LONG count) {
    if (!store) return kNoSuchDimension;
    return store->InsertIndices(nDim, index, count);
}

HRESULT PlexumMembers::DeleteRange(SHORT nDim, LONG index, LONG count) {
    if (!store) return kNoSuchDimension;
    return store->DeleteIndices(nDim, index, count, autoReDim != 0);
}
