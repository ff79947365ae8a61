// For Each over a Plexum from C++: the enumerator that Invoke hands out for
// DISPID_NEWENUM, called through its function table. Elements are tagged
// with their own indices, so an element out of order or from outside the
// array shows where it came from; the expected walks are read back through
// Value, position by position, dimension 1 fastest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server_environment.h"
#include "support/counting_unknown.h"
#include "support/late_bound.h"
#include "support/variants.h"

namespace {

using namespace com_testing;
using namespace testing_support;

struct Bounds {
    LONG lower;
    LONG upper;
};

void ReDim(IPlexum* p, const std::vector<Bounds>& shape) {
    SAFEARRAY* list = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(2 * shape.size()));
    for (LONG k = 0; k < static_cast<LONG>(shape.size()); ++k) {
        VARIANT lower = I4(shape[k].lower);
        VARIANT upper = I4(shape[k].upper);
        LONG at = 2 * k;
        SafeArrayPutElement(list, &at, &lower);
        ++at;
        SafeArrayPutElement(list, &at, &upper);
    }
    unique_safearray owner(list);
    ASSERT_EQ(S_OK, p->ReDim(&list));
}

// Value's read of one element, by an index vector of any length.
unique_variant ValueAt(IPlexum* p, const std::vector<LONG>& index, HRESULT* hr = nullptr) {
    VARIANT rest[9];
    for (size_t k = 0; k < 9; ++k) rest[k] = k + 1 < index.size() ? I4(index[k + 1]) : Missing();
    unique_variant out;
    const HRESULT answer = p->get_Value(index[0], rest[0], rest[1], rest[2], rest[3], rest[4],
                                        rest[5], rest[6], rest[7], rest[8], out.get());
    if (hr) *hr = answer;
    return out;
}

void PutAt(IPlexum* p, const std::vector<LONG>& index, const VARIANT& value) {
    VARIANT rest[9];
    for (size_t k = 0; k < 9; ++k) rest[k] = k + 1 < index.size() ? I4(index[k + 1]) : Missing();
    ASSERT_EQ(S_OK, p->put_Value(index[0], rest[0], rest[1], rest[2], rest[3], rest[4], rest[5],
                                 rest[6], rest[7], rest[8], value));
}

// The object's current shape as its members tell it; empty without a store.
std::vector<Bounds> ShapeOf(IPlexum* p) {
    const UINT dims = Plexum::FromIPlexum(p)->DimensionCount();
    std::vector<Bounds> shape;
    for (UINT d = 1; d <= dims; ++d) {
        Bounds b{0, -1};
        p->get_LowerBound(static_cast<short>(d), &b.lower);
        p->get_UpperBound(static_cast<short>(d), &b.upper);
        shape.push_back(b);
    }
    return shape;
}

// Every index vector of a shape, dimension 1 turning fastest.
std::vector<std::vector<LONG>> IndicesInStorageOrder(const std::vector<Bounds>& shape) {
    std::vector<std::vector<LONG>> all;
    if (shape.empty()) return all;
    for (const Bounds& b : shape)
        if (b.upper < b.lower) return all;
    std::vector<LONG> index;
    for (const Bounds& b : shape) index.push_back(b.lower);
    for (;;) {
        all.push_back(index);
        size_t d = 0;
        while (d < shape.size() && index[d] == shape[d].upper) index[d] = shape[d].lower, ++d;
        if (d == shape.size()) return all;
        ++index[d];
    }
}

// What Value shows, element by element in storage order.
std::vector<std::string> ValuesInStorageOrder(IPlexum* p) {
    std::vector<std::string> values;
    for (const std::vector<LONG>& index : IndicesInStorageOrder(ShapeOf(p)))
        values.push_back(Describe(*ValueAt(p, index).get()));
    return values;
}

// An object of the given shape, each element the BSTR of its indices.
com_ptr<IPlexum> Tagged(const std::vector<Bounds>& shape) {
    com_ptr<IPlexum> p = NewPlexum();
    ReDim(p.get(), shape);
    for (const std::vector<LONG>& index : IndicesInStorageOrder(shape)) {
        unique_variant tag = Owned(Str(Tag(index)));
        PutAt(p.get(), index, *tag.get());
    }
    return p;
}

HRESULT InvokeNewEnum(IDispatch* d, WORD flags, VARIANT* result, DISPPARAMS* params = nullptr) {
    Arguments none;
    return LateCall(d, DISPID_NEWENUM, flags, params ? params : none.params(), result).hr;
}

