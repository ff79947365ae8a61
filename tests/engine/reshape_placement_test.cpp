// Where every element lands after Insert, Delete, InsertDim and DeleteDim,
// for shapes of one to four dimensions, every dimension and positions at the
// start, middle and end and past it. Each element is tagged with its own
// indices and checked against an independent model of the operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/array_store.h"
#include "reshape_checks.h"
#include "support/reshape_model.h"
#include "support/array_model.h"
#include "support/counting_unknown.h"

namespace {

using testing_support::Dim;
using testing_support::Shape;

using reshape_checks::Apply;
using reshape_checks::Op;

struct Case {
    Shape shape;
    Op op;
    LONG a = 0;  // dimension or position
    LONG b = 0;  // index, or lower bound
    LONG c = 0;  // upper bound
    bool autoReDim = true;
};

std::string Name(const Case& c) {
    static const char* const names[] = {"Insert", "Delete", "InsertDim", "DeleteDim"};
    std::string s = testing_support::ShapeText(c.shape) + ": " + names[static_cast<int>(c.op)] +
                    "(" + std::to_string(c.a);
    if (c.op != Op::DeleteDim) s += ", " + std::to_string(c.b);
    if (c.op == Op::InsertDim) s += ", " + std::to_string(c.c);
    s += ")";
    if (c.op == Op::Delete) s += c.autoReDim ? " AutoReDim on" : " AutoReDim off";
    return s;
}

const std::vector<Shape>& Shapes() {
    static const std::vector<Shape> shapes = {
        {{1, 4}},
        {{-2, 1}},
        {{0, 0}},
        {{0, 2}, {-1, 1}},
        {{1, 2}, {1, 3}},
        {{1, 1}, {0, 2}},
        {{-1, 0}, {0, 2}, {1, 2}},
        {{0, 1}, {5, 5}, {-1, 1}},
        {{0, 1}, {-1, 0}, {2, 3}, {0, 2}},
    };
    return shapes;
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (const Shape& shape : Shapes()) {
        const LONG dims = static_cast<LONG>(shape.size());
        for (LONG d = 1; d <= dims; ++d) {
            const Dim dim = shape[d - 1];
            const LONG middle = dim.lower + (dim.upper - dim.lower + 1) / 2;
            for (LONG at : {dim.lower, middle, dim.upper, dim.upper + 1, dim.upper + 3}) {
                cases.push_back({shape, Op::Insert, d, at});
            }
            for (LONG at : {dim.lower, middle, dim.upper}) {
                if (at > dim.upper) continue;
                for (bool on : {true, false}) cases.push_back({shape, Op::Delete, d, at, 0, on});
            }
            cases.push_back({shape, Op::DeleteDim, d});
        }
        for (LONG p = -1; p <= dims + 2; ++p) {
            cases.push_back({shape, Op::InsertDim, p, 0, 1});
            cases.push_back({shape, Op::InsertDim, p, -2, -2});
            cases.push_back({shape, Op::InsertDim, p, 7, 8});
        }
    }
    return cases;
}

TEST(ReshapePlacement, EveryElementLandsWhereTheEffectSays) {
    int accepted = 0;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(Name(c));
        testing_support::StorePtr store = testing_support::MakeStore(c.shape);
        ASSERT_TRUE(store);
        testing_support::TagElements(*store);

        reshape_model::Model expected = reshape_model::ModelOf(store->Descriptor());
        const auto strings = reshape_checks::StringsByTag(store->Descriptor());
        const reshape_checks::Snapshot before(*store);
        const HRESULT want = Apply(expected, c);

        const HRESULT hr = Apply(*store, c);
        ASSERT_EQ(want, hr);
        if (SUCCEEDED(want)) {
            ++accepted;
            reshape_checks::ExpectHolds(*store, expected, strings);
        } else {
            before.ExpectSame(*store);
        }
        if (HasFailure()) break;  // one case's report is enough to go on
    }
    EXPECT_GT(accepted, 300);
}

// The same walks over elements that are not strings: a counted object at
// every position, so that a copy (a reference added) or a lost element
// (released while it should survive) shows in the counts.
TEST(ReshapePlacement, ObjectsMoveWithoutReferenceChanges) {
    using testing_support::CountingUnknown;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(Name(c));
        std::map<testing_support::Index, CountingUnknown*> objects;
        {
            testing_support::StorePtr store = testing_support::MakeStore(c.shape);
            ASSERT_TRUE(store);
            testing_support::ForEachIndex(c.shape, [&](const testing_support::Index& i) {
                CountingUnknown* object = CountingUnknown::Create();
                ASSERT_EQ(S_OK, testing_support::PutAt(*store, i, testing_support::Unk(object)));
                objects[i] = object;  // one reference ours, one the array's
            });

            reshape_model::Model expected;
            expected.shape = c.shape;
            for (const auto& entry : objects) expected.tags[entry.first] = testing_support::Tag(entry.first);
            const HRESULT want = Apply(expected, c);
            ASSERT_EQ(want, Apply(*store, c));

            // Each survivor sits where the model says, with its count unchanged;
            // each dropped one was released exactly once.
            std::map<std::string, int> seen;
            testing_support::ForEachIndex(testing_support::ShapeOf(store->Descriptor()),
                                          [&](const testing_support::Index& i) {
                                              VARIANT* v = testing_support::ElementOf(store->Descriptor(), i);
                                              if (V_VT(v) != VT_UNKNOWN) return;
                                              for (const auto& [from, object] : objects) {
                                                  if (object == V_UNKNOWN(v)) {
                                                      ++seen[testing_support::Tag(from)];
                                                      const auto want = expected.tags.find(i);
                                                      EXPECT_TRUE(want != expected.tags.end() &&
                                                                  want->second == testing_support::Tag(from))
                                                          << "object from " << testing_support::Tag(from)
                                                          << " found at " << testing_support::Tag(i);
                                                  }
                                              }
                                          });
            for (const auto& [from, object] : objects) {
                const std::string tag = testing_support::Tag(from);
                const bool survives = std::any_of(expected.tags.begin(), expected.tags.end(),
                                                  [&](const auto& e) { return e.second == tag; });
                EXPECT_EQ(survives ? 1 : 0, seen[tag]) << "object from " << tag;
                EXPECT_EQ(survives ? 2u : 1u, object->refs()) << "object from " << tag;
            }
        }
        // The store is gone: only our own references are left.
        for (const auto& [from, object] : objects) {
            EXPECT_EQ(1u, object->refs());
            object->Release();
        }
        EXPECT_EQ(0, CountingUnknown::live());
        if (HasFailure()) break;
    }
}

}  // namespace
