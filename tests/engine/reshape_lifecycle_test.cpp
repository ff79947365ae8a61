// Reshapes and the store's lock, element ownership and inverse operations:
// an earlier element read does not hinder a reshape, deleted elements are
// released exactly once, inverse pairs give the array back, and a refusal
// by the platform before or during the walk leaves the store as it was.
#include <gtest/gtest.h>

#include <vector>

#include "engine/array_store.h"
#include "engine/reshape_walk.h"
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
    testing_support::StorePtr store;
    std::vector<CountingUnknown*> objects;

    explicit CountedElements(LONG count) : store(testing_support::MakeStore({{1, count}})) {
        for (LONG i = 1; i <= count; ++i) {
            CountingUnknown* object = CountingUnknown::Create();
            *testing_support::ElementOf(store->array, {i}) = testing_support::Unk(object);
            objects.push_back(object);
        }
    }
    ~CountedElements() {
        store.reset();
        for (CountingUnknown* object : objects) object->Release();
    }
};

TEST(ReshapeLock, DeleteAfterAReadReleasesTheDeletedElementOnce) {
    {
        CountedElements e(3);
        ASSERT_EQ(S_OK, testing_support::ReadThroughStore(*e.store, {1}));
        ASSERT_TRUE(e.store->locked);

        EXPECT_EQ(S_OK, e.store->DeleteIndex(1, 2));
        EXPECT_FALSE(e.store->locked);
        // The old array was destroyed although the store had locked it: the
        // deleted element lost the array's reference, the others kept theirs.
        EXPECT_EQ(2u, e.objects[0]->refs());
        EXPECT_EQ(1u, e.objects[1]->refs());
        EXPECT_EQ(2u, e.objects[2]->refs());
        EXPECT_EQ(e.objects[2], V_UNKNOWN(testing_support::ElementOf(e.store->array, {2})));
    }
    EXPECT_EQ(0, CountingUnknown::live());
}

TEST(ReshapeLock, RemovingTheArrayAfterAReadReleasesEveryElement) {
    {
        CountedElements e(1);
        e.store->autoReDim = 0;
        ASSERT_EQ(S_OK, testing_support::ReadThroughStore(*e.store, {1}));
        EXPECT_EQ(S_OK, e.store->DeleteIndex(1, 1));
        EXPECT_EQ(nullptr, e.store->array);
        EXPECT_FALSE(e.store->locked);
        EXPECT_EQ(1u, e.objects[0]->refs());
    }
    EXPECT_EQ(0, CountingUnknown::live());
}

TEST(ReshapeLock, EveryReshapeAfterAReadInstallsAnUnlockedArray) {
    struct Call {
        const char* what;
        HRESULT (*run)(ArrayStore&);
    };
    const Call calls[] = {
        {"Insert", [](ArrayStore& s) { return s.InsertIndex(2, 1); }},
        {"Delete", [](ArrayStore& s) { return s.DeleteIndex(2, 1); }},
        {"InsertDim", [](ArrayStore& s) { return s.InsertDimension(1, 0, 1); }},
        {"DeleteDim", [](ArrayStore& s) { return s.DeleteDimension(1); }},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.what);
        testing_support::StorePtr store = testing_support::MakeStore({{1, 2}, {1, 3}});
        ASSERT_TRUE(store);
        ASSERT_EQ(S_OK, testing_support::ReadThroughStore(*store, {1, 1}));
        SAFEARRAY* old = store->array;
        EXPECT_EQ(S_OK, call.run(*store));
        EXPECT_NE(old, store->array);
        EXPECT_FALSE(store->locked);
        // The installed array holds no lock, so the platform can destroy it.
        SAFEARRAY* installed = store->array;
        store->array = nullptr;
        EXPECT_EQ(S_OK, SafeArrayDestroy(installed));
    }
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
    testing_support::TagElements(store->array);
    const reshape_checks::Snapshot before(*store);
    ASSERT_EQ(S_OK, first(*store));
    ASSERT_EQ(S_OK, second(*store));
    EXPECT_EQ(testing_support::ShapeText(before.shape),
              testing_support::ShapeText(testing_support::ShapeOf(store->array)));
    EXPECT_EQ(before.contents, testing_support::Contents(store->array));
    EXPECT_EQ(before.strings, testing_support::StringIdentities(store->array));
}