// The enumerator as For Each takes it: Invoke, then QueryInterface on the
// unknown in the result.
com_ptr<IEnumVARIANT> EnumeratorOf(IPlexum* p) {
    unique_variant result;
    com_ptr<IEnumVARIANT> e;
    EXPECT_EQ(S_OK, InvokeNewEnum(p, DISPATCH_METHOD | DISPATCH_PROPERTYGET, result.get()));
    EXPECT_EQ(VT_UNKNOWN, V_VT(result.get()));
    if (V_VT(result.get()) == VT_UNKNOWN && V_UNKNOWN(result.get())) {
        EXPECT_EQ(S_OK, V_UNKNOWN(result.get())->QueryInterface(IID_IEnumVARIANT, e.put_void()));
    }
    return e;
}

// Next with chunks of `chunk` elements until it answers S_FALSE.
std::vector<std::string> Walk(IEnumVARIANT* e, ULONG chunk = 1) {
    std::vector<std::string> seen;
    std::vector<VARIANT> slots(chunk);
    for (int guard = 0; guard < 10000; ++guard) {
        ULONG fetched = 12345;
        const HRESULT hr = e->Next(chunk, slots.data(), &fetched);
        EXPECT_TRUE(hr == S_OK || hr == S_FALSE) << std::hex << hr;
        EXPECT_EQ(hr == S_OK, fetched == chunk);
        for (ULONG k = 0; k < fetched && k < chunk; ++k) {
            seen.push_back(Describe(slots[k]));
            VariantClear(&slots[k]);
        }
        if (hr != S_OK) break;
    }
    return seen;
}

std::string NextOne(IEnumVARIANT* e, HRESULT* hr = nullptr) {
    unique_variant v;
    const HRESULT answer = e->Next(1, v.get(), nullptr);
    if (hr) *hr = answer;
    return answer == S_OK ? Describe(*v.get()) : "<none>";
}

std::vector<std::string> Tail(std::vector<std::string> all, size_t from) {
    if (from >= all.size()) return {};
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
}

class EnumeratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        usageBefore = ServerUsageCount;
        liveBefore = CountingUnknown::live();
    }
    void TearDown() override {
        EXPECT_EQ(usageBefore, ServerUsageCount) << "an object or enumerator leaked";
        EXPECT_EQ(liveBefore, CountingUnknown::live()) << "an element leaked";
    }
    LONG usageBefore = 0;
    int liveBefore = 0;
};

// --- order -------------------------------------------------------------------

TEST_F(EnumeratorTest, StorageOrderDimensionOneFastest) {
    const std::vector<std::vector<Bounds>> shapes = {
        {{-2, 2}},
        {{1, 3}, {-1, 1}},
        {{2, 3}, {0, 2}, {-1, 0}},
        {{5, 5}, {7, 8}, {1, 1}, {0, 1}},
    };
    for (const auto& shape : shapes) {
        com_ptr<IPlexum> p = Tagged(shape);
        const std::vector<std::string> expected = ValuesInStorageOrder(p.get());
        for (ULONG chunk : {1u, 3u, 100u}) {
            com_ptr<IEnumVARIANT> e = EnumeratorOf(p.get());
            ASSERT_TRUE(e);
            EXPECT_EQ(expected, Walk(e.get(), chunk)) << shape.size() << " dims, chunk " << chunk;
        }
    }
    // Spelt out once: dimension 1 turns fastest, as in memory.
    com_ptr<IPlexum> p = Tagged({{1, 2}, {-1, 0}, {3, 4}});
    const std::vector<std::string> spelt = {"1,-1,3", "2,-1,3", "1,0,3", "2,0,3",
                                            "1,-1,4", "2,-1,4", "1,0,4", "2,0,4"};
    com_ptr<IEnumVARIANT> e = EnumeratorOf(p.get());
    EXPECT_EQ(spelt, Walk(e.get()));
}

TEST_F(EnumeratorTest, NoArrayEnumeratesNothing) {
    com_ptr<IPlexum> p = NewPlexum();
    com_ptr<IEnumVARIANT> e = EnumeratorOf(p.get());
    ASSERT_TRUE(e);
    VARIANT slot = I4(99);
    ULONG fetched = 7;
    EXPECT_EQ(S_FALSE, e->Next(1, &slot, &fetched));
    EXPECT_EQ(0u, fetched);
    EXPECT_EQ(VT_I4, V_VT(&slot)) << "a slot that receives nothing is not written";
    EXPECT_EQ(S_FALSE, e->Skip(1));
    EXPECT_EQ(S_OK, e->Skip(0));
    EXPECT_EQ(S_OK, e->Reset());

    // The array made after the enumerator is walked from where it stands.
    ReDim(p.get(), {{1, 2}});
    unique_variant one = Owned(Str("first"));
    PutAt(p.get(), {1}, *one.get());
    EXPECT_EQ((std::vector<std::string>{"first", "<empty>"}), Walk(e.get()));

    // An empty dimension holds no element, whatever the other counts.
    com_ptr<IPlexum> empty = NewPlexum();
    ReDim(empty.get(), {{1, 3}, {0, -1}});
    com_ptr<IEnumVARIANT> none = EnumeratorOf(empty.get());
    EXPECT_TRUE(Walk(none.get()).empty());
}

