// The whole-array members against the built module, through both doors:
// client code run inside their copies (an element's AddRef as ToArray or
// Next copies it, a source element's AddRef as FromArray copies it, an old
// element's release as FromArray installs the new array) that drops the
// client's last reference, or reshapes the array under the copy; FromArray
// of an array holding an element that is a null reference; and the largest
// Long as a bound and an index. Run with Wine's heap checking: a call that
// went on in a freed object or over a freed buffer shows as a ":heap:"
// line or a crash.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "object/guids.h"
#include "platform/raii.h"
#include "plexum_arrays_h.h"
#include "module_suite.h"
#include "support/client_hooks.h"
#include "support/late_bound.h"
#include "support/variants.h"

namespace {

using client_hooks::ElementHook;
using platform::com_ptr;
using server_tests::NewPlexum;
using server_tests::ObjectsAlive;
using namespace testing_support;

constexpr DISPID DispidReDim = 105;
constexpr DISPID DispidToArray = 201;
constexpr DISPID DispidFromArray = 202;
constexpr LONG Max = 2147483647;

com_ptr<IPlexumArrays> ArraysOf(IPlexum* p) {
    com_ptr<IPlexumArrays> a;
    p->QueryInterface(IID_IPlexumArrays, a.put_void());
    return a;
}

HRESULT ReDim(IPlexum* p, std::initializer_list<LONG> pairs) {
    unique_safearray list(IntList(pairs));
    SAFEARRAY* raw = list.get();
    return p->ReDim(&raw);
}

HRESULT SetAt(IPlexum* p, LONG at, VARIANT value) {
    unique_variant owned = Owned(value);
    unique_safearray list(IntList({at}));
    SAFEARRAY* raw = list.get();
    return p->Set(*owned.get(), &raw);
}

std::string Read(IPlexum* p, LONG at) {
    unique_safearray list(IntList({at}));
    SAFEARRAY* raw = list.get();
    unique_variant v;
    return FAILED(p->Get(v.get(), &raw)) ? "failed" : Describe(*v.get());
}

std::string Bounds(IPlexum* p) {
    LONG lower = 0, upper = 0;
    if (FAILED(p->get_LowerBound(1, &lower)) || FAILED(p->get_UpperBound(1, &upper))) return "none";
    return std::to_string(lower) + ".." + std::to_string(upper);
}

// A late-bound call by DISPID, arguments given left to right and left the
// caller's (the helper's Arguments would clear them); the member's code.
HRESULT Call(IDispatch* d, DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT* result = nullptr) {
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr,
                         static_cast<UINT>(reversed.size()), 0};
    if (flags & DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &put;
        params.cNamedArgs = 1;
    }
    return testing_support::LateCall(d, id, flags, &params, result).code();
}

VARIANT ArrayArgument(SAFEARRAY* array) {
    VARIANT v;
    V_VT(&v) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(&v) = array;
    return v;
}

// The two doors to ToArray and FromArray.
HRESULT ToArray(IPlexumArrays* a, bool late, VARIANT* out) {
    return late ? Call(a, DispidToArray, DISPATCH_PROPERTYGET, {}, out) : a->get_ToArray(out);
}
HRESULT FromArray(IPlexumArrays* a, bool late, SAFEARRAY* source) {
    return late ? Call(a, DispidFromArray, DISPATCH_METHOD, {ArrayArgument(source)})
                : a->FromArray(ArrayArgument(source));
}

// A VARIANT array from 1 of `count` strings "s1", "s2", ...; element
// `hookAt` (if any) holds `hook`, the array holding that reference.
SAFEARRAY* Strings(ULONG count, LONG hookAt = 0, IUnknown* hook = nullptr) {
    SAFEARRAYBOUND bound = {count, 1};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 1, &bound);
    VARIANT* items = static_cast<VARIANT*>(array->pvData);
    for (LONG k = 1; k <= static_cast<LONG>(count); ++k)
        items[k - 1] = k == hookAt ? Unk(hook) : Str("s" + std::to_string(k));
    return array;
}

class WholeArrayGripTest : public server_tests::ModuleSuite {};

const char* Door(bool late) { return late ? "late-bound" : "vtable"; }

// --- the object held while a whole-array call runs client code -------------------

using Code = std::function<void()>;

// Each row makes a call during which `code` runs once: the client's only
// reference is the IPlexumArrays one the row is given.
struct GripRow {
    const char* what;
    std::function<HRESULT(IPlexumArrays*, bool late, Code)> call;
};

