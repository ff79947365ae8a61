// Small helpers for the store tests: making stores, reading their shape and
// elements straight from the platform (not through the store under test),
// and calling Value with any number of indices.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/array_store.h"
#include "support/counting_unknown.h"
#include "support/variants.h"

namespace store_tests {

using namespace testing_support;

using Idx = std::vector<LONG>;
using Bounds = std::vector<std::pair<LONG, LONG>>;  // (lower, upper) per dimension

// Owns one store, released with DestroyStore.
class Store {
public:
    Store() = default;
    ~Store() { ArrayStore::DestroyStore(&p_); }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    ArrayStore* operator->() const { return p_; }
    ArrayStore& operator*() const { return *p_; }
    ArrayStore* get() const { return p_; }
    ArrayStore** put() { return &p_; }
    void destroy() { ArrayStore::DestroyStore(&p_); }

private:
    ArrayStore* p_ = nullptr;
};

inline SAFEARRAY* PairsOf(const Bounds& bounds) {
    SAFEARRAY* list = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(bounds.size() * 2));
    LONG i = 0;
    for (const auto& b : bounds) {
        for (LONG value : {b.first, b.second}) {
            VARIANT v = I4(value);
            SafeArrayPutElement(list, &i, &v);
            ++i;
        }
    }
    return list;
}

inline HRESULT Create(Store& store, const Bounds& bounds) {
    unique_safearray pairs(PairsOf(bounds));
    return ArrayStore::CreateStore(pairs.get(), store.put());
}

inline HRESULT ReDim(Store& store, const Bounds& bounds) {
    unique_safearray pairs(PairsOf(bounds));
    return store->ReDimPreserve(pairs.get());
}

// The shape of an array as the platform reports it; empty for none.
inline Bounds ShapeOf(SAFEARRAY* array) {
    Bounds shape;
    if (!array) return shape;
    for (UINT d = 1; d <= SafeArrayGetDim(array); ++d) {
        LONG lower = 0, upper = 0;
        SafeArrayGetLBound(array, d, &lower);
        SafeArrayGetUBound(array, d, &upper);
        shape.emplace_back(lower, upper);
    }
    return shape;
}

// Every index tuple of a shape, the last dimension fastest.
template <class F>
void ForEach(const Bounds& shape, F visit) {
    if (shape.empty()) return;
    for (const auto& b : shape) {
        if (b.second < b.first) return;
    }
    Idx i(shape.size());
    for (size_t d = 0; d < shape.size(); ++d) i[d] = shape[d].first;
    for (;;) {
        visit(i);
        size_t d = shape.size();
        while (d > 0 && i[d - 1] == shape[d - 1].second) {
            i[d - 1] = shape[d - 1].first;
            --d;
        }
        if (d == 0) return;
        ++i[d - 1];
    }
}

// An element's address, straight from the platform.
inline VARIANT* Element(SAFEARRAY* array, Idx index) {
    void* address = nullptr;
    if (FAILED(SafeArrayLock(array))) return nullptr;
    const HRESULT hr = SafeArrayPtrOfIndex(array, index.data(), &address);
    SafeArrayUnlock(array);
    return SUCCEEDED(hr) ? static_cast<VARIANT*>(address) : nullptr;
}

// What every element holds; an empty one reads "<empty>".
inline std::map<Idx, std::string> Contents(SAFEARRAY* array) {
    std::map<Idx, std::string> out;
    ForEach(ShapeOf(array), [&](const Idx& i) {
        VARIANT* v = Element(array, i);
        out[i] = v ? Describe(*v) : "<no address>";
    });
    return out;
}

// Tags every element with its own indices ("2,0"), through the platform.
inline void TagAll(SAFEARRAY* array) {
    ForEach(ShapeOf(array), [&](const Idx& i) {
        VARIANT* v = Element(array, i);
        VariantClear(v);
        *v = Str(Tag(i));
    });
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

// Every test ends with no counting object alive: nothing leaked, and the
// death of each one (released exactly once) was checked along the way.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override { live_at_start_ = CountingUnknown::live(); }
    void TearDown() override { EXPECT_EQ(CountingUnknown::live(), live_at_start_); }

private:
    int live_at_start_ = 0;
};

}  // namespace store_tests