// --- Next, Skip, Reset, Clone ---------------------------------------------

TEST_F(EnumeratorTest, NextCounts) {
    com_ptr<IPlexum> p = Tagged({{0, 4}});
    com_ptr<IEnumVARIANT> e = EnumeratorOf(p.get());
    VARIANT slots[8];
    for (VARIANT& v : slots) v = I4(-7);   // marks slots that are not written

    struct Step {
        ULONG count;
        HRESULT expected;
        ULONG fetched;
        std::vector<std::string> values;
    };
    const Step steps[] = {
        {1, S_OK, 1, {"0"}},
        {3, S_OK, 3, {"1", "2", "3"}},
        {0, S_OK, 0, {}},
        {8, S_FALSE, 1, {"4"}},   // more than are left: the rest and S_FALSE
        {3, S_FALSE, 0, {}},      // at the end
        {1, S_FALSE, 0, {}},
    };
    for (const Step& step : steps) {
        ULONG fetched = 999;
        EXPECT_EQ(step.expected, e->Next(step.count, slots, &fetched)) << step.count;
        ASSERT_EQ(step.fetched, fetched);
        for (ULONG k = 0; k < fetched; ++k) {
            EXPECT_EQ(step.values[k], Describe(slots[k]));
            VariantClear(&slots[k]);
            slots[k] = I4(-7);
        }
        for (ULONG k = fetched; k < 8; ++k) EXPECT_EQ(-7, V_I4(&slots[k])) << "slot " << k;
    }
}

TEST_F(EnumeratorTest, NullCountOnlyForOneElement) {
    com_ptr<IPlexum> p = Tagged({{1, 3}});
    com_ptr<IEnumVARIANT> e = EnumeratorOf(p.get());
    VARIANT slots[2] = {I4(-7), I4(-7)};
    EXPECT_EQ(E_INVALIDARG, e->Next(2, slots, nullptr));
    EXPECT_EQ(E_INVALIDARG, e->Next(0, slots, nullptr));
    EXPECT_EQ(-7, V_I4(&slots[0])) << "a refused call hands out nothing";
    ULONG fetched = 9;
    EXPECT_EQ(E_INVALIDARG, e->Next(1, nullptr, &fetched));
    EXPECT_EQ(0u, fetched);
    EXPECT_EQ(E_INVALIDARG, e->Next(1, nullptr, nullptr)) << "nothing is written through null";
    // The refused calls moved nothing: the walk still starts at the first.
    HRESULT hr = E_FAIL;
    EXPECT_EQ("1", NextOne(e.get(), &hr));
    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ("2", NextOne(e.get()));
    EXPECT_EQ("3", NextOne(e.get()));
    NextOne(e.get(), &hr);
    EXPECT_EQ(S_FALSE, hr);
}

TEST_F(EnumeratorTest, SkipAndReset) {
    com_ptr<IPlexum> p = Tagged({{10, 15}});
    com_ptr<IEnumVARIANT> e = EnumeratorOf(p.get());
    EXPECT_EQ(S_OK, e->Skip(2));
    EXPECT_EQ("12", NextOne(e.get()));
    EXPECT_EQ(S_OK, e->Skip(3));   // exactly to the end
    HRESULT hr = E_FAIL;
    NextOne(e.get(), &hr);
    EXPECT_EQ(S_FALSE, hr);
    EXPECT_EQ(S_OK, e->Reset());
    EXPECT_EQ(S_OK, e->Skip(0));
    EXPECT_EQ("10", NextOne(e.get()));
    EXPECT_EQ(S_FALSE, e->Skip(100));   // past the end: stops at the end
    EXPECT_EQ(S_FALSE, e->Skip(0xFFFFFFFFu));
    NextOne(e.get(), &hr);
    EXPECT_EQ(S_FALSE, hr);

    // A walk that stopped at the end goes on with the elements a grown
    // array adds there.
    ReDim(p.get(), {{10, 17}});
    EXPECT_EQ((std::vector<std::string>{"<empty>", "<empty>"}), Walk(e.get()));
    EXPECT_EQ(S_OK, e->Reset());
    EXPECT_EQ(8u, Walk(e.get(), 3).size());
}

