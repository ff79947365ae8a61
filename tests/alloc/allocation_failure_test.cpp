// Every store operation that allocates, run with its 1st, 2nd, ... allocation
// failing until it runs without reaching the failure. After each failed call
// the store must answer a clear failure code and be exactly as it was: the
// same shape, the same values, the same live blocks (so every string and
// nested array still at its address, nothing freed, nothing leaked) and the
// same reference counts. A call that absorbs the failure and succeeds must
// leave exactly what a call without failure leaves.
//
// The failures come from the native platform's test-only allocation seam, so
// this test exists in the native builds only.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/store_support.h"
#include "support/converted_calls.h"
#include "platform/native/allocation_fault.h"
#include "support/element_access.h"

namespace {

using namespace store_tests;
namespace fault = platform_native::allocation_fault;

// No operation here needs anywhere near this many allocations; a loop that
// reaches it means a call keeps allocating after its armed failure.
constexpr uint64_t kMaxAttempts = 200;

// The known contents every row starts from: a 3 x 4 array, dimension 2 from
// 0 so that index 0 is a real element (a failed index conversion that fell
// back to 0 would land on it). Elements are tagged strings "r,c", except a
// counting object at (2,1), a nested array of two strings at (3,2), an
// integer at (1,3) and an empty element at (3,3).
const Bounds kShape = {{1, 3}, {0, 3}};

SAFEARRAY* NestedStrings() {
    return List({Str("n1"), Str("n2")});
}

// An index list of any length, as Get and Set take it.
SAFEARRAY* IndexList(const Idx& idx) {
    SAFEARRAY* list = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(idx.size()));
    for (LONG k = 0; k < static_cast<LONG>(idx.size()); ++k) {
        VARIANT v = I4(idx[k]);
        PutVariant(list, &k, &v);
    }
    return list;
}

// One row's world: the store, its counting object, and the inputs and
// outputs of the call under test, all made before the failure is armed.
struct World {
    Store store;
    Store created;  // what CreateStore makes
    CountingUnknown* object = nullptr;
    unique_safearray list;     // bound pairs or an index list
    unique_variant value;      // a value to write
    BSTR referenced = nullptr;  // what a by-reference value points at
    unique_variant out;        // where a read lands; starts empty
    std::vector<VARIANT> rest;  // Value's nine optional indices

    World() {
        object = CountingUnknown::Create();
        EXPECT_EQ(Create(store, kShape), S_OK);
        ForEachIndex(kShape, [&](const Idx& i) {
            unique_variant v;
            if (i == Idx{2, 1}) {
                *v.get() = Unk(object);
            } else if (i == Idx{3, 2}) {
                V_VT(v.get()) = VT_ARRAY | VT_VARIANT;
                V_ARRAY(v.get()) = NestedStrings();
            } else if (i == Idx{1, 3}) {
                *v.get() = I4(13);
            } else if (i == Idx{3, 3}) {
                return;
            } else {
                *v.get() = Str(Tag(i));
            }
            unique_safearray at(IndexList(i));
            EXPECT_EQ(SetByList(*store, at.get(), v.get()), S_OK);
        });
        for (int k = 0; k < 9; ++k) rest.push_back(Missing());
    }
    ~World() {
        for (VARIANT& v : rest) VariantClear(&v);
        value.reset();
        SysFreeString(referenced);
        store.destroy();
        created.destroy();
        object->Release();
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;
};

// A value in words, nested arrays included, the counting object by name.
std::string Deep(const VARIANT& v, const World& w) {
    if (V_VT(&v) == (VT_ARRAY | VT_VARIANT)) {
        std::string s = "[";
        SAFEARRAY* a = V_ARRAY(&v);
        LONG lo = 0, hi = -1;
        SafeArrayGetLBound(a, 1, &lo);
        SafeArrayGetUBound(a, 1, &hi);
        for (LONG k = lo; k <= hi; ++k) {
            unique_variant e;
            SafeArrayGetElement(a, &k, e.get());
            s += Deep(*e.get(), w) + ";";
        }
        return s + "]";
    }
    if (V_VT(&v) == VT_UNKNOWN) return V_UNKNOWN(&v) == w.object ? "<object>" : "<other object>";
    return Describe(v);
}

// What a caller can see of a world, plus what only the seam sees.
struct Snapshot {
    Bounds shape;
    std::map<Idx, std::string> values;
    bool hasCreated = false;
    Bounds createdShape;
    std::string out;
    ULONG objectRefs = 0;
    std::vector<uintptr_t> blocks;  // live platform blocks, by address

