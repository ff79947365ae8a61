// The mover against the reshape model: random shapes (1-10 dimensions,
// negative, zero and huge lower bounds, empty dimensions) and random
// sequences of reshapes, ReDim included, run on the store and on the model
// side by side. After every call both answer the same, have the same shape,
// and every element sits where the model put it: the very BSTR or the very
// object it was (moved, never copied), the dropped ones released exactly
// once. Sequences lean on the last dimension so that the store's spare
// capacity is grown, used and given back on the way, and the mover takes
// both its paths, in place and into a new buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/array_store.h"
#include "support/array_model.h"
#include "support/counting_unknown.h"
#include "support/reshape_model.h"

namespace {

using testing_support::CountingUnknown;
using testing_support::Dim;
using testing_support::Index;
using testing_support::Shape;

constexpr LONG Max32 = INT32_MAX;
constexpr LONG Min32 = INT32_MIN;

// What a store holds where: the model holds identities as numbers, the store
// the values those numbers stand for.
struct Value {
    // One of the two is set. The string belongs to the store and is kept here only to compare
    // addresses, so it may dangle once the store drops the element; the object is held by a
    // reference of its own and stays valid to be counted.
    BSTR text = nullptr;
    CountingUnknown* object = nullptr;
};

class Differential {
public:
    explicit Differential(uint32_t seed) : random_(seed) {}
    ~Differential() {
        ArrayStore::Destroy(&store_);
        for (auto& [id, value] : values_) {
            if (value.object) value.object->Release();
        }
    }

    // A random shape of at most `limit` elements.
    Shape RandomShape(UINT dims, ULONGLONG limit) {
        // Draws whole shapes until one is small enough. A shape with an empty dimension has a
        // product of 0 and so fits any limit.
        for (;;) {
            Shape shape;
            ULONGLONG total = 1;
            for (UINT d = 0; d < dims; ++d) {
                // The more dimensions, the fewer indices each may have, so that most draws are
                // usable: three dimensions of 7 give 343 elements, while ten of 2 can give 1024
                // and may have to be drawn again.
                const LONG most = dims > 6 ? 2 : dims > 3 ? 4 : 7;
                LONG count = Pick(0, most);
                if (count == 0 && Pick(0, 3) != 0) count = 1;  // empty dimensions now and then
                total *= static_cast<ULONGLONG>(count);
                LONG lower = RandomLower(count);
                if (count == 0 && lower == Min32) lower = Min32 + 1;  // an empty one ends above it
                shape.push_back({lower, 0});
                // The upper bound is inclusive and worked out in 64 bits: lower 5 with count 3
                // ends at 7, and with count 0 at 4, one below the lower bound.
                shape.back().upper = static_cast<LONG>(static_cast<LONGLONG>(shape.back().lower) + count - 1);
            }
            if (total <= limit) return shape;
        }
    }

    LONG RandomLower(LONG count) {
        // Half of the cases are ordinary small bounds; the others sit at or near the ends of the
        // LONG range, where careless bound arithmetic would overflow. The top case needs the
        // count: for 3 it starts at Max32 - 3 and ends at Max32 - 1.
        switch (Pick(0, 7)) {
            case 0: return 0;
            case 1: return 1;
            case 2: return Pick(-5, -1);
            case 3: return Min32;
            case 4: return static_cast<LONG>(Max32 - count);  // upper bound at 2^31 - 2
            case 5: return Pick(-100000, 100000);
            case 6: return Min32 + Pick(0, 3);
            default: return Pick(2, 9);
        }
    }

    void Start(const Shape& shape) {
        ::shape::Extents extents;
        ASSERT_EQ(S_OK, testing_support::ExtentsOf(shape, &extents));
        ASSERT_EQ(S_OK, ArrayStore::Create(extents, &store_));
        model_ = reshape_model::Model{true, shape, {}};
        Fill();
    }

