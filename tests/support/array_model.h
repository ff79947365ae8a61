// Looking at a store's array from outside the engine: its shape, every
// element, and a walk over index tuples written independently of the
// engine's own odometer, so that tests never check the engine against itself.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/array_store.h"
#include "platform/automation.h"
#include "support/variants.h"

namespace testing_support {

using Index = std::vector<LONG>;

struct Dim {
    LONG lower;
    LONG upper;
    bool operator==(const Dim& o) const { return lower == o.lower && upper == o.upper; }
};
using Shape = std::vector<Dim>;

inline std::string ShapeText(const Shape& shape) {
    std::string s;
    for (const Dim& d : shape) {
        if (!s.empty()) s += " x ";
        s += std::to_string(d.lower) + ".." + std::to_string(d.upper);
    }
    return s.empty() ? "<no array>" : s;
}

// Empty for a null array.
inline Shape ShapeOf(SAFEARRAY* array) {
    Shape shape;
    if (!array) return shape;
    for (UINT d = 1; d <= SafeArrayGetDim(array); ++d) {
        Dim dim{0, -1};
        SafeArrayGetLBound(array, d, &dim.lower);
        SafeArrayGetUBound(array, d, &dim.upper);
        shape.push_back(dim);
    }
    return shape;
}

// Every index tuple of a shape, the last dimension fastest; none when a
// dimension is empty.
inline void ForEachIndex(const Shape& shape, const std::function<void(const Index&)>& visit) {
    if (shape.empty()) return;
    for (const Dim& d : shape) {
        if (d.upper < d.lower) return;
    }
    Index index(shape.size());
    std::function<void(size_t)> level = [&](size_t d) {
        if (d == shape.size()) {
            visit(index);
            return;
        }
        for (LONGLONG i = shape[d].lower; i <= shape[d].upper; ++i) {
            index[d] = static_cast<LONG>(i);
            level(d + 1);
        }
    };
    level(0);
}

// The address of one element, read straight from the platform. The storage
// of a safe array does not move while the array lives.
inline VARIANT* ElementOf(SAFEARRAY* array, const Index& index) {
    Index copy = index;
    void* address = nullptr;
    if (FAILED(SafeArrayLock(array))) return nullptr;
    const HRESULT hr = SafeArrayPtrOfIndex(array, copy.data(), &address);
    SafeArrayUnlock(array);
    return SUCCEEDED(hr) ? static_cast<VARIANT*>(address) : nullptr;
}

// What every element holds, by index tuple (see Describe).
inline std::map<Index, std::string> Contents(SAFEARRAY* array) {
    std::map<Index, std::string> out;
    ForEachIndex(ShapeOf(array), [&](const Index& i) {
        VARIANT* v = ElementOf(array, i);
        out[i] = v ? Describe(*v) : "<no address>";
    });
    return out;
}

// The BSTR each element holds (null for any other value), to tell a moved
// string from a copied one.
inline std::map<Index, BSTR> StringIdentities(SAFEARRAY* array) {
    std::map<Index, BSTR> out;
    ForEachIndex(ShapeOf(array), [&](const Index& i) {
        VARIANT* v = ElementOf(array, i);
        out[i] = (v && V_VT(v) == VT_BSTR) ? V_BSTR(v) : nullptr;
    });
    return out;
}

// Writes every element's own indices into it as a BSTR ("2,-1,0"), straight
// through the platform, so the store's lock state is not touched.
inline void TagElements(SAFEARRAY* array) {
    ForEachIndex(ShapeOf(array), [&](const Index& i) {
        VARIANT* v = ElementOf(array, i);
        if (!v) return;
        VariantClear(v);
        *v = Str(Tag(i));
    });
}

// Writes values in walk order; "" leaves an element empty.
inline void FillInOrder(SAFEARRAY* array, const std::vector<std::string>& values) {
    size_t k = 0;
    ForEachIndex(ShapeOf(array), [&](const Index& i) {
        VARIANT* v = ElementOf(array, i);
        if (!v) return;
        VariantClear(v);
        if (k < values.size() && !values[k].empty()) *v = Str(values[k]);
        ++k;
    });
}

// Every element in walk order; an empty one reads "".
inline std::vector<std::string> ValuesInOrder(SAFEARRAY* array) {
    std::vector<std::string> out;
    ForEachIndex(ShapeOf(array), [&](const Index& i) {
        VARIANT* v = ElementOf(array, i);
        out.push_back(!v ? "<no address>" : V_VT(v) == VT_EMPTY ? "" : Describe(*v));
    });
    return out;
}

struct StoreDeleter {
    void operator()(ArrayStore* store) const { ArrayStore::DestroyStore(&store); }
};
using StorePtr = std::unique_ptr<ArrayStore, StoreDeleter>;

// A store of the given shape, every element empty; null when refused.
inline StorePtr MakeStore(const Shape& shape) {
    std::vector<LONG> pairs;
    for (const Dim& d : shape) {
        pairs.push_back(d.lower);
        pairs.push_back(d.upper);
    }
    SAFEARRAY* list = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(pairs.size()));
    for (LONG i = 0; i < static_cast<LONG>(pairs.size()); ++i) {
        VARIANT v = I4(pairs[i]);
        SafeArrayPutElement(list, &i, &v);
    }
    ArrayStore* store = nullptr;
    const HRESULT hr = ArrayStore::CreateStore(list, &store);
    SafeArrayDestroy(list);
    if (FAILED(hr)) return nullptr;
    return StorePtr(store);
}

// Reads one element through the store, which leaves the store holding its
// lock on the array.
inline HRESULT ReadThroughStore(ArrayStore& store, const Index& index) {
    SAFEARRAY* list = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(index.size()));
    for (LONG i = 0; i < static_cast<LONG>(index.size()); ++i) {
        VARIANT v = I4(index[i]);
        SafeArrayPutElement(list, &i, &v);
    }
    unique_variant out;
    const HRESULT hr = store.GetByIndexList(list, out.get());
    SafeArrayDestroy(list);
    return hr;
}

}  // namespace testing_support