TEST_F(EnumeratorTest, CloneContinuesFromTheSamePosition) {
    com_ptr<IPlexum> p = Tagged({{1, 2}, {1, 2}});
    com_ptr<IEnumVARIANT> e = EnumeratorOf(p.get());
    EXPECT_EQ("1,1", NextOne(e.get()));
    const LONG usage = ServerUsageCount;
    com_ptr<IEnumVARIANT> clone;
    ASSERT_EQ(S_OK, e->Clone(clone.put()));
    ASSERT_TRUE(clone);
    EXPECT_NE(e.get(), clone.get());
    EXPECT_EQ(usage + 1, ServerUsageCount) << "a clone is a server object of its own";

    // The two walks are independent from here on.
    EXPECT_EQ("2,1", NextOne(e.get()));
    EXPECT_EQ("1,2", NextOne(e.get()));
    EXPECT_EQ((std::vector<std::string>{"2,1", "1,2", "2,2"}), Walk(clone.get()));
    EXPECT_EQ((std::vector<std::string>{"2,2"}), Walk(e.get()));

    // A clone of a finished walk is finished; Reset starts it over.
    com_ptr<IEnumVARIANT> late;
    ASSERT_EQ(S_OK, e->Clone(late.put()));
    EXPECT_TRUE(Walk(late.get()).empty());
    late->Reset();
    EXPECT_EQ(4u, Walk(late.get()).size());

    // The clone outlives the enumerator it came from.
    clone->Reset();
    e.reset();
    EXPECT_EQ("1,1", NextOne(clone.get()));
    EXPECT_EQ(E_POINTER, clone->Clone(nullptr));
}

// --- copies, identity, lifetime ---------------------------------------------

TEST_F(EnumeratorTest, ElementsAreHandedOutAsCopies) {
    com_ptr<IPlexum> p = NewPlexum();
    ReDim(p.get(), {{1, 3}});
    CountingUnknown* object = CountingUnknown::Create();
    {
        unique_variant a = Owned(Str("text"));
        unique_variant b = Owned(Unk(object));
        unique_variant c = Owned(R8(2.5));
        PutAt(p.get(), {1}, *a.get());
        PutAt(p.get(), {2}, *b.get());
        PutAt(p.get(), {3}, *c.get());
    }
    EXPECT_EQ(2u, object->refs());   // ours and the element's

    com_ptr<IEnumVARIANT> e = EnumeratorOf(p.get());
    VARIANT got[3];
    ULONG fetched = 0;
    ASSERT_EQ(S_OK, e->Next(3, got, &fetched));
    ASSERT_EQ(3u, fetched);
    EXPECT_EQ("text", Describe(got[0]));
    EXPECT_EQ(VT_UNKNOWN, V_VT(&got[1]));
    EXPECT_EQ(static_cast<IUnknown*>(object), V_UNKNOWN(&got[1]));
    EXPECT_EQ(3u, object->refs()) << "the handed-out element holds a reference of its own";
    EXPECT_EQ(VT_R8, V_VT(&got[2]));
    EXPECT_EQ(2.5, V_R8(&got[2]));

    // A string is a copy of its own, as Value hands it out: freeing it
    // leaves the element intact.
    unique_variant viaValue = ValueAt(p.get(), {1});
    EXPECT_NE(V_BSTR(&got[0]), V_BSTR(viaValue.get()));
    for (VARIANT& v : got) VariantClear(&v);
    EXPECT_EQ(2u, object->refs());
    EXPECT_EQ("text", Describe(*ValueAt(p.get(), {1}).get()));
    e.reset();
    p.reset();
    EXPECT_EQ(1u, object->refs());
    object->Release();
}

TEST_F(EnumeratorTest, IdentityOfItsOwn) {
    com_ptr<IPlexum> p = Tagged({{1, 2}});
    unique_variant result;
    ASSERT_EQ(S_OK, InvokeNewEnum(p.get(), DISPATCH_METHOD | DISPATCH_PROPERTYGET, result.get()));
    ASSERT_EQ(VT_UNKNOWN, V_VT(result.get()));
    IUnknown* handed = V_UNKNOWN(result.get());

    com_ptr<IEnumVARIANT> e;
    ASSERT_EQ(S_OK, handed->QueryInterface(IID_IEnumVARIANT, e.put_void()));
    EXPECT_EQ(static_cast<IUnknown*>(e.get()), handed) << "the result is the IEnumVARIANT face";

    com_ptr<IUnknown> identity;
    com_ptr<IUnknown> again;
    ASSERT_EQ(S_OK, handed->QueryInterface(IID_IUnknown, identity.put_void()));
    ASSERT_EQ(S_OK, e->QueryInterface(IID_IUnknown, again.put_void()));
    EXPECT_EQ(identity.get(), again.get());
    com_ptr<IUnknown> objectIdentity;
    ASSERT_EQ(S_OK, p->QueryInterface(IID_IUnknown, objectIdentity.put_void()));
    EXPECT_NE(objectIdentity.get(), identity.get()) << "not the array object's identity";

    for (const IID* iid : {&IID_IPlexum, &IID_IDispatch, &IID_IEnumUnknown, &IID_IClassFactory}) {
        void* out = reinterpret_cast<void*>(0x1234);
        EXPECT_EQ(E_NOINTERFACE, e->QueryInterface(*iid, &out));
        EXPECT_EQ(nullptr, out);
    }
    EXPECT_EQ(E_POINTER, e->QueryInterface(IID_IEnumVARIANT, nullptr));

    // Every face counts in the one count: the result's, e, identity, again.
    EXPECT_EQ(4u, RefCount(e.get()));
    EXPECT_EQ(4u, RefCount(identity.get()));
}