    // Gives every empty element of both a fresh identity: a string, a
    // counted object, or nothing.
    void Fill() {
        if (!store_->Descriptor()) return;
        testing_support::ForEachIndex(testing_support::ShapeOf(store_->Descriptor()), [&](const Index& i) {
            VARIANT* mine = testing_support::ElementOf(store_->Descriptor(), i);
            ASSERT_TRUE(mine);
            if (V_VT(mine) != VT_EMPTY || Pick(0, 5) == 0) return;
            const LONG id = next_++;
            Value value;
            if (id % 3 == 0) {
                value.object = CountingUnknown::Create();  // ours; the store takes one of its own
                ASSERT_EQ(S_OK, testing_support::PutAt(*store_, i, testing_support::Unk(value.object)));
            } else {
                ASSERT_EQ(S_OK, testing_support::PutAt(*store_, i, testing_support::Str("#" + std::to_string(id))));
                value.text = V_BSTR(testing_support::ElementOf(store_->Descriptor(), i));  // the store's copy
            }
            values_[id] = value;
            model_.tags[i] = std::to_string(id);
        });
    }

    enum Op { Insert, Delete, InsertDim, DeleteDim, ReDim };

    bool HasArray() const { return store_->Descriptor() != nullptr; }
    LONG Lower(LONG d) const { return store_->LowerBoundOf(static_cast<SHORT>(d)); }
    LONG Upper(LONG d) const { return store_->UpperBoundOf(static_cast<SHORT>(d)); }

    // One given call on both, then the comparison.
    void Do(Op op, LONG a, LONG b, LONG c = 0) {
        // For Insert and Delete, a is the dimension and b the index; for InsertDim, a is the
        // position and b and c are the new bounds.
        std::string what;
        HRESULT mine = S_OK, theirs = S_OK;
        const std::string args = std::to_string(a) + ", " + std::to_string(b);
        switch (op) {
            case Insert:
                what = "Insert(" + args + ")";
                mine = store_->InsertIndex(a, b);
                theirs = reshape_model::InsertIndex(model_, a, b);
                break;
            case Delete:
                what = "Delete(" + args + ")";
                // Automatic redimensioning is fixed to on here, whereas Step also draws it as off.
                mine = store_->DeleteIndex(a, b, true);
                theirs = reshape_model::DeleteIndex(model_, a, b, true);
                break;
            case InsertDim:
                what = "InsertDim(" + args + ", " + std::to_string(c) + ")";
                mine = store_->InsertDimension(a, b, c);
                theirs = reshape_model::InsertDimension(model_, a, b, c);
                break;
            default:
                return;
        }
        // Refusals count as answers: both sides must return the same HRESULT, and the comparison
        // that follows shows that both were left in the same state.
        EXPECT_EQ(theirs, mine) << what;
        ExpectSame(what);
    }