TEST(ReshapeInverse, InsertDimThenDeleteDimAtTheSamePlace) {
    struct Bounds {
        LONG lower, upper;
    };
    for (const Shape& shape : InverseShapes()) {
        const LONG dims = static_cast<LONG>(shape.size());
        for (LONG p = 1; p <= dims + 1; ++p) {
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
            for (LONG k = shape[d - 1].lower; k <= shape[d - 1].upper + 1; ++k) {
                SCOPED_TRACE(testing_support::ShapeText(shape) + ": Insert(" + std::to_string(d) + ", " +
                             std::to_string(k) + ")");
                ExpectInverse(
                    shape, [&](ArrayStore& s) { return s.InsertIndex(d, k); },
                    [&](ArrayStore& s) { return s.DeleteIndex(d, k); });
            }
        }
    }
}

// When the platform will not lock the old array's storage, the reshape is
// refused before anything moves and the platform's answer is passed on.
TEST(ReshapeRefusal, OldArrayThatCannotBeLocked) {
    struct Call {
        const char* what;
        HRESULT (*run)(ArrayStore&);
    };
    const Call calls[] = {
        {"Insert", [](ArrayStore& s) { return s.InsertIndex(2, 2); }},
        {"Delete", [](ArrayStore& s) { return s.DeleteIndex(2, 2); }},
        {"Delete removing a dimension", [](ArrayStore& s) { return s.DeleteIndex(1, 1); }},
        {"InsertDim", [](ArrayStore& s) { return s.InsertDimension(2, 0, 1); }},
        {"DeleteDim", [](ArrayStore& s) { return s.DeleteDimension(2); }},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.what);
        testing_support::StorePtr store = testing_support::MakeStore({{1, 1}, {1, 3}});
        ASSERT_TRUE(store);
        testing_support::TagElements(store->array);
        const reshape_checks::Snapshot before(*store);

        // Use up the platform's lock count.
        HRESULT refusal = S_OK;
        int held = 0;
        while (held < 1000000) {
            refusal = SafeArrayLock(store->array);
            if (FAILED(refusal)) break;
            ++held;
        }
        ASSERT_TRUE(FAILED(refusal)) << "the platform never refused a lock";

        EXPECT_EQ(refusal, call.run(*store));
        EXPECT_EQ(before.array, store->array);
        EXPECT_FALSE(store->locked);

        for (int i = 0; i < held; ++i) ASSERT_EQ(S_OK, SafeArrayUnlock(store->array));
        before.ExpectSame(*store);
    }
}

// A walk that runs off its new array, which only a faulty platform could
// cause: the elements already moved go back, and the store is as it was.
TEST(ReshapeRefusal, AddressRefusedMidWalkPutsMovedElementsBack) {
    for (bool readFirst : {false, true}) {
        SCOPED_TRACE(readFirst ? "store locked" : "store unlocked");
        testing_support::StorePtr store = testing_support::MakeStore({{1, 3}});
        ASSERT_TRUE(store);
        testing_support::TagElements(store->array);
        if (readFirst) {
            ASSERT_EQ(S_OK, testing_support::ReadThroughStore(*store, {1}));
        }
        const reshape_checks::Snapshot before(*store);

        BoundsList list;
        list.bound[0].lLbound = 1;
        list.bound[0].cElements = 2;  // one position short of the walk below
        reshape::NewArray fresh;
        ASSERT_EQ(S_OK, fresh.Create(1, list));
        store->srcLower[0] = store->dstLower[0] = 1;
        store->srcUpper[0] = store->dstUpper[0] = 3;
        reshape::WalkPlan plan;
        plan.oldDims = plan.newDims = 1;
        plan.moves = 3;

        const HRESULT hr = reshape::MoveSurvivors(*store, fresh.get(), plan);
        EXPECT_TRUE(FAILED(hr));
        before.ExpectSame(*store);
        EXPECT_EQ((std::vector<std::string>{"", ""}), testing_support::ValuesInOrder(fresh.get()));
    }
}

}  // namespace
