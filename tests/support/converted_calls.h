// The store's calls as the members make them, from the arguments callers
// pass: converted once by object/element_indices.h, then made with the
// store's one index type. For the tests of that conversion.
#pragma once

#include "object/element_indices.h"
#include "support/array_model.h"

namespace testing_support {

inline HRESULT CreateFromPairs(SAFEARRAY* pairs, ArrayStore** owner) {
    if (!owner) return E_POINTER;
    shape::Extents extents;
    const HRESULT hr = element_indices::ExtentsFromBoundPairs(pairs, &extents);
    return FAILED(hr) ? hr : ArrayStore::Create(extents, owner);
}

inline HRESULT ReDimFromPairs(ArrayStore& store, SAFEARRAY* pairs) {
    shape::Extents extents;
    const HRESULT hr = element_indices::ExtentsFromBoundPairs(pairs, &extents);
    return FAILED(hr) ? hr : store.ReDim(extents);
}

inline HRESULT GetByList(ArrayStore& store, SAFEARRAY* list, VARIANT* out) {
    if (!out) return E_POINTER;
    ElementIndex index;
    const HRESULT hr = element_indices::FromList(&store, list, &index);
    return FAILED(hr) ? hr : store.Get(index, out);
}

inline HRESULT SetByList(ArrayStore& store, SAFEARRAY* list, VARIANT* in) {
    if (!in) return E_POINTER;
    ElementIndex index;
    const HRESULT hr = element_indices::FromList(&store, list, &index);
    return FAILED(hr) ? hr : store.Put(index, in);
}

// Value with any kind of index.
inline HRESULT GetConverted(ArrayStore& s, LONG index1, const Rest& r, VARIANT* out) {
    if (!out) return E_POINTER;
    ElementIndex index;
    const HRESULT hr = element_indices::FromValue(s, &index, index1, r.v[0], r.v[1], r.v[2], r.v[3],
                                                  r.v[4], r.v[5], r.v[6], r.v[7], r.v[8]);
    return FAILED(hr) ? hr : s.Get(index, out);
}
inline HRESULT PutConverted(ArrayStore& s, LONG index1, const Rest& r, VARIANT* in) {
    ElementIndex index;
    const HRESULT hr = element_indices::FromValue(s, &index, index1, r.v[0], r.v[1], r.v[2], r.v[3],
                                                  r.v[4], r.v[5], r.v[6], r.v[7], r.v[8]);
    return FAILED(hr) ? hr : s.Put(index, in);
}

}  // namespace testing_support
