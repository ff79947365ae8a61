// Lifetimes around client code, against the built module: a C++ client
// holds no reference of its own while it calls, as a script host does, so
// the module must hold its objects while their calls run code of the
// client's (an element's release, an index's default property), and its
// final release must stay sound when that code takes a new reference.
//
// Whether an object is alive is read from the module itself: DllCanUnloadNow
// answers S_FALSE while any object of it lives. The programs run with Wine's
// heap checking (a use after free shows as a ":heap:" line, which fails
// the test).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/client_hooks.h"
#include "platform/raii.h"
#include "module_suite.h"
#include "object/guids.h"
#include "plexum_arrays_h.h"
#include "support/late_bound.h"
#include "support/variants.h"

namespace {

using client_hooks::ElementHook;
using client_hooks::Holding;
using client_hooks::IndexHook;
using platform::com_ptr;
using server_tests::NewPlexum;
using server_tests::ObjectsAlive;
using namespace testing_support;

HRESULT ReDim(IPlexum* p, std::initializer_list<LONG> pairs) {
    unique_safearray list(IntList(pairs));
    SAFEARRAY* raw = list.get();
    return p->ReDim(&raw);
}

// Value's nine optional indices after the first: `second`, then omitted.
struct Indices {
    VARIANT v[9];
    explicit Indices(VARIANT second = Missing()) {
        v[0] = second;
        for (int k = 1; k < 9; ++k) v[k] = Missing();
    }
};

HRESULT PutValue(IPlexum* p, LONG i1, VARIANT value, VARIANT i2 = Missing()) {
    const Indices r(i2);
    return p->put_Value(i1, r.v[0], r.v[1], r.v[2], r.v[3], r.v[4], r.v[5], r.v[6], r.v[7], r.v[8],
                        value);
}
HRESULT GetValue(IPlexum* p, LONG i1, VARIANT* out, VARIANT i2 = Missing()) {
    const Indices r(i2);
    return p->get_Value(i1, r.v[0], r.v[1], r.v[2], r.v[3], r.v[4], r.v[5], r.v[6], r.v[7], r.v[8],
                        out);
}

// A late-bound call by DISPID, arguments given left to right (owned by the
// call); the member's code.
HRESULT Call(IDispatch* d, DISPID id, WORD flags, std::vector<VARIANT> args) {
    return LateCall(d, id, flags, std::move(args)).code();
}

class LifetimeTest : public server_tests::ModuleSuite {};

// --- the object held while its calls run client code --------------------------

using Code = std::function<void()>;

// An element at `at` (dimension 1) whose last release runs `code`; the array
// holds its only reference.
void PlaceHook(IPlexum* p, LONG at, Code code) {
    ElementHook* hook = ElementHook::Create(std::move(code));
    VARIANT h = Holding(hook);
    hook->Release();
    EXPECT_EQ(S_OK, PutValue(p, at, h));
    VariantClear(&h);
}

// A caller's variable holding the only reference to a hook running `code`.
unique_variant HookVariable(Code code) {
    ElementHook* hook = ElementHook::Create(std::move(code));
    unique_variant v = Owned(Holding(hook));
    hook->Release();
    return v;
}

// An index argument whose default property runs `code` and answers 1.
unique_variant IndexArgument(Code code) {
    IndexHook* index = IndexHook::Create(1, std::move(code));
    unique_variant v = Owned(Holding(static_cast<IDispatch*>(index)));
    index->Release();
    return v;
}

// An element at `at` (dimension 1) whose next AddRef (a copy of it) runs
// `code`; the array holds its only reference.
void PlaceCopyHook(IPlexum* p, LONG at, Code code) {
    ElementHook* hook = ElementHook::Create(nullptr);
    VARIANT h = Holding(hook);
    EXPECT_EQ(S_OK, PutValue(p, at, h));
    VariantClear(&h);
    hook->OnNextAddRef(std::move(code));
    hook->Release();
}

// The object's IPlexumArrays2 face, without a reference of the caller's.
IPlexumArrays2* Arrays2(IPlexum* p) {
    IPlexumArrays2* face = nullptr;
    if (FAILED(p->QueryInterface(IID_IPlexumArrays2, reinterpret_cast<void**>(&face)))) return nullptr;
    face->Release();
    return face;
}

// A call during which client code (`code`) runs once: the row puts the code
// where the call runs it, then makes the call.
struct GripRow {
    const char* what;
    std::initializer_list<LONG> shape;
    std::function<HRESULT(IPlexum*, Code)> call;
};

HRESULT SetAt(IPlexum* p, VARIANT value, std::initializer_list<LONG> index) {
    unique_safearray at(IntList(index));
    SAFEARRAY* raw = at.get();
    return p->Set(value, &raw);
}

const GripRow gripRows[] = {
    {"Clear", {1, 3}, [](IPlexum* p, Code code) {
         PlaceHook(p, 2, code);
         p->Clear();
         return S_OK;
     }},
    {"a shrinking ReDim", {1, 3}, [](IPlexum* p, Code code) {
         PlaceHook(p, 3, code);
         return ReDim(p, {1, 1});
     }},
    {"Delete", {1, 3}, [](IPlexum* p, Code code) {
         PlaceHook(p, 2, code);
         return p->Delete(1, 2);
     }},
    {"DeleteDim", {1, 2, 0, 0}, [](IPlexum* p, Code code) {
         PlaceHook(p, 2, code);
         return p->DeleteDim(1);
     }},
    {"a Value write over the element", {1, 3}, [](IPlexum* p, Code code) {
         PlaceHook(p, 2, code);
         return PutValue(p, 2, I4(7));
     }},
    {"a Set over the element", {1, 3}, [](IPlexum* p, Code code) {
         PlaceHook(p, 2, code);
         return SetAt(p, I4(7), {2});
     }},
    {"a Value read into the caller's variable holding a hook", {1, 3}, [](IPlexum* p, Code code) {
         unique_variant callers = HookVariable(code);
         return GetValue(p, 1, callers.get());
     }},
    {"a Get into the caller's variable holding a hook", {1, 3}, [](IPlexum* p, Code code) {
         unique_variant callers = HookVariable(code);
         unique_safearray at(IntList({1}));
         SAFEARRAY* raw = at.get();
         return p->Get(callers.get(), &raw);
     }},
    {"a Value read whose second index's default property runs", {1, 3, 1, 2},
     [](IPlexum* p, Code code) {
         unique_variant index = IndexArgument(code);
         unique_variant out;
         return GetValue(p, 1, out.get(), *index.get());
     }},
    {"a Value write whose second index's default property runs", {1, 3, 1, 2},
     [](IPlexum* p, Code code) {
         unique_variant index = IndexArgument(code);
         return PutValue(p, 1, I4(5), *index.get());
     }},
    // Late-bound: the type information converts the arguments before it
    // calls the member; converting an object runs its default property.
    {"a late-bound Clear", {1, 3}, [](IPlexum* p, Code code) {
         PlaceHook(p, 2, code);
         return Call(p, 103, DISPATCH_METHOD, {});
     }},
    {"a late-bound shrinking ReDim", {1, 3}, [](IPlexum* p, Code code) {
         PlaceHook(p, 3, code);
         return Call(p, 105, DISPATCH_METHOD, {I4(1), I4(2)});
     }},
    {"a late-bound Value write over the element", {1, 3}, [](IPlexum* p, Code code) {
         PlaceHook(p, 2, code);
         return Call(p, DISPID_VALUE, DISPATCH_PROPERTYPUT, {I4(2), I4(7)});
     }},
    {"a late-bound Insert whose index's default property runs", {1, 3}, [](IPlexum* p, Code code) {
         unique_variant index = IndexArgument(code);
         return Call(p, 106, DISPATCH_METHOD, {I4(1), index.release()});
     }},
    {"a late-bound InsertDim whose bound's default property runs", {1, 3},
     [](IPlexum* p, Code code) {
         unique_variant bound = IndexArgument(code);
         return Call(p, 110, DISPATCH_METHOD, {I4(1), I4(0), bound.release()});
     }},
    // IPlexumArrays2: arguments converted, elements copied out or released.
    {"a Sort whose dimension's default property runs", {1, 3}, [](IPlexum* p, Code code) {
         unique_variant nDim = IndexArgument(code);
         return Arrays2(p)->Sort(*nDim.get(), Missing(), Missing(), Missing());
     }},
    {"a Find whose dimension's default property runs", {1, 3}, [](IPlexum* p, Code code) {
         unique_variant nDim = IndexArgument(code);
         unique_variant found;
         return Arrays2(p)->Find(Missing(), *nDim.get(), Missing(), Missing(), found.get());
     }},
    {"a Search whose key's default property runs", {1, 3, 1, 2}, [](IPlexum* p, Code code) {
         unique_variant key = IndexArgument(code);
         LONG at = 0;
         return Arrays2(p)->Search(I4(0), I4(1), *key.get(), Missing(), &at);
     }},
    {"a Reverse whose dimension's default property runs", {1, 3}, [](IPlexum* p, Code code) {
         unique_variant nDim = IndexArgument(code);
         return Arrays2(p)->Reverse(*nDim.get());
     }},
    {"a Transpose whose second dimension's default property runs", {1, 3, 1, 2},
     [](IPlexum* p, Code code) {
         unique_variant dim2 = IndexArgument(code);
         return Arrays2(p)->Transpose(I4(2), *dim2.get());
     }},
    {"a Slice whose copy of an element runs", {1, 3}, [](IPlexum* p, Code code) {
         PlaceCopyHook(p, 2, code);
         unique_variant slice;
         return Arrays2(p)->Slice(1, 1, 3, slice.get());
     }},
    {"a DeleteRange over the element", {1, 3}, [](IPlexum* p, Code code) {
         PlaceHook(p, 2, code);
         return Arrays2(p)->DeleteRange(1, 2, 1);
     }},
    {"a late-bound Sort whose dimension's default property runs", {1, 3},
     [](IPlexum* p, Code code) {
         unique_variant nDim = IndexArgument(code);
         return Call(p, 203, DISPATCH_METHOD, {nDim.release()});
     }},
    {"a late-bound Slice whose copy of an element runs", {1, 3}, [](IPlexum* p, Code code) {
         PlaceCopyHook(p, 3, code);
         return Call(p, 208, DISPATCH_METHOD, {I4(1), I4(2), I4(3)});
     }},
    {"a late-bound DeleteRange over the element", {1, 3}, [](IPlexum* p, Code code) {
         PlaceHook(p, 3, code);
         return Call(p, 210, DISPATCH_METHOD, {I4(1), I4(2), I4(2)});
     }},
};

// The client's only reference to the array goes in the middle of a call.
// The object lives on until the call returns (the module still has it, and
// it answers through the pointer the call was made with, as the caller's
// frame still uses it), the call answers S_OK, and the object goes when it
// returns.
TEST_F(LifetimeTest, TheObjectLivesUntilACallThatRunsClientCodeReturns) {
    for (const GripRow& row : gripRows) {
        SCOPED_TRACE(row.what);
        com_ptr<IPlexum> p = NewPlexum();
        ASSERT_TRUE(p);
        ASSERT_EQ(S_OK, ReDim(p.get(), row.shape));
        IPlexum* raw = p.get();
        int ran = 0;
        bool aliveInside = false;
        HRESULT countHr = E_UNEXPECTED;
        LONG count = -1;
        const Code dropLast = [&] {
            ++ran;
            p.reset();
            aliveInside = ObjectsAlive();
            if (aliveInside) countHr = raw->get_Count(1, &count);
        };
        EXPECT_EQ(S_OK, row.call(raw, dropLast));
        EXPECT_EQ(1, ran) << "the client's code ran once";
        EXPECT_TRUE(aliveInside) << "the object was destroyed while its call ran";
        EXPECT_EQ(S_OK, countHr);
        EXPECT_LE(1, count);
        EXPECT_FALSE(ObjectsAlive()) << "the object goes when the call returns";
    }
}

// --- the final release -----------------------------------------------------

// What an element's release does with the array that holds it while the
// array's final release releases it, and what the array is afterwards.
TEST_F(LifetimeTest, AReferenceTakenDuringTheFinalReleaseKeepsTheObjectWithoutArray) {
    com_ptr<IPlexum> p = NewPlexum();
    ASSERT_EQ(S_OK, ReDim(p.get(), {1, 2}));
    IPlexum* raw = p.get();
    com_ptr<IPlexum> keep;
    HRESULT inside = E_UNEXPECTED;
    PlaceHook(raw, 1, [&] {
        keep = com_ptr<IPlexum>::copy(raw);   // Class_Terminate: Set keep = a
        LONG n = 0;
        inside = raw->get_Count(1, &n);
    });
    p.reset();
    ASSERT_TRUE(ObjectsAlive()) << "the reference taken was left dangling";
    EXPECT_EQ(DISP_E_BADINDEX, inside) << "the release found the array still there";
    // An object without array, as before its first ReDim; a ReDim makes it
    // usable again.
    LONG n = -1;
    EXPECT_EQ(DISP_E_BADINDEX, keep->get_Count(1, &n));
    unique_variant v;
    EXPECT_EQ(DISP_E_BADINDEX, GetValue(keep.get(), 1, v.get()));
    EXPECT_EQ(S_OK, ReDim(keep.get(), {1, 100}));
    EXPECT_EQ(S_OK, keep->get_Count(1, &n));
    EXPECT_EQ(100, n);
    EXPECT_EQ(S_OK, PutValue(keep.get(), 100, I4(4)));
    keep->AddRef();
    EXPECT_EQ(1u, keep->Release()) << "one reference: keep's";
    keep.reset();
    EXPECT_FALSE(ObjectsAlive());
}

TEST_F(LifetimeTest, ReleasesThatCallBackDuringTheFinalRelease) {
    struct Row {
        const char* what;
        // What the first element's release does, given the dying object
        // (no reference of its own) and a place to keep one.
        std::function<void(IPlexum*, com_ptr<IPlexum>&)> inRelease;
        bool kept;               // the object lives on after the client's release
        const char* keptShape;   // then: its array ("" for none)
    };
    const Row rows[] = {
        {"takes and drops a reference, calls members: the object goes at the end",
         [](IPlexum* dying, com_ptr<IPlexum>&) {
             com_ptr<IPlexum> held = com_ptr<IPlexum>::copy(dying);
             ReDim(held.get(), {0, 4});
             PutValue(held.get(), 0, I4(1));
             held->Clear();
         },
         false, ""},
        {"makes a new array through the dying object holding another hook: both go",
         [](IPlexum* dying, com_ptr<IPlexum>&) {
             EXPECT_EQ(S_OK, ReDim(dying, {1, 1}));
             PlaceHook(dying, 1, [dying] {
                 LONG n = 0;
                 EXPECT_EQ(DISP_E_BADINDEX, dying->get_Count(1, &n));
             });
         },
         false, ""},
        {"keeps it and makes a new array: the new array stays with the object",
         [](IPlexum* dying, com_ptr<IPlexum>& keep) {
             keep = com_ptr<IPlexum>::copy(dying);
             EXPECT_EQ(S_OK, ReDim(dying, {5, 6}));
             PlaceHook(dying, 6, [] {});
         },
         true, "5..6"},
        {"keeps it twice, drops one",
         [](IPlexum* dying, com_ptr<IPlexum>& keep) {
             keep = com_ptr<IPlexum>::copy(dying);
             dying->AddRef();
             dying->Release();
         },
         true, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        com_ptr<IPlexum> p = NewPlexum();
        ASSERT_EQ(S_OK, ReDim(p.get(), {1, 3}));
        IPlexum* raw = p.get();
        com_ptr<IPlexum> keep;
        int ran = 0;
        PlaceHook(raw, 1, [&] {
            ++ran;
            row.inRelease(raw, keep);
        });
        PlaceHook(raw, 3, [] {});
        p.reset();
        EXPECT_EQ(1, ran);
        EXPECT_EQ(row.kept, ObjectsAlive());
        EXPECT_EQ(row.kept, static_cast<bool>(keep));
        if (keep) {
            LONG lower = 0, upper = 0;
            const bool hasArray = SUCCEEDED(keep->get_LowerBound(1, &lower)) &&
                                  SUCCEEDED(keep->get_UpperBound(1, &upper));
            EXPECT_EQ(std::string(row.keptShape),
                      hasArray ? std::to_string(lower) + ".." + std::to_string(upper) : "");
            EXPECT_EQ(row.keptShape[0] ? 1 : 0, client_hooks::Alive());
            keep.reset();
        }
        EXPECT_FALSE(ObjectsAlive());
        EXPECT_EQ(0, client_hooks::Alive()) << "every hook released";
    }
}

// --- the enumerator -----------------------------------------------------------

com_ptr<IEnumVARIANT> EnumeratorOf(IPlexum* p) {
    const LateAnswer a = LateCall(p, DISPID_NEWENUM, DISPATCH_METHOD | DISPATCH_PROPERTYGET);
    com_ptr<IEnumVARIANT> e;
    if (FAILED(a.hr) || V_VT(a.result.get()) != VT_UNKNOWN || !V_UNKNOWN(a.result.get())) return e;
    V_UNKNOWN(a.result.get())->QueryInterface(IID_IEnumVARIANT, e.put_void());
    return e;
}

// The element Next copies out runs client code as it is copied (its
// AddRef), and that code drops the last reference to the enumerator, which
// holds the last one to the array: both live until Next returns.
TEST_F(LifetimeTest, TheEnumeratorLivesUntilNextReturns) {
    com_ptr<IPlexum> p = NewPlexum();
    ASSERT_EQ(S_OK, ReDim(p.get(), {1, 2}));
    ElementHook* hook = ElementHook::Create(nullptr);
    {
        unique_variant h = Owned(Holding(hook));
        ASSERT_EQ(S_OK, PutValue(p.get(), 1, *h.get()));
    }
    hook->Release();   // the array's reference is the only one
    com_ptr<IEnumVARIANT> e = EnumeratorOf(p.get());
    ASSERT_TRUE(e);
    IEnumVARIANT* raw = e.get();
    p.reset();   // the enumerator's reference to the array is the only one
    bool aliveInside = false;
    hook->OnNextAddRef([&] {
        e.reset();
        aliveInside = ObjectsAlive();
    });
    unique_variant v;
    ULONG fetched = 0;
    EXPECT_EQ(S_OK, raw->Next(1, v.get(), &fetched));
    EXPECT_EQ(1u, fetched);
    EXPECT_TRUE(aliveInside) << "the enumerator or its array went while Next ran";
    EXPECT_FALSE(ObjectsAlive()) << "both go when Next returns";
    EXPECT_EQ(VT_UNKNOWN, V_VT(v.get()));
    EXPECT_EQ(static_cast<IUnknown*>(hook), V_UNKNOWN(v.get()));
    EXPECT_EQ(1u, hook->refs()) << "the copy handed out holds the only reference";
}

// The enumerator's last reference releases the array's last one, whose
// element's release takes a reference to the enumerator: the enumerator
// lives on without an array and hands out nothing.
TEST_F(LifetimeTest, AnEnumeratorKeptByItsArraysFinalReleaseHandsOutNothing) {
    com_ptr<IPlexum> p = NewPlexum();
    ASSERT_EQ(S_OK, ReDim(p.get(), {1, 2}));
    com_ptr<IEnumVARIANT> e = EnumeratorOf(p.get());
    ASSERT_TRUE(e);
    IEnumVARIANT* raw = e.get();
    com_ptr<IEnumVARIANT> keep;
    PlaceHook(p.get(), 2, [&] { keep = com_ptr<IEnumVARIANT>::copy(raw); });
    p.reset();
    e.reset();
    ASSERT_TRUE(keep) << "the element's release did not run";
    ASSERT_TRUE(ObjectsAlive()) << "the enumerator kept was left dangling";
    VARIANT slots[2] = {I4(-7), I4(-7)};
    ULONG fetched = 9;
    EXPECT_EQ(S_FALSE, keep->Next(2, slots, &fetched));
    EXPECT_EQ(0u, fetched);
    EXPECT_EQ(S_FALSE, keep->Skip(1));
    EXPECT_EQ(S_OK, keep->Skip(0));
    EXPECT_EQ(S_OK, keep->Reset());
    com_ptr<IEnumVARIANT> clone;
    ASSERT_EQ(S_OK, keep->Clone(clone.put()));
    EXPECT_EQ(S_FALSE, clone->Next(1, slots, nullptr));
    clone.reset();
    keep.reset();
    EXPECT_FALSE(ObjectsAlive());
}

// --- the late-bound door keeps no reference -------------------------------------

// An object given as the value of a late-bound put is held by the element it
// is written to, and by nothing else: clearing the array gives back every
// reference the put took, whether the value came by value or by reference.
TEST_F(LifetimeTest, ALateBoundPutKeepsOnlyTheElementsReference) {
    struct Row {
        const char* what;
        bool dispatch;   // an IDispatch value, else an IUnknown one
        bool byReference;
    };
    const Row rows[] = {
        {"an IUnknown by value", false, false},
        {"an IDispatch by value", true, false},
        {"an IUnknown by reference", false, true},
        {"an IDispatch by reference", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        com_ptr<IPlexum> p = NewPlexum();
        ASSERT_EQ(S_OK, ReDim(p.get(), {1, 3, 1, 2}));
        IUnknown* object = row.dispatch ? static_cast<IUnknown*>(IndexHook::Create(1, nullptr))
                                        : static_cast<IUnknown*>(ElementHook::Create(nullptr));
        unique_variant value = Owned(row.dispatch ? Holding(static_cast<IDispatch*>(static_cast<IndexHook*>(object)))
                                                  : Holding(object));
        const auto refs = [&] {
            object->AddRef();
            return object->Release();
        };
        const ULONG before = refs();
        EXPECT_EQ(S_OK, Call(p.get(), DISPID_VALUE, DISPATCH_PROPERTYPUT,
                             {I4(2), I4(1), row.byReference ? ByRef(value.get()) : Copy(*value.get())}));
        EXPECT_EQ(before + 1, refs()) << "the element's reference, and no other";
        unique_variant back;
        EXPECT_EQ(S_OK, GetValue(p.get(), 2, back.get(), I4(1)));
        EXPECT_EQ(object, V_UNKNOWN(back.get()));
        back.reset();
        p->Clear();
        EXPECT_EQ(before, refs()) << "a reference was left behind";
        value.reset();
        object->Release();
    }
}

}  // namespace