    bool SameVisible(const Snapshot& o) const {
        return shape == o.shape && values == o.values && hasCreated == o.hasCreated &&
               createdShape == o.createdShape && out == o.out && objectRefs == o.objectRefs;
    }
};

Bounds ShapeThroughStore(const ArrayStore* s) {
    Bounds b;
    if (!s) return b;
    for (UINT d = 1; d <= s->DimensionCount(); ++d) {
        const SHORT dim = static_cast<SHORT>(d);
        b.push_back({s->LowerBoundOf(dim), s->UpperBoundOf(dim)});
    }
    return b;
}

std::ostream& operator<<(std::ostream& os, const Snapshot& s) {
    os << "shape";
    for (const auto& b : s.shape) os << " (" << b.lower << ".." << b.upper << ")";
    os << "; values";
    for (const auto& [i, v] : s.values) os << " " << Tag(i) << "=" << v;
    os << "; created " << s.hasCreated << "; out " << s.out << "; object refs " << s.objectRefs
       << "; " << s.blocks.size() << " blocks";
    return os;
}

// Taken with the seam disarmed: the blocks first, before the reads below
// allocate (and free) copies of their own.
Snapshot Take(World& w) {
    Snapshot s;
    s.blocks = fault::Blocks();
    s.objectRefs = w.object->refs();
    s.shape = ShapeThroughStore(w.store.get());
    ForEachIndex(s.shape, [&](const Idx& i) {
        unique_safearray list(IndexList(i));
        unique_variant e;
        const HRESULT hr = GetByList(*w.store, list.get(), e.get());
        s.values[i] = SUCCEEDED(hr) ? Deep(*e.get(), w) : "<read failed>";
    });
    s.hasCreated = w.created.get() != nullptr;
    s.createdShape = ShapeThroughStore(w.created.get());
    s.out = Deep(*w.out.get(), w);
    // The reads above took and dropped references of their own.
    EXPECT_EQ(w.object->refs(), s.objectRefs);
    return s;
}

// One operation: what it needs made beforehand, the call itself, and the
// failure codes that name a lack of memory for it.
struct Row {
    const char* name;
    std::function<void(World&)> prepare;
    std::function<HRESULT(World&)> call;
    std::vector<HRESULT> failures;
};

void NoInputs(World&) {}

HRESULT Value(World& w, LONG index1, bool write) {
    const std::vector<VARIANT>& r = w.rest;
    ElementIndex index;
    const HRESULT hr = element_indices::FromValue(*w.store, &index, index1, r[0], r[1], r[2], r[3],
                                                  r[4], r[5], r[6], r[7], r[8]);
    if (FAILED(hr)) return hr;
    return write ? w.store->Put(index, w.value.get()) : w.store->Get(index, w.out.get());
}

// The platform's answers for a safe array it could not create, as each
// operation reports them, and the allocator's.
const std::vector<HRESULT> kReDimFailures = {E_FAIL, E_OUTOFMEMORY};
const std::vector<HRESULT> kReshapeFailures = {DISP_E_BADINDEX, E_OUTOFMEMORY};
const std::vector<HRESULT> kCopyFailures = {E_OUTOFMEMORY};

std::function<void(World&)> Pairs(Bounds b) {
    return [b](World& w) { w.list.reset(PairsOf(b)); };
}
std::function<void(World&)> Index(std::initializer_list<LONG> i) {
    const Idx idx(i);
    return [idx](World& w) { w.list.reset(IndexList(idx)); };
}

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {"CreateStore", Pairs({{1, 2}, {-1, 1}}),
         [](World& w) { return CreateFromPairs(w.list.get(), w.created.put()); },
         {E_FAIL, E_OUTOFMEMORY}},
        {"ReDim grow", Pairs({{1, 4}, {0, 5}}),
         [](World& w) { return ReDimFromPairs(*w.store, w.list.get()); }, kReDimFailures},
        {"ReDim shrink", Pairs({{1, 2}, {0, 2}}),
         [](World& w) { return ReDimFromPairs(*w.store, w.list.get()); }, kReDimFailures},
        {"ReDim to more dimensions", Pairs({{1, 3}, {0, 3}, {5, 6}}),
         [](World& w) { return ReDimFromPairs(*w.store, w.list.get()); }, kReDimFailures},
        {"ReDim to fewer dimensions", Pairs({{1, 3}}),
         [](World& w) { return ReDimFromPairs(*w.store, w.list.get()); }, kReDimFailures},
        {"Insert inside dimension 1", NoInputs,
         [](World& w) { return w.store->InsertIndex(1, 2); }, kReshapeFailures},
        {"Insert inside dimension 2", NoInputs,
         [](World& w) { return w.store->InsertIndex(2, 1); }, kReshapeFailures},
        {"Insert past the end", NoInputs,
         [](World& w) { return w.store->InsertIndex(2, 6); }, kReshapeFailures},
        {"Delete inside dimension 1", NoInputs,
         [](World& w) { return w.store->DeleteIndex(1, 2, true); }, kReshapeFailures},
        {"Delete inside dimension 2", NoInputs,
         [](World& w) { return w.store->DeleteIndex(2, 1, true); }, kReshapeFailures},
        {"InsertDim in front", NoInputs,
         [](World& w) { return w.store->InsertDimension(1, 0, 1); }, kReshapeFailures},
        {"InsertDim at the end", NoInputs,
         [](World& w) { return w.store->InsertDimension(3, -2, 0); }, kReshapeFailures},
        {"DeleteDim 1", NoInputs,
         [](World& w) { return w.store->DeleteDimension(1); }, kReshapeFailures},
        {"DeleteDim 2", NoInputs,
         [](World& w) { return w.store->DeleteDimension(2); }, kReshapeFailures},
        // Clear may also empty the elements in place without any allocation.
        {"Clear", NoInputs, [](World& w) { return w.store->Clear(); }, kReDimFailures},
        {"Value write of a string", [](World& w) { *w.value.put() = Str("written"); },
         [](World& w) { return Value(w, 2, true); }, kCopyFailures},
        {"Value write of a nested array",
         [](World& w) {
             V_VT(w.value.put()) = VT_ARRAY | VT_VARIANT;
             V_ARRAY(w.value.get()) = NestedStrings();
         },
         [](World& w) { return Value(w, 1, true); }, kCopyFailures},
        // A script variable arrives by reference; the store keeps a copy.
        {"Value write of a string variable by reference",
         [](World& w) {
             w.referenced = AllocBstr("referenced");
             V_VT(w.value.put()) = VT_BYREF | VT_BSTR;
             V_BSTRREF(w.value.get()) = &w.referenced;
         },
         [](World& w) { return Value(w, 3, true); }, kCopyFailures},
        {"Value read of a string", NoInputs, [](World& w) { return Value(w, 1, false); },
         kCopyFailures},
        {"Set of a string by index list",
         [](World& w) {
             Index({1, 2})(w);
             *w.value.put() = Str("written");
         },
         [](World& w) { return SetByList(*w.store, w.list.get(), w.value.get()); },
         kCopyFailures},
        {"Set of a nested array by index list",
         [](World& w) {
             Index({2, 3})(w);
             V_VT(w.value.put()) = VT_ARRAY | VT_VARIANT;
             V_ARRAY(w.value.get()) = NestedStrings();
         },
         [](World& w) { return SetByList(*w.store, w.list.get(), w.value.get()); },
         kCopyFailures},
        {"Get of a string by index list", Index({2, 2}),
         [](World& w) { return GetByList(*w.store, w.list.get(), w.out.get()); },
         kCopyFailures},
        {"Get of a nested array by index list", Index({3, 2}),
         [](World& w) { return GetByList(*w.store, w.list.get(), w.out.get()); },
         kCopyFailures},
    };
    return rows;
}