const GripRow gripRows[] = {
    {"FromArray, a source element's AddRef",
     [](IPlexumArrays* a, bool late, Code code) {
         ElementHook* hook = ElementHook::Create(nullptr);
         unique_safearray source(Strings(3, 2, hook));
         hook->Release();
         hook->OnNextAddRef(code);
         return FromArray(a, late, source.get());
     }},
    {"FromArray, the release of an element it replaces",
     [](IPlexumArrays* a, bool late, Code code) {
         com_ptr<IPlexum> p;
         a->QueryInterface(IID_IPlexum, p.put_void());
         ElementHook* hook = ElementHook::Create(code);
         SetAt(p.get(), 1, Unk(hook));
         hook->Release();   // the array's reference is the only one
         p.reset();
         unique_safearray source(Strings(2));
         return FromArray(a, late, source.get());
     }},
    {"ToArray, an element's AddRef",
     [](IPlexumArrays* a, bool late, Code code) {
         com_ptr<IPlexum> p;
         a->QueryInterface(IID_IPlexum, p.put_void());
         ElementHook* hook = ElementHook::Create(nullptr);
         SetAt(p.get(), 1, Unk(hook));
         hook->Release();
         hook->OnNextAddRef(code);
         p.reset();
         unique_variant out;
         const HRESULT hr = ToArray(a, late, out.get());
         if (SUCCEEDED(hr) && V_VT(out.get()) != (VT_ARRAY | VT_VARIANT)) return E_UNEXPECTED;
         return hr;
     }},
};

// The client's only reference goes in the middle of the call: the object
// lives until the call returns, answers S_OK, and goes then.
TEST_F(WholeArrayGripTest, TheObjectLivesUntilAWholeArrayCallReturns) {
    for (const GripRow& row : gripRows) {
        for (bool late : {false, true}) {
            SCOPED_TRACE(std::string(row.what) + ", " + Door(late));
            com_ptr<IPlexum> p = NewPlexum();
            ASSERT_TRUE(p);
            ASSERT_EQ(ReDim(p.get(), {1, 2}), S_OK);
            com_ptr<IPlexumArrays> a = ArraysOf(p.get());
            ASSERT_TRUE(a);
            p.reset();
            IPlexumArrays* raw = a.get();
            int ran = 0;
            bool aliveInside = false;
            const Code dropLast = [&] {
                ++ran;
                a.reset();
                aliveInside = ObjectsAlive();
            };
            EXPECT_EQ(S_OK, row.call(raw, late, dropLast));
            EXPECT_EQ(1, ran) << "the client's code ran once";
            EXPECT_TRUE(aliveInside) << "the object was destroyed while its call ran";
            EXPECT_FALSE(ObjectsAlive()) << "the object goes when the call returns";
        }
    }
}

// --- ToArray: the array reshaped under its copy ----------------------------------

struct ReshapeRow {
    const char* what;
    std::function<HRESULT(IPlexum*)> inside;   // run by the AddRef of element 1
};

const ReshapeRow reshapeRows[] = {
    {"a ReDim to one element", [](IPlexum* p) { return ReDim(p, {1, 1}); }},
    {"an Insert before the elements not yet copied", [](IPlexum* p) { return p->Insert(1, 1); }},
    {"a FromArray", [](IPlexum* p) {
         unique_safearray other(Strings(2));
         return ArraysOf(p)->FromArray(ArrayArgument(other.get()));
     }},
};

// The copy so far describes no array: E_FAIL, nothing written, nothing kept.
TEST_F(WholeArrayGripTest, ToArrayFailsWhenTheArrayIsReshapedUnderItsCopy) {
    for (const ReshapeRow& row : reshapeRows) {
        for (bool late : {false, true}) {
            SCOPED_TRACE(std::string(row.what) + ", " + Door(late));
            com_ptr<IPlexum> p = NewPlexum();
            com_ptr<IPlexumArrays> a = ArraysOf(p.get());
            ElementHook* hook = ElementHook::Create(nullptr);
            unique_safearray source(Strings(8, 1, hook));
            hook->Release();
            ASSERT_EQ(a->FromArray(ArrayArgument(source.get())), S_OK);
            source.reset();
            ASSERT_EQ(hook->refs(), 1u);
            HRESULT inner = E_UNEXPECTED;
            hook->OnNextAddRef([&] { inner = row.inside(p.get()); });
            VARIANT out;
            V_VT(&out) = VT_I2;
            V_I2(&out) = 5;
            EXPECT_EQ(ToArray(a.get(), late, &out), E_FAIL);
            EXPECT_EQ(inner, S_OK);
            if (!late) {
                EXPECT_EQ(V_VT(&out), VT_I2) << "a failure wrote the result";
            }
            EXPECT_NE(V_VT(&out), VT_ARRAY | VT_VARIANT) << "a failure handed out an array";
            VariantClear(&out);
        }
    }
}