TEST_F(EnumeratorTest, TheObjectLivesAsLongAsItsEnumerator) {
    com_ptr<IPlexum> p = NewPlexum();
    ReDim(p.get(), {{1, 2}});
    CountingUnknown* object = CountingUnknown::Create();
    {
        unique_variant v = Owned(Unk(object));
        PutAt(p.get(), {2}, *v.get());
    }
    object->Release();   // the element's reference is now the only one
    EXPECT_EQ(1u, object->refs());

    const LONG usage = ServerUsageCount;
    com_ptr<IEnumVARIANT> e = EnumeratorOf(p.get());
    EXPECT_EQ(usage + 1, ServerUsageCount) << "the enumerator is counted";
    EXPECT_EQ(2u, RefCount(p.get())) << "the enumerator holds the object";

    p.reset();   // the client's last reference to the object
    EXPECT_EQ(usage + 1, ServerUsageCount) << "object and enumerator both live";
    EXPECT_EQ(1, CountingUnknown::live() - liveBefore);
    EXPECT_EQ((std::vector<std::string>{"<empty>", "<unknown>"}), Walk(e.get()));

    e.reset();   // the last reference of all: the object, then its elements
    EXPECT_EQ(usage - 1, ServerUsageCount);
    EXPECT_EQ(0, CountingUnknown::live() - liveBefore);
}

// An aggregated object: the enumerator's reference is the outer object's,
// which owns the inner one.
TEST_F(EnumeratorTest, AggregatedObjectIsHeldThroughItsOuter) {
    struct Outer : IUnknown {
        ULONG refs = 1;
        IUnknown* inner = nullptr;
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
            if (!IsEqualIID(riid, IID_IUnknown)) return inner->QueryInterface(riid, ppv);
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
        ULONG STDMETHODCALLTYPE Release() override { return --refs; }   // lives on the stack
    } outer;
    outer.inner = CreatePlexum(&outer);
    ASSERT_NE(nullptr, outer.inner);
    IPlexum* p = nullptr;
    ASSERT_EQ(S_OK, outer.inner->QueryInterface(IID_IPlexum, reinterpret_cast<void**>(&p)));
    ReDim(p, {{1, 2}});
    com_ptr<IEnumVARIANT> e = EnumeratorOf(p);
    EXPECT_EQ(3u, outer.refs) << "ours, the face's and the enumerator's";
    EXPECT_EQ(1u, RefCount(outer.inner));
    p->Release();
    EXPECT_EQ(2u, Walk(e.get()).size());
    e.reset();
    EXPECT_EQ(1u, outer.refs);
    EXPECT_EQ(0u, outer.inner->Release());
}

// --- reshapes during the walk -----------------------------------------------

HRESULT ReDimTo(IPlexum* p, std::initializer_list<LONG> bounds) {
    unique_safearray list(IntList(bounds));
    SAFEARRAY* l = list.get();
    return p->ReDim(&l);
}