// Index conversions that need a copy of a string: no memory for it must be
// reported, never taken as index 0 (element (r,0) exists).
const std::vector<Row>& IndexConversionRows() {
    static const std::vector<Row> rows = {
        {"Value write with a string index",
         [](World& w) {
             VariantClear(&w.rest[0]);
             w.rest[0] = Str("2");
             *w.value.put() = I4(99);
         },
         [](World& w) { return Value(w, 1, true); }, kCopyFailures},
        {"Value read with a string index",
         [](World& w) {
             VariantClear(&w.rest[0]);
             w.rest[0] = Str("2");
         },
         [](World& w) { return Value(w, 1, false); }, kCopyFailures},
        {"Set with a string entry in the index list",
         [](World& w) {
             w.list.reset(List({I4(1), Str("2")}));
             *w.value.put() = I4(99);
         },
         [](World& w) { return SetByList(*w.store, w.list.get(), w.value.get()); },
         kCopyFailures},
        {"Get with a string entry in the index list",
         [](World& w) { w.list.reset(List({I4(1), Str("2")})); },
         [](World& w) { return GetByList(*w.store, w.list.get(), w.out.get()); },
         kCopyFailures},
    };
    return rows;
}

bool IsOneOf(HRESULT hr, const std::vector<HRESULT>& codes) {
    for (HRESULT c : codes) {
        if (hr == c) return true;
    }
    return false;
}

