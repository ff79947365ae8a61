// Reshapes and element ownership, and inverse operations: deleted elements
// are released exactly once, and inverse pairs give the array back.
#include <gtest/gtest.h>

#include <vector>

#include "engine/array_store.h"
#include "reshape_checks.h"
#include "support/array_model.h"
#include "support/counting_unknown.h"

namespace {

using testing_support::CountingUnknown;
using testing_support::Index;
using testing_support::Shape;

// One counted object per element of a one-dimensional store; the test keeps
// a reference of its own to each.
struct CountedElements {
    // Filled from index 1 in order, so the object stored at index i is objects[i - 1].
    testing_support::StorePtr store;
    std::vector<CountingUnknown*> objects;

    // ASSERT_ macros cannot be used in a constructor, so a failed PutAt is recorded and the loop
    // goes on; the object is still pushed, and the destructor gives up the test's reference to it.
    explicit CountedElements(LONG count) : store(testing_support::MakeStore({{1, count}})) {
        for (LONG i = 1; i <= count; ++i) {
            CountingUnknown* object = CountingUnknown::Create();
            EXPECT_EQ(S_OK, testing_support::PutAt(*store, {i}, testing_support::Unk(object)));
            objects.push_back(object);
        }
    }
    ~CountedElements() {
        // The store goes first, while the test's own references still hold the objects; the
        // Release calls below then give up the last ones.
        store.destroy();
        for (CountingUnknown* object : objects) object->Release();
    }
};

TEST(ReshapeRelease, DeleteReleasesTheDeletedElementOnce) {
    {
        CountedElements e(3);
        // Index 2 holds objects[1]; the element behind it closes the gap, so objects[2] moves from
        // index 3 to index 2.
        EXPECT_EQ(S_OK, e.store->DeleteIndex(1, 2, true));
        // The deleted element lost the store's reference, the others kept theirs.
        EXPECT_EQ(2u, e.objects[0]->refs());
        EXPECT_EQ(1u, e.objects[1]->refs());
        EXPECT_EQ(2u, e.objects[2]->refs());
        EXPECT_EQ(e.objects[2], V_UNKNOWN(testing_support::ElementOf(e.store->Descriptor(), {2})));
    }
    // Checked outside the inner scope because the test's own references last until the destructor
    // of e has run.
    EXPECT_EQ(0, CountingUnknown::live());
}

TEST(ReshapeRelease, RemovingTheArrayReleasesEveryElement) {
    {
        CountedElements e(1);
        // With the flag false, deleting the only index of the only dimension succeeds and leaves
        // no array, hence the null descriptor.
        EXPECT_EQ(S_OK, e.store->DeleteIndex(1, 1, false));
        EXPECT_EQ(nullptr, e.store->Descriptor());
        EXPECT_EQ(1u, e.objects[0]->refs());
    }
    EXPECT_EQ(0, CountingUnknown::live());
}

const std::vector<Shape>& InverseShapes() {
    static const std::vector<Shape> shapes = {
        {{1, 3}},
        {{-2, 0}},
        {{0, 1}, {-1, 1}},
        {{1, 1}, {3, 4}},
        {{-1, 0}, {0, 2}, {1, 2}},
        {{0, 1}, {-1, 0}, {2, 3}, {0, 1}},
    };
    return shapes;
}

// Runs `first` then `second` on a tagged store and expects the original
// array back, element for element and string for string.
template <class First, class Second>
void ExpectInverse(const Shape& shape, First first, Second second) {
    testing_support::StorePtr store = testing_support::MakeStore(shape);
    ASSERT_TRUE(store);
    testing_support::TagElements(*store);
    const reshape_checks::Snapshot before(*store);
    // ASSERT_ returns from this helper only, so the calling loops go on with their next case.
    ASSERT_EQ(S_OK, first(*store));
    ASSERT_EQ(S_OK, second(*store));
    EXPECT_EQ(testing_support::ShapeText(before.shape),
              testing_support::ShapeText(testing_support::ShapeOf(store->Descriptor())));
    EXPECT_EQ(before.contents, testing_support::Contents(store->Descriptor()));
    EXPECT_EQ(before.strings, testing_support::StringIdentities(store->Descriptor()));
}

TEST(ReshapeInverse, InsertDimThenDeleteDimAtTheSamePlace) {
    struct Bounds {
        LONG lower, upper;
    };
    for (const Shape& shape : InverseShapes()) {
        const LONG dims = static_cast<LONG>(shape.size());
        for (LONG p = 1; p <= dims + 1; ++p) {
            // The new dimension is 2, 1 or 3 indices wide. The old elements land at its lower
            // bound, which is the slab DeleteDimension keeps, so the pair cancels for each width.
            for (Bounds b : {Bounds{0, 1}, Bounds{-3, -3}, Bounds{5, 7}}) {
                SCOPED_TRACE(testing_support::ShapeText(shape) + ": InsertDim(" + std::to_string(p) + ", " +
                             std::to_string(b.lower) + ", " + std::to_string(b.upper) + ")");
                ExpectInverse(
                    shape, [&](ArrayStore& s) { return s.InsertDimension(p, b.lower, b.upper); },
                    [&](ArrayStore& s) { return s.DeleteDimension(p); });
            }
        }
    }
}

TEST(ReshapeInverse, InsertThenDeleteOfTheSameIndex) {
    for (const Shape& shape : InverseShapes()) {
        for (LONG d = 1; d <= static_cast<LONG>(shape.size()); ++d) {
            // Stops at upper + 1, which appends one index. An insert further out also adds the
            // indices in between, and a single delete would not undo that.
            for (LONG k = shape[d - 1].lower; k <= shape[d - 1].upper + 1; ++k) {
                SCOPED_TRACE(testing_support::ShapeText(shape) + ": Insert(" + std::to_string(d) + ", " +
                             std::to_string(k) + ")");
                // After the insert the dimension has at least two indices, so the delete leaves at
                // least one and the flag true never makes the dimension go.
                ExpectInverse(
                    shape, [&](ArrayStore& s) { return s.InsertIndex(d, k); },
                    [&](ArrayStore& s) { return s.DeleteIndex(d, k, true); });
            }
        }
    }
}

}  // namespace
