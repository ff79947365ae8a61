// Checks shared by the reshape tests: one call on the store and on the model,
// a store against the model of what it must hold, and a store against a
// snapshot taken before a refused call.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/array_store.h"
#include "support/reshape_model.h"
#include "support/array_model.h"

namespace reshape_checks {

using testing_support::Index;

enum class Op { Insert, Delete, InsertDim, DeleteDim };

// A call (anything with op, a, b, c and autoReDim: a is the dimension or
// position, b the index or lower bound, c the upper bound) on the store.
template <class Call>
HRESULT Apply(ArrayStore& store, const Call& c) {
    switch (c.op) {
        case Op::Insert: return store.InsertIndex(c.a, c.b);
        case Op::Delete: return store.DeleteIndex(c.a, c.b, c.autoReDim != 0);
        case Op::InsertDim: return store.InsertDimension(c.a, c.b, c.c);
        case Op::DeleteDim: return store.DeleteDimension(c.a);
    }
    return E_UNEXPECTED;
}

// The same call on the model.
template <class Call>
HRESULT Apply(reshape_model::Model& m, const Call& c) {
    switch (c.op) {
        case Op::Insert: return reshape_model::InsertIndex(m, c.a, c.b);
        case Op::Delete: return reshape_model::DeleteIndex(m, c.a, c.b, c.autoReDim != 0);
        case Op::InsertDim: return reshape_model::InsertDimension(m, c.a, c.b, c.c);
        case Op::DeleteDim: return reshape_model::DeleteDimension(m, c.a);
    }
    return E_UNEXPECTED;
}

// The BSTR each tag was held in before the reshape, to prove that the
// elements were moved and not copied.
inline std::map<std::string, BSTR> StringsByTag(SAFEARRAY* array) {
    std::map<std::string, BSTR> out;
    for (const auto& [index, s] : testing_support::StringIdentities(array)) {
        if (s) out[testing_support::BstrToString(s)] = s;
    }
    return out;
}

// The store holds exactly what the model says, every other position is
// empty, and each tagged element is the very string it was before.
inline void ExpectHolds(const ArrayStore& store, const reshape_model::Model& expected,
                        const std::map<std::string, BSTR>& before) {
    ASSERT_EQ(expected.hasArray, store.Descriptor() != nullptr);
    if (!store.Descriptor()) return;
    ASSERT_EQ(testing_support::ShapeText(expected.shape),
              testing_support::ShapeText(testing_support::ShapeOf(store.Descriptor())));
    const auto strings = testing_support::StringIdentities(store.Descriptor());
    for (const auto& [index, text] : testing_support::Contents(store.Descriptor())) {
        const auto want = expected.tags.find(index);
        const std::string wanted = want == expected.tags.end() ? "<empty>" : want->second;
        EXPECT_EQ(wanted, text) << "at " << testing_support::Tag(index);
        if (want != expected.tags.end() && before.count(wanted)) {
            EXPECT_EQ(before.at(wanted), strings.at(index))
                << "element " << wanted << " was copied, not moved";
        }
    }
}

// Everything a caller of the store can observe, to prove a refusal changed
// nothing.
struct Snapshot {
    SAFEARRAY* array;
    testing_support::Shape shape;
    std::map<Index, std::string> contents;
    std::map<Index, BSTR> strings;

    explicit Snapshot(const ArrayStore& store)
        : array(store.Descriptor()),
          shape(testing_support::ShapeOf(store.Descriptor())),
          contents(testing_support::Contents(store.Descriptor())),
          strings(testing_support::StringIdentities(store.Descriptor())) {}

    void ExpectSame(const ArrayStore& store) const {
        EXPECT_EQ(array, store.Descriptor()) << "the array was replaced";
        EXPECT_EQ(testing_support::ShapeText(shape),
                  testing_support::ShapeText(testing_support::ShapeOf(store.Descriptor())));
        EXPECT_EQ(contents, testing_support::Contents(store.Descriptor()));
        EXPECT_EQ(strings, testing_support::StringIdentities(store.Descriptor()));
    }
};

}  // namespace reshape_checks