// --- the enumerator: the array reshaped under Next's copy ---------------------------

com_ptr<IEnumVARIANT> EnumeratorOf(IPlexum* p) {
    unique_variant result;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    com_ptr<IEnumVARIANT> e;
    if (FAILED(p->Invoke(DISPID_NEWENUM, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none,
                         result.get(), nullptr, nullptr)) ||
        V_VT(result.get()) != VT_UNKNOWN || !V_UNKNOWN(result.get()))
        return e;
    V_UNKNOWN(result.get())->QueryInterface(IID_IEnumVARIANT, e.put_void());
    return e;
}

// The walk is a position: the element after the one whose copy reshaped
// the array is the one at the next position of the new shape.
TEST_F(WholeArrayGripTest, NextGoesOnAtItsPositionInTheArrayACopyReshaped) {
    struct Row {
        const char* what;
        std::function<HRESULT(IPlexum*)> inside;   // run by the AddRef of element 1
        HRESULT next;                              // of Next(3)
        std::vector<std::string> fetched;
    };
    const Row rows[] = {
        {"shrunk to one element: the walk ends", [](IPlexum* p) { return ReDim(p, {1, 1}); }, S_FALSE,
         {"<unknown>"}},
        {"an index inserted before the next", [](IPlexum* p) { return p->Insert(1, 2); }, S_OK,
         {"<unknown>", "<empty>", "s2"}},
        {"replaced by a FromArray", [](IPlexum* p) {
             unique_safearray other(Strings(2));
             return ArraysOf(p)->FromArray(ArrayArgument(other.get()));
         },
         S_FALSE, {"<unknown>", "s2"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        com_ptr<IPlexum> p = NewPlexum();
        ElementHook* hook = ElementHook::Create(nullptr);
        unique_safearray source(Strings(3, 1, hook));
        hook->Release();
        ASSERT_EQ(ArraysOf(p.get())->FromArray(ArrayArgument(source.get())), S_OK);
        source.reset();
        com_ptr<IEnumVARIANT> e = EnumeratorOf(p.get());
        ASSERT_TRUE(e);
        HRESULT inner = E_UNEXPECTED;
        hook->OnNextAddRef([&] { inner = row.inside(p.get()); });
        VARIANT got[3];
        for (VARIANT& v : got) VariantInit(&v);
        ULONG fetched = 99;
        EXPECT_EQ(e->Next(3, got, &fetched), row.next);
        EXPECT_EQ(inner, S_OK);
        std::vector<std::string> seen;
        for (ULONG k = 0; k < fetched && k < 3; ++k) seen.push_back(Describe(got[k]));
        EXPECT_EQ(seen, row.fetched);
        for (VARIANT& v : got) VariantClear(&v);
    }
}

// --- FromArray of a null reference ---------------------------------------------------

// Refused through both doors, by value and by reference, the array as it
// was and the copies made before the refusal given back.
TEST_F(WholeArrayGripTest, FromArrayRefusesAnElementThatIsANullReference) {
    const VARTYPE types[] = {VT_I4, VT_R8, VT_DATE, VT_BSTR, VT_VARIANT, VT_UNKNOWN, VT_DISPATCH, VT_DECIMAL};
    for (VARTYPE type : types) {
        for (bool late : {false, true}) {
            for (bool byReference : {false, true}) {
                SCOPED_TRACE("VT_BYREF|" + std::to_string(type) + ", " + Door(late) +
                             (byReference ? ", the array by reference" : ""));
                com_ptr<IPlexum> p = NewPlexum();
                ASSERT_EQ(ReDim(p.get(), {1, 2}), S_OK);
                ASSERT_EQ(SetAt(p.get(), 2, Str("kept")), S_OK);
                com_ptr<IPlexumArrays> a = ArraysOf(p.get());
                ElementHook* hook = ElementHook::Create(nullptr);
                unique_safearray source(Strings(3, 1, hook));
                hook->Release();
                VARIANT* items = static_cast<VARIANT*>(source.get()->pvData);
                VariantClear(&items[1]);
                V_VT(&items[1]) = static_cast<VARTYPE>(VT_BYREF | type);
                V_BYREF(&items[1]) = nullptr;
                VARIANT holder = ArrayArgument(source.get());
                VARIANT given = byReference ? ByRef(&holder) : holder;
                const HRESULT hr = late ? Call(a.get(), DispidFromArray, DISPATCH_METHOD, {given})
                                        : a->FromArray(given);
                EXPECT_EQ(hr, E_INVALIDARG);
                EXPECT_EQ(Bounds(p.get()), "1..2");
                EXPECT_EQ(Read(p.get(), 1), "<empty>");
                EXPECT_EQ(Read(p.get(), 2), "kept");
                EXPECT_EQ(hook->refs(), 1u) << "the copy made before the refusal was kept";
                VariantInit(&items[1]);
            }
        }
    }
}

// --- the largest Long ------------------------------------------------------------

// A late-bound ReDim to the one index 2147483647, a write and a read there,
// ToArray and For Each over it.
TEST_F(WholeArrayGripTest, TheLargestLongIsABoundAndAnIndexThroughBothDoors) {
    com_ptr<IPlexum> p = NewPlexum();
    ASSERT_EQ(Call(p.get(), DispidReDim, DISPATCH_METHOD, {I4(Max), I4(Max)}), S_OK);
    EXPECT_EQ(Bounds(p.get()), "2147483647..2147483647");
    unique_variant text = Owned(Str("top"));
    EXPECT_EQ(Call(p.get(), DISPID_VALUE, DISPATCH_PROPERTYPUT, {I4(Max), *text.get()}), S_OK);
    unique_variant read;
    EXPECT_EQ(Call(p.get(), DISPID_VALUE, DISPATCH_PROPERTYGET, {I4(Max)}, read.get()), S_OK);
    EXPECT_EQ(Describe(*read.get()), "top");
    EXPECT_EQ(Read(p.get(), Max), "top");
    unique_variant out;
    ASSERT_EQ(ToArray(ArraysOf(p.get()).get(), true, out.get()), S_OK);
    ASSERT_EQ(V_VT(out.get()), VT_ARRAY | VT_VARIANT);
    EXPECT_EQ(V_ARRAY(out.get())->rgsabound[0].lLbound, Max);
    EXPECT_EQ(V_ARRAY(out.get())->rgsabound[0].cElements, 1u);
    com_ptr<IEnumVARIANT> e = EnumeratorOf(p.get());
    ASSERT_TRUE(e);
    unique_variant walked;
    EXPECT_EQ(e->Next(1, walked.get(), nullptr), S_OK);
    EXPECT_EQ(Describe(*walked.get()), "top");
    e.reset();
    // One index further is refused, the array as it was.
    EXPECT_EQ(p->Insert(1, Max), DISP_E_BADINDEX);
    unique_safearray two(Strings(2));
    two.get()->rgsabound[0].lLbound = Max;
    EXPECT_EQ(FromArray(ArraysOf(p.get()).get(), false, two.get()), E_FAIL);
    two.get()->rgsabound[0].lLbound = 1;
    EXPECT_EQ(Bounds(p.get()), "2147483647..2147483647");
}

// --- a late-bound put of an array --------------------------------------------------

// An array given as the value of a late-bound put, by value or by reference,
// is held by the element it is written to and by nothing else: clearing the
// array gives back every reference to the objects in it.
TEST_F(WholeArrayGripTest, ALateBoundPutOfAnArrayKeepsOnlyTheElementsCopy) {
    for (bool byReference : {false, true}) {
        SCOPED_TRACE(byReference ? "by reference" : "by value");
        com_ptr<IPlexum> p = NewPlexum();
        ASSERT_EQ(ReDim(p.get(), {1, 3}), S_OK);
        ElementHook* hook = ElementHook::Create(nullptr);
        unique_safearray array(Strings(2, 1, hook));
        hook->Release();
        VARIANT value = ArrayArgument(array.get());
        const VARIANT given = byReference ? ByRef(&value) : value;
        EXPECT_EQ(Call(p.get(), DISPID_VALUE, DISPATCH_PROPERTYPUT, {I4(2), given}), S_OK);
        EXPECT_EQ(hook->refs(), 2u) << "the caller's array and the element's copy, and no other";
        EXPECT_EQ(Read(p.get(), 2), "<vt 8204>");
        p->Clear();
        EXPECT_EQ(hook->refs(), 1u) << "a reference was left behind";
    }
}

}  // namespace
