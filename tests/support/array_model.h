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
// 2147483647. The storage of a safe array does not move while the array
// lives.
inline VARIANT* ElementOf(SAFEARRAY* array, const Index& index) {
    if (!array || !array->pvData || index.size() < array->cDims) return nullptr;
    size_t offset = 0;
    size_t stride = 1;
    for (UINT d = 0; d < array->cDims; ++d) {
        // The descriptor keeps the last dimension first.
        const SAFEARRAYBOUND& bound = array->rgsabound[array->cDims - 1 - d];
        const LONGLONG step = static_cast<LONGLONG>(index[d]) - bound.lLbound;
        if (step < 0 || step >= static_cast<LONGLONG>(bound.cElements)) return nullptr;
        offset += static_cast<size_t>(step) * stride;
        stride *= bound.cElements;
    }
    return reinterpret_cast<VARIANT*>(static_cast<char*>(array->pvData) + offset * array->cbElements);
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
// through the platform.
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

// Bound pairs as ReDim takes them.
inline SAFEARRAY* PairsOf(const Shape& shape) {
    std::vector<LONG> pairs;
    for (const Dim& d : shape) {
        pairs.push_back(d.lower);
        pairs.push_back(d.upper);
    }
    return IntList(pairs);
}

// Owns one store, released with DestroyStore.
class Store {
public:
    Store() = default;
    explicit Store(ArrayStore* p) : p_(p) {}
    Store(Store&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    ~Store() { ArrayStore::DestroyStore(&p_); }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    explicit operator bool() const { return p_ != nullptr; }
    ArrayStore* operator->() const { return p_; }
    ArrayStore& operator*() const { return *p_; }
    ArrayStore* get() const { return p_; }
    ArrayStore** put() { return &p_; }
    void destroy() { ArrayStore::DestroyStore(&p_); }

private:
    ArrayStore* p_ = nullptr;
};
using StorePtr = Store;

inline HRESULT Create(Store& store, const Shape& shape) {
    unique_safearray pairs(PairsOf(shape));
    return ArrayStore::CreateStore(pairs.get(), store.put());
}

inline HRESULT ReDim(Store& store, const Shape& shape) {
    unique_safearray pairs(PairsOf(shape));
    return store->ReDimPreserve(pairs.get());
}

// A store of the given shape, every element empty; null when refused.
inline Store MakeStore(const Shape& shape) {
    Store store;
    if (FAILED(Create(store, shape))) store.destroy();
    return store;
}

inline HRESULT GetValue(ArrayStore& s, LONG index1, const Rest& r, VARIANT* out) {
    return s.GetValue({index1, {&r.v[0], &r.v[1], &r.v[2], &r.v[3], &r.v[4], &r.v[5], &r.v[6],
                                &r.v[7], &r.v[8]}},
                      out);
}
inline HRESULT PutValue(ArrayStore& s, LONG index1, const Rest& r, VARIANT* in) {
    return s.PutValue({index1, {&r.v[0], &r.v[1], &r.v[2], &r.v[3], &r.v[4], &r.v[5], &r.v[6],
                                &r.v[7], &r.v[8]}},
                      in);
}

}  // namespace testing_support