    // One random reshape on both.
    std::string Step() {
        const UINT dims = store_->DimensionCount();
        const bool autoReDim = Pick(0, 4) != 0;
        const LONG last = static_cast<LONG>(dims);
        const LONG d = dims ? (Pick(0, 1) ? last : Pick(1, last)) : 1;
        const LONG lower = dims ? store_->LowerBoundOf(static_cast<SHORT>(d)) : 0;
        const LONG upper = dims ? store_->UpperBoundOf(static_cast<SHORT>(d)) : -1;
        auto around = [&](LONGLONG from, LONGLONG to) {
            const LONGLONG v = from + Pick(0, static_cast<LONG>(to - from));
            return static_cast<LONG>(v < Min32 ? Min32 : v > Max32 ? Max32 : v);
        };
        HRESULT mine = S_OK, theirs = S_OK;
        std::string what;
        switch (Pick(0, 9)) {
            case 0:
            case 1:
            case 2: {  // mostly appends and inserts inside
                const LONG at = around(static_cast<LONGLONG>(upper) - 1, static_cast<LONGLONG>(upper) + 3);
                what = "Insert(" + std::to_string(d) + ", " + std::to_string(at) + ")";
                mine = store_->InsertIndex(d, at);
                theirs = reshape_model::InsertIndex(model_, d, at);
                break;
            }
            case 3:
            case 4: {
                const LONG at = around(static_cast<LONGLONG>(lower) - 1, static_cast<LONGLONG>(upper) + 1);
                what = "Delete(" + std::to_string(d) + ", " + std::to_string(at) + ")";
                mine = store_->DeleteIndex(d, at, autoReDim);
                theirs = reshape_model::DeleteIndex(model_, d, at, autoReDim);
                break;
            }
            case 5: {
                const LONG p = Pick(-1, static_cast<LONG>(dims) + 2);
                const LONG lo = Pick(0, 2) ? Pick(-3, 3) : RandomLower(2);
                const LONG hi = static_cast<LONG>(std::min<LONGLONG>(Max32, static_cast<LONGLONG>(lo) + Pick(-1, 2)));
                what = "InsertDim(" + std::to_string(p) + ", " + std::to_string(lo) + ", " + std::to_string(hi) + ")";
                mine = store_->InsertDimension(p, lo, hi);
                theirs = reshape_model::InsertDimension(model_, p, lo, hi);
                break;
            }
            case 6: {
                const LONG at = Pick(0, static_cast<LONG>(dims) + 1);
                what = "DeleteDim(" + std::to_string(at) + ")";
                mine = store_->DeleteDimension(at);
                theirs = reshape_model::DeleteDimension(model_, at);
                break;
            }
            default: {  // ReDim near the old shape, to as many, fewer or more dimensions
                Shape to;
                const UINT newDims = static_cast<UINT>(std::max(1, std::min(10, static_cast<int>(dims) + static_cast<int>(Pick(-2, 2)))));
                for (UINT k = 0; k < newDims; ++k) {
                    Dim b{0, 0};
                    if (k < dims && Pick(0, 3) != 0) {
                        const LONG lo = store_->LowerBoundOf(static_cast<SHORT>(k + 1));
                        const LONG hi = store_->UpperBoundOf(static_cast<SHORT>(k + 1));
                        b.lower = around(static_cast<LONGLONG>(lo) - 1, static_cast<LONGLONG>(lo) + 1);
                        b.upper = around(static_cast<LONGLONG>(hi) - 2, static_cast<LONGLONG>(hi) + (k + 1 == newDims ? 6 : 1));
                    } else {
                        b.lower = Pick(-2, 2);
                        b.upper = b.lower + Pick(-1, newDims > 5 ? 1 : 2);
                    }
                    to.push_back(b);
                }
                what = "ReDim " + testing_support::ShapeText(to);
                mine = testing_support::ReDim(*store_, to);
                std::vector<std::pair<LONG, LONG>> bounds;
                for (const Dim& b : to) bounds.emplace_back(b.lower, b.upper);
                theirs = reshape_model::ReDim(model_, bounds);
                break;
            }
        }
        EXPECT_EQ(theirs, mine) << what;
        return what;
    }

    // Both hold the same shape and every element where the model has it.
    void ExpectSame(const std::string& what) {
        SCOPED_TRACE(what);
        ASSERT_EQ(model_.hasArray, store_->Descriptor() != nullptr);
        const Shape shape = model_.hasArray ? model_.shape : Shape{};
        ASSERT_EQ(store_->DimensionCount(), shape.size());
        for (UINT d = 1; d <= shape.size(); ++d) {
            ASSERT_EQ(store_->LowerBoundOf(static_cast<SHORT>(d)), shape[d - 1].lower);
            ASSERT_EQ(store_->UpperBoundOf(static_cast<SHORT>(d)), shape[d - 1].upper);
        }
        ASSERT_EQ(testing_support::ShapeText(shape),
                  testing_support::ShapeText(testing_support::ShapeOf(store_->Descriptor())));
        std::map<LONG, int> present;
        testing_support::ForEachIndex(shape, [&](const Index& i) {
            const auto theirs = model_.tags.find(i);
            LONG index[MaxDimensions] = {};
            for (size_t k = 0; k < i.size(); ++k) index[k] = i[k];
            const VARIANT* mine = testing_support::ElementAt(*store_, index);
            ASSERT_EQ(mine, testing_support::ElementOf(store_->Descriptor(), i)) << "the layout is the platform's";
            if (theirs == model_.tags.end()) {
                EXPECT_EQ(V_VT(mine), VT_EMPTY) << testing_support::Tag(i);
                return;
            }
            const LONG id = std::stol(theirs->second);
            ++present[id];
            const Value& value = values_.at(id);
            if (value.object) {
                ASSERT_EQ(V_VT(mine), VT_UNKNOWN) << testing_support::Tag(i);
                EXPECT_EQ(V_UNKNOWN(mine), value.object) << testing_support::Tag(i);
            } else {
                ASSERT_EQ(V_VT(mine), VT_BSTR) << testing_support::Tag(i);
                EXPECT_EQ(V_BSTR(mine), value.text) << "moved, not copied: " << testing_support::Tag(i);
            }
        });
        // Every identity not present any more was released exactly once.
        for (auto it = values_.begin(); it != values_.end();) {
            const bool kept = present.count(it->first) != 0;
            if (it->second.object) {
                EXPECT_EQ(it->second.object->refs(), kept ? 2u : 1u) << "#" << it->first;
            }
            if (kept) {
                ++it;
                continue;
            }
            if (it->second.object) it->second.object->Release();
            it = values_.erase(it);
        }
    }