// The walk goes on by position in the storage order of the array as it is
// after the change, and ends at its end.
TEST_F(EnumeratorTest, ReshapesBetweenCallsAreFollowedByPosition) {
    struct Case {
        const char* what;
        std::vector<Bounds> shape;
        size_t walked;   // elements fetched before the change
        HRESULT (*change)(IPlexum*);
    };
    const Case cases[] = {
        {"ReDim larger", {{1, 3}, {1, 2}}, 2, [](IPlexum* p) { return ReDimTo(p, {1, 4, 1, 3}); }},
        {"ReDim smaller, past the position", {{1, 3}, {1, 3}}, 4,
         [](IPlexum* p) { return ReDimTo(p, {1, 2, 1, 2}); }},
        {"ReDim smaller, to the position", {{1, 6}}, 3, [](IPlexum* p) { return ReDimTo(p, {1, 3}); }},
        {"ReDim smaller, below the position", {{1, 6}}, 4, [](IPlexum* p) { return ReDimTo(p, {1, 2}); }},
        {"ReDim to other dimensions", {{1, 2}, {1, 3}}, 2,
         [](IPlexum* p) { return ReDimTo(p, {0, 1, 1, 2, 1, 2}); }},
        {"Delete of the current row", {{1, 3}, {1, 3}}, 2,
         [](IPlexum* p) { return p->Delete(1, 2); }},
        {"Delete of the current column", {{1, 3}, {1, 3}}, 4,
         [](IPlexum* p) { return p->Delete(2, 2); }},
        {"Delete of a row already walked", {{1, 4}}, 2, [](IPlexum* p) { return p->Delete(1, 1); }},
        {"Insert before the position", {{1, 4}}, 2, [](IPlexum* p) { return p->Insert(1, 1); }},
        {"Clear", {{1, 2}, {1, 2}}, 1, [](IPlexum* p) {
             p->Clear();
             return S_OK;
         }},
        {"InsertDim", {{1, 2}, {1, 3}}, 3, [](IPlexum* p) { return p->InsertDim(1, 0, 1); }},
        {"DeleteDim", {{1, 2}, {1, 3}}, 3, [](IPlexum* p) { return p->DeleteDim(1); }},
        {"Delete of the last index, AutoReDim on", {{1, 1}, {1, 3}}, 1,
         [](IPlexum* p) { return p->Delete(1, 1); }},
        {"Delete of the last index, AutoReDim off: no array", {{1, 1}, {1, 3}}, 1,
         [](IPlexum* p) {
             p->put_AutoReDim(0);
             return p->Delete(1, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        com_ptr<IPlexum> p = Tagged(c.shape);
        const std::vector<std::string> before = ValuesInStorageOrder(p.get());
        com_ptr<IEnumVARIANT> e = EnumeratorOf(p.get());
        for (size_t k = 0; k < c.walked; ++k) EXPECT_EQ(before[k], NextOne(e.get()));
        com_ptr<IEnumVARIANT> clone;
        ASSERT_EQ(S_OK, e->Clone(clone.put()));

        ASSERT_EQ(S_OK, c.change(p.get()));
        const std::vector<std::string> expected = Tail(ValuesInStorageOrder(p.get()), c.walked);
        EXPECT_EQ(expected, Walk(e.get()));
        EXPECT_EQ(expected, Walk(clone.get(), 3));
        EXPECT_EQ(S_OK, e->Reset());
        EXPECT_EQ(ValuesInStorageOrder(p.get()), Walk(e.get(), 2));
    }
}

// A loop body that deletes the element it was handed: every element is seen
// or kept, none twice, none from outside the array, none lost.
TEST_F(EnumeratorTest, LoopBodyDeletingTheCurrentIndex) {
    com_ptr<IPlexum> p = NewPlexum();
    ReDim(p.get(), {{1, 6}});
    std::vector<CountingUnknown*> objects;
    for (LONG i = 1; i <= 6; ++i) {
        objects.push_back(CountingUnknown::Create());
        unique_variant v = Owned(Unk(objects.back()));
        PutAt(p.get(), {i}, *v.get());
        objects.back()->Release();
    }
    std::vector<IUnknown*> model(objects.begin(), objects.end());
    std::vector<IUnknown*> seen;
    std::vector<IUnknown*> expectedSeen;

    com_ptr<IEnumVARIANT> e = EnumeratorOf(p.get());
    size_t position = 0;
    for (;;) {
        unique_variant v;
        if (e->Next(1, v.get(), nullptr) != S_OK) break;
        ASSERT_EQ(VT_UNKNOWN, V_VT(v.get()));
        seen.push_back(V_UNKNOWN(v.get()));
        // The model: the element at the walk's position, which the body
        // then deletes; the next one moves into its place and is passed.
        ASSERT_LT(position, model.size());
        expectedSeen.push_back(model[position]);
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(position));
        ++position;
        LONG upper = 0;
        p->get_UpperBound(1, &upper);
        for (LONG i = 1; i <= upper; ++i) {
            if (V_UNKNOWN(ValueAt(p.get(), {i}).get()) == V_UNKNOWN(v.get())) {
                ASSERT_EQ(S_OK, p->Delete(1, i));
                break;
            }
        }
    }
    EXPECT_EQ(expectedSeen, seen);
    std::vector<IUnknown*> kept;
    LONG upper = 0;
    p->get_UpperBound(1, &upper);
    for (LONG i = 1; i <= upper; ++i) kept.push_back(V_UNKNOWN(ValueAt(p.get(), {i}).get()));
    EXPECT_EQ(model, kept);
    EXPECT_EQ(3, CountingUnknown::live() - liveBefore) << "the deleted elements are released";
    e.reset();
    p.reset();
}

// --- Invoke -----------------------------------------------------------------

TEST_F(EnumeratorTest, InvokeAsMethodOrPropertyRead) {
    com_ptr<IPlexum> p = Tagged({{0, 2}});
    const std::vector<std::string> all = {"0", "1", "2"};
    for (WORD flags : {WORD(DISPATCH_METHOD), WORD(DISPATCH_PROPERTYGET),
                       WORD(DISPATCH_METHOD | DISPATCH_PROPERTYGET)}) {
        unique_variant result;
        EXPECT_EQ(S_OK, InvokeNewEnum(p.get(), flags, result.get())) << flags;
        ASSERT_EQ(VT_UNKNOWN, V_VT(result.get()));
        com_ptr<IEnumVARIANT> e;
        ASSERT_EQ(S_OK, V_UNKNOWN(result.get())->QueryInterface(IID_IEnumVARIANT, e.put_void()));
        EXPECT_EQ(all, Walk(e.get()));
    }
    // Each call makes a new enumerator at the start.
    com_ptr<IEnumVARIANT> first = EnumeratorOf(p.get());
    NextOne(first.get());
    com_ptr<IEnumVARIANT> second = EnumeratorOf(p.get());
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(all, Walk(second.get()));

    // Through the IDispatch that QueryInterface hands out, too.
    com_ptr<IDispatch> dispatch;
    ASSERT_EQ(S_OK, p->QueryInterface(IID_IDispatch, dispatch.put_void()));
    unique_variant result;
    EXPECT_EQ(S_OK, InvokeNewEnum(dispatch.get(), DISPATCH_PROPERTYGET, result.get()));
    EXPECT_EQ(VT_UNKNOWN, V_VT(result.get()));
}

// Refused as the platform refuses a call of the wrong kind to a read-only
// property without parameters (DataSource is one): a put finds no member,
// arguments are a wrong count.
TEST_F(EnumeratorTest, InvokeRefusesPutsAndArguments) {
    com_ptr<IPlexum> p = Tagged({{0, 2}});
    const LONG usage = ServerUsageCount;
    struct Case {
        const char* what;
        WORD flags;
        UINT args;
        UINT named;
        HRESULT expected;
    };
    const Case cases[] = {
        {"put", DISPATCH_PROPERTYPUT, 1, 1, DISP_E_MEMBERNOTFOUND},
        {"put without the value", DISPATCH_PROPERTYPUT, 0, 0, DISP_E_MEMBERNOTFOUND},
        {"put by reference", DISPATCH_PROPERTYPUTREF, 1, 1, DISP_E_MEMBERNOTFOUND},
        {"both puts", DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF, 1, 1, DISP_E_MEMBERNOTFOUND},
        {"no kind of call", 0, 0, 0, DISP_E_MEMBERNOTFOUND},
        {"read with an argument", DISPATCH_PROPERTYGET, 1, 0, DISP_E_BADPARAMCOUNT},
        {"method with two arguments", DISPATCH_METHOD, 2, 0, DISP_E_BADPARAMCOUNT},
        {"both with an argument", DISPATCH_METHOD | DISPATCH_PROPERTYGET, 1, 0, DISP_E_BADPARAMCOUNT},
        {"read with a named argument", DISPATCH_PROPERTYGET, 1, 1, DISP_E_BADPARAMCOUNT},
        {"more names than arguments", DISPATCH_PROPERTYGET, 0, 1, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        VARIANT args[2] = {I4(1), I4(2)};
        DISPID names[1] = {DISPID_PROPERTYPUT};
        DISPPARAMS params = {args, names, c.args, c.named};
        VARIANT result = I4(-7);
        EXPECT_EQ(c.expected, InvokeNewEnum(p.get(), c.flags, &result, &params)) << c.what;
        EXPECT_EQ(VT_I4, V_VT(&result)) << c.what << ": the result is not written";
        EXPECT_EQ(usage, ServerUsageCount) << c.what << ": no enumerator is made";
    }
    // The platform's own answer for the kinds of call that both agree on:
    // a put to DataSource finds no member either. (For arguments given to a
    // member without parameters Wine's type information differs from the
    // platform's published DISP_E_BADPARAMCOUNT: it calls a method with the
    // extra arguments left over and refuses a property read with
    // DISP_E_EXCEPTION; so those are checked against the published code
    // above, not against Wine's answer.)
    for (WORD flags : {WORD(DISPATCH_PROPERTYPUT), WORD(DISPATCH_PROPERTYPUTREF), WORD(0)}) {
        Arguments put({I4(1)}, DISPATCH_PROPERTYPUT);   // the value named, whatever the kind
        unique_variant r;
        EXPECT_EQ(DISP_E_MEMBERNOTFOUND, LateCall(p.get(), 104, flags, put.params(), r.get()).hr);
    }

    unique_variant result;
    EXPECT_EQ(E_INVALIDARG, LateCall(p.get(), DISPID_NEWENUM, DISPATCH_PROPERTYGET, nullptr, result.get()).hr)
        << "no parameter block";
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    EXCEPINFO info = {};
    UINT argError = 0;
    EXPECT_EQ(E_INVALIDARG, p->Invoke(DISPID_NEWENUM, IID_IEnumVARIANT, 0, DISPATCH_PROPERTYGET,
                                      &none, result.get(), &info, &argError))
        << "an IID other than IID_NULL";
    EXPECT_EQ(VT_EMPTY, V_VT(result.get()));
    EXPECT_EQ(usage, ServerUsageCount);
}

TEST_F(EnumeratorTest, InvokeResultAndErrorObject) {
    com_ptr<IPlexum> p = Tagged({{0, 1}});
    const LONG usage = ServerUsageCount;
    // A read whose value nobody takes makes nothing, as the platform runs a
    // property read without a result variant.
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    EXPECT_EQ(S_OK, p->Invoke(DISPID_NEWENUM, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, nullptr,
                              nullptr, nullptr));
    EXPECT_EQ(usage, ServerUsageCount);

    // The result is an out value, written without being cleared first, as
    // the platform's Invoke writes one (measured with DataSource).
    CountingUnknown* held = CountingUnknown::Create();
    VARIANT result = Unk(held);
    ASSERT_EQ(S_OK, InvokeNewEnum(p.get(), DISPATCH_PROPERTYGET, &result));
    EXPECT_EQ(2u, held->refs());
    ASSERT_EQ(VT_UNKNOWN, V_VT(&result));
    EXPECT_NE(static_cast<IUnknown*>(held), V_UNKNOWN(&result));
    VariantClear(&result);
    held->Release();
    held->Release();

    // The thread's error object is cleared, as by every dispatched call.
    com_ptr<ICreateErrorInfo> create;
    ASSERT_EQ(S_OK, CreateErrorInfo(create.put()));
    com_ptr<IErrorInfo> error;
    ASSERT_EQ(S_OK, create->QueryInterface(IID_IErrorInfo, error.put_void()));
    for (WORD flags : {WORD(DISPATCH_PROPERTYGET), WORD(DISPATCH_PROPERTYPUT)}) {
        ASSERT_EQ(S_OK, SetErrorInfo(0, error.get()));
        unique_variant r;
        InvokeNewEnum(p.get(), flags, r.get());
        com_ptr<IErrorInfo> left;
        EXPECT_EQ(S_FALSE, GetErrorInfo(0, left.put())) << flags;
        EXPECT_FALSE(left);
    }
    EXPECT_EQ(usage, ServerUsageCount);
}

// No memory for the enumerator: E_OUTOFMEMORY, the result not written and
// nothing counted; likewise for a clone.
TEST_F(EnumeratorTest, NoMemoryForTheEnumerator) {
    com_ptr<IPlexum> p = Tagged({{0, 1}});
    com_ptr<IEnumVARIANT> e = EnumeratorOf(p.get());
    VARIANT result = I4(-7);
    IEnumVARIANT* clone = reinterpret_cast<IEnumVARIANT*>(0x1234);
    HRESULT invoked = S_OK, cloned = S_OK;
    LONG usage = 0;
    {
        ExhaustedServerHeap exhausted;
        ASSERT_TRUE(exhausted);
        usage = ServerUsageCount;
        invoked = InvokeNewEnum(p.get(), DISPATCH_PROPERTYGET, &result);
        cloned = e->Clone(&clone);
    }
    EXPECT_EQ(E_OUTOFMEMORY, invoked);
    EXPECT_EQ(VT_I4, V_VT(&result));
    EXPECT_EQ(E_OUTOFMEMORY, cloned);
    EXPECT_EQ(nullptr, clone);
    EXPECT_EQ(usage, ServerUsageCount);
    EXPECT_EQ((std::vector<std::string>{"0", "1"}), Walk(e.get()));
}

// Every other DISPID is the type information's, as before.
TEST_F(EnumeratorTest, OtherDispatchIdsAreUnchanged) {
    com_ptr<IPlexum> p = Tagged({{0, 1}});
    for (DISPID id : {DISPID(-5), DISPID(-3), DISPID(4), DISPID(9999)}) {
        EXPECT_EQ(DISP_E_MEMBERNOTFOUND, LateCall(p.get(), id, DISPATCH_PROPERTYGET).hr) << id;
    }
    // IPlexum's type information still names no such member; the object's
    // IDispatch finds it in the second interface's, as DISPID_NEWENUM.
    LPOLESTR name = const_cast<LPOLESTR>(L"_NewEnum");
    DISPID id = 0;
    com_ptr<ITypeInfo> typeInfo;
    ASSERT_EQ(S_OK, p->GetTypeInfo(0, 0, typeInfo.put()));
    EXPECT_EQ(DISP_E_UNKNOWNNAME, typeInfo->GetIDsOfNames(&name, 1, &id));
    EXPECT_EQ(S_OK, p->GetIDsOfNames(IID_NULL, &name, 1, 0, &id));
    EXPECT_EQ(DISPID_NEWENUM, id);
}

}  // namespace