class AllocationFailure : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        fault::Disarm();
        fault::TrackBlocks(true);
    }
    void TearDown() override {
        fault::Disarm();
        fault::TrackBlocks(false);
        StoreTest::TearDown();
    }

    // Runs one row with every allocation in turn failing.
    void RunRow(const Row& row) {
        SCOPED_TRACE(row.name);
        Snapshot expected;
        uint64_t needed = 0;
        {
            World w;
            row.prepare(w);
            fault::FailNth(0);
            ASSERT_EQ(row.call(w), S_OK) << "without a failure";
            needed = fault::Attempts();
            expected = Take(w);
        }
        if (needed > 0) ++allocatingRows_;

        for (uint64_t n = 1; n <= kMaxAttempts; ++n) {
            SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
            const int64_t blocksBefore = fault::LiveBlocks();
            const int objectsBefore = CountingUnknown::live();
            bool fired = false;
            {
                World w;
                row.prepare(w);
                const Snapshot before = Take(w);
                HRESULT hr = S_OK;
                {
                    fault::ScopedFailure arm(n);
                    hr = row.call(w);
                    fired = fault::Fired();
                }
                const Snapshot after = Take(w);
                if (!fired) {
                    EXPECT_EQ(hr, S_OK);
                    EXPECT_TRUE(after.SameVisible(expected)) << after << "\nexpected " << expected;
                } else if (FAILED(hr)) {
                    EXPECT_TRUE(IsOneOf(hr, row.failures)) << std::hex << "answer 0x" << hr;
                    EXPECT_TRUE(after.SameVisible(before)) << after << "\nbefore " << before;
                    EXPECT_EQ(after.blocks, before.blocks)
                        << "a block was freed, replaced or leaked by the failed call";
                } else {
                    // The call got round the failure; it must have done all it does.
                    EXPECT_TRUE(after.SameVisible(expected))
                        << "succeeded after a failed allocation, but left " << after
                        << "\nexpected " << expected;
                }
            }
            EXPECT_EQ(fault::LiveBlocks(), blocksBefore) << "platform blocks leaked";
            EXPECT_EQ(CountingUnknown::live(), objectsBefore) << "objects leaked";
            if (!fired || HasFailure()) return;
        }
        ADD_FAILURE() << "still allocating after " << kMaxAttempts << " allocations";
    }

    // Rows whose call allocated at all (an engine may do some reshapes in
    // place, and Clear may need no memory).
    int allocatingRows_ = 0;
};

// The seam itself: the armed allocation fails, the next one succeeds, and
// live blocks are counted.
TEST_F(AllocationFailure, SeamFailsExactlyTheArmedAllocation) {
    const int64_t live = fault::LiveBlocks();
    {
        fault::ScopedFailure arm(2);
        unique_bstr first(AllocBstr("first"));
        unique_bstr second(AllocBstr("second"));
        unique_bstr third(AllocBstr("third"));
        EXPECT_NE(first.get(), nullptr);
        EXPECT_EQ(second.get(), nullptr);
        EXPECT_NE(third.get(), nullptr);
        EXPECT_TRUE(fault::Fired());
        EXPECT_EQ(fault::Attempts(), 3u);
        EXPECT_EQ(fault::LiveBlocks(), live + 2);
        SAFEARRAYBOUND b = {4, 0};
        fault::FailNth(1);
        EXPECT_EQ(SafeArrayCreate(VT_VARIANT, 1, &b), nullptr);
        fault::FailNth(1);
        EXPECT_EQ(CoTaskMemAlloc(8), nullptr);
        unique_variant text = Owned(Str("text"));
        unique_variant copy;
        fault::FailNth(1);
        EXPECT_EQ(VariantCopy(copy.get(), text.get()), E_OUTOFMEMORY);
        EXPECT_EQ(V_VT(copy.get()), VT_EMPTY);
    }
    EXPECT_EQ(fault::LiveBlocks(), live);
}

TEST_F(AllocationFailure, EveryAllocatingOperationLeavesTheStoreAsItWas) {
    for (const Row& row : Rows()) RunRow(row);
    EXPECT_GE(allocatingRows_, 10) << "the seam failed almost nothing";
}

TEST_F(AllocationFailure, IndexConversionWithoutMemoryIsReportedNotTakenAsZero) {
    for (const Row& row : IndexConversionRows()) RunRow(row);
    EXPECT_EQ(allocatingRows_, 4);
}

}  // namespace