    void Run(int steps) {
        for (int s = 0; s < steps && !::testing::Test::HasFatalFailure(); ++s) {
            const std::string what = Step();
            ExpectSame(what);
            if (::testing::Test::HasFailure()) return;
            if (!store_->Descriptor()) return;
            if (Pick(0, 2) == 0) Fill();
        }
    }

    // Both ends are included, and from must not exceed to.
    LONG Pick(LONG from, LONG to) {
        return std::uniform_int_distribution<LONG>(from, to)(random_);
    }

private:
    std::mt19937 random_;
    ArrayStore* store_ = nullptr;
    reshape_model::Model model_;
    std::map<LONG, Value> values_;
    LONG next_ = 1;
};

TEST(BlockMoverDifferential, RandomShapesAndReshapesMatchTheModel) {
    // A baseline rather than zero, so that objects held elsewhere do not disturb the comparison at
    // the end.
    const int live = CountingUnknown::live();
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Declared inside the loop so that each run is destroyed, and its references given up,
        // before the live count is compared. The traces name the seed and shape, which is all it
        // takes to repeat a failing run.
        Differential run(seed);
        const UINT dims = static_cast<UINT>(run.Pick(1, 10));
        const Shape shape = run.RandomShape(dims, 400);
        SCOPED_TRACE("from " + testing_support::ShapeText(shape));
        run.Start(shape);
        run.Run(12);
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_EQ(CountingUnknown::live(), live) << "every object released";
}

// Long runs of appends and deletes at the end of the last dimension: the
// spare capacity grows geometrically, is used in place and given back, and
// every step still matches the model.
TEST(BlockMoverDifferential, AppendsAndDeletesAtTheEndMatchTheModel) {
    const int live = CountingUnknown::live();
    // The third shape begins 40 below the highest LONG, so 50 appends to its last dimension run
    // into that limit and the answers there are compared too.
    const Shape shapes[] = {{{1, 1}}, {{-2, 0}, {5, 5}}, {{0, 1}, {0, 0}, {Max32 - 40, Max32 - 40}}};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(testing_support::ShapeText(shape));
        // The seed only affects Fill here; the calls themselves follow a fixed pattern.
        Differential run(7);
        run.Start(shape);
        const LONG last = static_cast<LONG>(shape.size());
        for (int k = 0; k < 50 && !::testing::Test::HasFailure(); ++k) {
            // Every seventh insert, from the first on, aims two indices past the next one: with an
            // upper bound of 10 it goes to 13 instead of 11. The sum is made in 64 bits and capped
            // at Max32 in the call.
            const LONGLONG at = static_cast<LONGLONG>(run.Upper(last)) + 1 + (k % 7 == 0 ? 2 : 0);
            run.Do(Differential::Insert, last, static_cast<LONG>(std::min<LONGLONG>(at, Max32)));
            if (k % 5 == 0) run.Fill();
        }
        for (int k = 0; k < 60 && !::testing::Test::HasFailure() && run.HasArray(); ++k) {
            // Every third delete takes the second index, so that the elements behind it have to
            // move; the others take the last index.
            const LONG at = k % 3 == 0 ? run.Lower(last) + 1 : run.Upper(last);
            run.Do(Differential::Delete, last, at);
            // An insert after every fourth delete, so shrinking is broken up by growth instead of
            // running straight down.
            if (k % 4 == 0) run.Do(Differential::Insert, last, run.Upper(last));
        }
    }
    // The runs ended with their loop bodies, so the count has to be back at the baseline.
    EXPECT_EQ(CountingUnknown::live(), live);
}

}  // namespace
