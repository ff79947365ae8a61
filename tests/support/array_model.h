// The support library of the engine's tests and benchmarks' checks: stores
// made from bounds and owned, their arrays looked at from outside the engine
// (shape, every element, tagged elements), and a walk over index tuples
// written independently of the engine's own runs, so that tests never check
// the engine against itself.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/array_store.h"
#include "platform/automation.h"
#include "support/store_probe.h"
#include "support/variants.h"
#include "element_access.h"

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

// Every index tuple of a shape, the last dimension fastest, while visit
// answers true; none when a dimension is empty.
template <class Visit>
void ForEachIndexWhile(const Shape& shape, Visit visit) {
    if (shape.empty()) return;
    for (const Dim& d : shape) {
        if (d.upper < d.lower) return;
    }
    Index at;
    for (const Dim& d : shape) at.push_back(d.lower);
    while (visit(static_cast<const Index&>(at))) {
        size_t d = shape.size();
        while (d > 0 && at[d - 1] == shape[d - 1].upper) {
            at[d - 1] = shape[d - 1].lower;
            --d;
        }
        if (d == 0) return;
        ++at[d - 1];
    }
}

template <class Visit>
void ForEachIndex(const Shape& shape, Visit visit) {
    ForEachIndexWhile(shape, [&](const Index& at) {
        visit(at);
        return true;
    });
}

// The address of one element, found from the descriptor alone (not from the
// engine's layout), in 64 bits: the platform's SafeArrayPtrOfIndex compares
// an index with lower + count in 32 bits and reaches no element at
// 2147483647.
inline VARIANT* ElementOf(SAFEARRAY* array, const Index& index) {
    return static_cast<VARIANT*>(ElementAddress(array, index.data()));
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

// Every element in walk order; an empty one reads "".
inline std::vector<std::string> ValuesInOrder(SAFEARRAY* array) {
    std::vector<std::string> out;
    ForEachIndex(ShapeOf(array), [&](const Index& i) {
        VARIANT* v = ElementOf(array, i);
        out.push_back(!v ? "<no address>" : V_VT(v) == VT_EMPTY ? "" : Describe(*v));
    });
    return out;
}

// Bound pairs as ReDim takes them.
inline SAFEARRAY* PairsOf(const Shape& shape) {
    std::vector<LONG> pairs;
    for (const Dim& d : shape) {
        pairs.push_back(d.lower);
        pairs.push_back(d.upper);
    }
    return IntList(pairs);
}

// Owns one store, released with Destroy.
class Store {
public:
    Store() = default;
    explicit Store(ArrayStore* p) : p_(p) {}
    Store(Store&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    ~Store() { ArrayStore::Destroy(&p_); }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    explicit operator bool() const { return p_ != nullptr; }
    ArrayStore* operator->() const { return p_; }
    ArrayStore& operator*() const { return *p_; }
    ArrayStore* get() const { return p_; }
    ArrayStore** put() { return &p_; }
    void destroy() { ArrayStore::Destroy(&p_); }

private:
    ArrayStore* p_ = nullptr;
};
using StorePtr = Store;

// The extents of a shape, refused as ReDim refuses bound pairs that
// describe it: more than ten dimensions DISP_E_BADINDEX, none or one no
// array can hold E_FAIL.
inline HRESULT ExtentsOf(const Shape& s, shape::Extents* out) {
    if (s.size() > static_cast<size_t>(MaxDimensions)) return DISP_E_BADINDEX;
    if (s.empty()) return E_FAIL;
    shape::Extents extents;
    extents.dims = static_cast<UINT>(s.size());
    for (UINT d = 0; d < extents.dims; ++d) {
        const LONGLONG count = static_cast<LONGLONG>(s[d].upper) - s[d].lower + 1;
        if (!shape::SetBound(extents, d, s[d].lower, count)) return E_FAIL;
    }
    if (!shape::Fits(extents)) return E_FAIL;
    *out = extents;
    return S_OK;
}

inline HRESULT Create(Store& store, const Shape& s) {
    shape::Extents extents;
    const HRESULT hr = ExtentsOf(s, &extents);
    return FAILED(hr) ? hr : ArrayStore::Create(extents, store.put());
}

inline HRESULT ReDim(ArrayStore& store, const Shape& s) {
    shape::Extents extents;
    const HRESULT hr = ExtentsOf(s, &extents);
    return FAILED(hr) ? hr : store.ReDim(extents);
}
inline HRESULT ReDim(Store& store, const Shape& s) { return ReDim(*store, s); }

// A store of the given shape, every element empty; null when refused.
inline Store MakeStore(const Shape& shape) {
    Store store;
    if (FAILED(Create(store, shape))) store.destroy();
    return store;
}

// The store's one index type from an index tuple; entries it does not give
// are 0.
inline ElementIndex IndexOf(const Index& at) {
    ElementIndex index{};
    for (size_t k = 0; k < at.size() && k < static_cast<size_t>(MaxDimensions); ++k)
        index.at[k] = at[k];
    return index;
}

// Writes `value` (the test's own, given up) into the element at `at`
// through the store's Put, as a member writes: the store keeps a copy of
// its own and counts what it holds. Tests never write into a store's buffer.
inline HRESULT PutAt(ArrayStore& store, const Index& at, VARIANT value) {
    const HRESULT hr = store.Put(IndexOf(at), &value);
    VariantClear(&value);
    return hr;
}

// Writes every element's own indices into it as a BSTR ("2,-1,0").
inline void TagElements(ArrayStore& store) {
    ForEachIndex(ShapeOf(store.Descriptor()), [&](const Index& i) { PutAt(store, i, Str(Tag(i))); });
}

// Writes values in walk order; "" leaves an element empty.
inline void FillInOrder(ArrayStore& store, const std::vector<std::string>& values) {
    size_t k = 0;
    ForEachIndex(ShapeOf(store.Descriptor()), [&](const Index& i) {
        VARIANT v;
        VariantInit(&v);
        if (k < values.size() && !values[k].empty()) v = Str(values[k]);
        PutAt(store, i, v);
        ++k;
    });
}

// Value's integer indices: each of the nine an integer or omitted (0); any
// other kind is the members' to convert (object/element_indices.h), and
// refused here.
inline HRESULT IndexOf(LONG index1, const Rest& r, ElementIndex* index) {
    *index = ElementIndex{};
    index->at[0] = index1;
    for (int k = 0; k < MaxDimensions - 1; ++k) {
        const VARIANT& v = r.v[k];
        if (V_VT(&v) == VT_I4) {
            index->at[k + 1] = V_I4(&v);
        } else if (V_VT(&v) != VT_ERROR || V_ERROR(&v) != DISP_E_PARAMNOTFOUND) {
            return E_INVALIDARG;
        }
    }
    return S_OK;
}

inline HRESULT GetValue(ArrayStore& s, LONG index1, const Rest& r, VARIANT* out) {
    ElementIndex index;
    const HRESULT hr = IndexOf(index1, r, &index);
    return FAILED(hr) ? hr : s.Get(index, out);
}
inline HRESULT PutValue(ArrayStore& s, LONG index1, const Rest& r, VARIANT* in) {
    ElementIndex index;
    const HRESULT hr = IndexOf(index1, r, &index);
    return FAILED(hr) ? hr : s.Put(index, in);
}

}  // namespace testing_support
