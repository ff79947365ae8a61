// One round of calls of every member of a Plexum, late-bound through
// IDispatch (by name, as a script host calls) or early-bound through IPlexum,
// each answer checked. The apartment stress and the heap-growth test run
// these rounds many times over.
#pragma once

#include <initializer_list>

#include "object/guids.h"
#include "platform/raii.h"
#include "support/variants.h"

namespace member_calls {

using platform::com_ptr;
using platform::unique_safearray;
using platform::unique_variant;

// Where a round stopped and what it got there.
struct Failure {
    // Null while nothing has failed, so a default-made Failure, which both rounds return at their
    // end, tests false.
    const char* step = nullptr;
    HRESULT result = S_OK;
    explicit operator bool() const { return step != nullptr; }
};

using testing_support::I4;
using testing_support::Missing;

// A late-bound caller of one object. Arguments are given left to right and
// owned by the caller; they reach Invoke last first, as a script passes them.
class LateBound {
public:
    // Borrows the pointer without AddRef, so the object must outlive this caller.
    explicit LateBound(IDispatch* d) : d_(d) {}

    // Resolves the name afresh on each call, then invokes the id found. The HRESULT is either the
    // lookup's failure, Invoke's own, or the code carried by an exception. At most 16 arguments
    // fit; the longest list here has four.
    HRESULT Call(const wchar_t* name, WORD flags, std::initializer_list<VARIANT> args,
                 VARIANT* result = nullptr) {
        DISPID id = 0;
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        const HRESULT found = d_->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
        if (FAILED(found)) return found;
        VARIANT reversed[16];
        UINT count = 0;
        // These are bitwise copies that share any string or object with the caller's variants, so
        // they must not be cleared here.
        for (const VARIANT& a : args) reversed[count++] = a;
        // Swaps from both ends toward the middle: 1, 2, 7 becomes 7, 2, 1, and an odd count leaves
        // the middle one in place.
        for (UINT i = 0; i < count / 2; ++i) {
            const VARIANT t = reversed[i];
            reversed[i] = reversed[count - 1 - i];
            reversed[count - 1 - i] = t;
        }
        DISPID putId = DISPID_PROPERTYPUT;
        DISPPARAMS params = {count ? reversed : nullptr, nullptr, count, 0};
        // A property put must name its new value DISPID_PROPERTYPUT. Named arguments come first in
        // the array, and after the reversal slot 0 holds the caller's last argument, so the value
        // goes last in args.
        if (flags & DISPATCH_PROPERTYPUT) {
            params.rgdispidNamedArgs = &putId;
            params.cNamedArgs = 1;
        }
        EXCEPINFO info = {};
        UINT argErr = 0;
        const HRESULT hr = d_->Invoke(id, IID_NULL, 0, flags, &params, result, &info, &argErr);
        // The caller of Invoke owns these strings. They stay null when no exception was filled in,
        // which SysFreeString accepts.
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
        // DISP_E_EXCEPTION says only that the member failed; scode tells which error it was.
        return hr == DISP_E_EXCEPTION ? info.scode : hr;
    }

private:
    IDispatch* d_;
};

// Late-bound calls per round.
constexpr int LateBoundCallsPerRound = 17;

// Evaluates the call once and leaves the enclosing round at the first failure. The do/while makes
// it a single statement, so it can stand under an unbraced if.
#define MEMBER_CALLS_CHECK(step, expr)             \
    do {                                           \
        const HRESULT hr_ = (expr);                \
        if (FAILED(hr_)) return Failure{step, hr_}; \
    } while (0)
// For answers that arrived with a success code but hold the wrong value; these are reported as
// E_UNEXPECTED.
#define MEMBER_CALLS_EXPECT(step, condition)                  \
    do {                                                      \
        if (!(condition)) return Failure{step, E_UNEXPECTED}; \
    } while (0)

// Every member once, late-bound; `withAboutBox` adds AboutBox (which returns
// at once when the process has no display).
inline Failure LateBoundRound(IDispatch* d, bool withAboutBox = true) {
    LateBound o(d);
    const WORD method = DISPATCH_METHOD;
    const WORD get = DISPATCH_PROPERTYGET;
    // Bounds 1 to 3 by 1 to 2; the Count and bound checks below rely on them.
    MEMBER_CALLS_CHECK("ReDim", o.Call(L"ReDim", method, {I4(1), I4(3), I4(1), I4(2)}));

    unique_variant text;
    V_VT(text.get()) = VT_BSTR;
    V_BSTR(text.get()) = SysAllocString(L"element 2,1");
    // Passes the value first, then the indices. The variant is lent, so text still owns its string
    // for the comparison after Get.
    MEMBER_CALLS_CHECK("Set", o.Call(L"Set", method, {*text.get(), I4(2), I4(1)}));

    unique_variant got;
    VARIANT byRef;
    VariantInit(&byRef);
    V_VT(&byRef) = VT_BYREF | VT_VARIANT;
    // Get writes its answer through this reference into got, which owns and frees it; byRef itself
    // owns nothing and needs no clearing.
    V_VARIANTREF(&byRef) = got.get();
    MEMBER_CALLS_CHECK("Get", o.Call(L"Get", method, {byRef, I4(2), I4(1)}));
    // VarBstrCmp answers VARCMP_EQ, which is 1, for equal strings, while 0 means less than, so the
    // result can't be tested as a plain success code.
    MEMBER_CALLS_EXPECT("Get's value", V_VT(got.get()) == VT_BSTR &&
                                           VarBstrCmp(V_BSTR(got.get()), V_BSTR(text.get()), 0, 0) ==
                                               static_cast<HRESULT>(VARCMP_EQ));

    unique_variant value;
    MEMBER_CALLS_CHECK("Value get", o.Call(L"Value", get, {I4(2), I4(1)}, value.put()));
    MEMBER_CALLS_EXPECT("Value's value", V_VT(value.get()) == VT_BSTR);
    // Stores 7 at (1,2), a different element from the string at (2,1).
    MEMBER_CALLS_CHECK("Value put", o.Call(L"Value", DISPATCH_PROPERTYPUT, {I4(1), I4(2), I4(7)}));

    unique_variant count;
    MEMBER_CALLS_CHECK("Count", o.Call(L"Count", get, {I4(1)}, count.put()));
    // Dimension 1 runs from 1 to 3, hence 3 elements.
    MEMBER_CALLS_EXPECT("Count's value", V_VT(count.get()) == VT_I4 && V_I4(count.get()) == 3);
    unique_variant bound;
    MEMBER_CALLS_CHECK("LowerBound", o.Call(L"LowerBound", get, {I4(2)}, bound.put()));
    MEMBER_CALLS_EXPECT("LowerBound's value", V_VT(bound.get()) == VT_I4 && V_I4(bound.get()) == 1);
    MEMBER_CALLS_CHECK("UpperBound", o.Call(L"UpperBound", get, {I4(2)}, bound.put()));
    MEMBER_CALLS_EXPECT("UpperBound's value", V_VT(bound.get()) == VT_I4 && V_I4(bound.get()) == 2);

    MEMBER_CALLS_CHECK("Insert", o.Call(L"Insert", method, {I4(1), I4(1)}));
    MEMBER_CALLS_CHECK("Delete", o.Call(L"Delete", method, {I4(1), I4(1)}));
    MEMBER_CALLS_CHECK("InsertDim", o.Call(L"InsertDim", method, {I4(3), I4(0), I4(1)}));
    // Takes the third dimension away again, since the Value read after Clear gives only two
    // indices.
    MEMBER_CALLS_CHECK("DeleteDim", o.Call(L"DeleteDim", method, {I4(3)}));

    unique_variant autoReDim;
    MEMBER_CALLS_CHECK("AutoReDim get", o.Call(L"AutoReDim", get, {}, autoReDim.put()));
    // Writes back the value just read, so the round doesn't choose a setting of its own.
    MEMBER_CALLS_CHECK("AutoReDim put", o.Call(L"AutoReDim", DISPATCH_PROPERTYPUT, {*autoReDim.get()}));

    unique_variant source;
    MEMBER_CALLS_CHECK("DataSource", o.Call(L"DataSource", get, {}, source.put()));
    // The object is expected to answer with itself, by the very pointer the round was given.
    MEMBER_CALLS_EXPECT("DataSource's value",
                        V_VT(source.get()) == VT_DISPATCH && V_DISPATCH(source.get()) == d);
    // Gives up the reference held by the variant now, before the remaining calls.
    source.reset();

    MEMBER_CALLS_CHECK("Clear", o.Call(L"Clear", method, {}));
    // The read must still succeed at (2,1), so Clear has to keep the bounds while emptying the
    // element that held the string.
    MEMBER_CALLS_CHECK("Value after Clear", o.Call(L"Value", get, {I4(2), I4(1)}, value.put()));
    MEMBER_CALLS_EXPECT("Value after Clear's value", V_VT(value.get()) == VT_EMPTY);
    // The 17 of LateBoundCallsPerRound are the calls above; this one comes on top when asked for.
    if (withAboutBox) MEMBER_CALLS_CHECK("AboutBox", o.Call(L"AboutBox", method, {}));
    return {};
}

// Every member once, through the function table.
inline Failure EarlyBoundRound(IPlexum* p, bool withAboutBox = true) {
    // Fills the eight index places that a two-dimensional element leaves unused in put_Value and
    // get_Value.
    const VARIANT m = Missing();
    unique_safearray bounds(SafeArrayCreateVector(VT_VARIANT, 0, 4));
    MEMBER_CALLS_EXPECT("bound list", bounds);
    // Lower and upper bound of each dimension in turn: 0 to 2 by 1 to 4.
    const LONG pairs[] = {0, 2, 1, 4};
    for (LONG i = 0; i < 4; ++i) {
        VARIANT v = I4(pairs[i]);
        // The array stores its own copy of the element, so v can be reused on each pass.
        MEMBER_CALLS_CHECK("bound list", SafeArrayPutElement(bounds.get(), &i, &v));
    }
    // ReDim takes the address of an array pointer, so it gets a local one; bounds goes on owning
    // the array.
    SAFEARRAY* list = bounds.get();
    MEMBER_CALLS_CHECK("ReDim", p->ReDim(&list));

    MEMBER_CALLS_CHECK("put_Value", p->put_Value(2, I4(4), m, m, m, m, m, m, m, m, I4(42)));
    unique_variant value;
    MEMBER_CALLS_CHECK("get_Value", p->get_Value(2, I4(4), m, m, m, m, m, m, m, m, value.put()));
    MEMBER_CALLS_EXPECT("get_Value's value", V_VT(value.get()) == VT_I4 && V_I4(value.get()) == 42);

    unique_safearray at(SafeArrayCreateVector(VT_VARIANT, 0, 2));
    MEMBER_CALLS_EXPECT("index list", at);
    for (LONG i = 0; i < 2; ++i) {
        // Builds the index list (1,3), apart from the (2,4) written above, so reading 5 back can't
        // be mistaken for the earlier 42.
        VARIANT v = I4(i == 0 ? 1 : 3);
        MEMBER_CALLS_CHECK("index list", SafeArrayPutElement(at.get(), &i, &v));
    }
    SAFEARRAY* indices = at.get();
    MEMBER_CALLS_CHECK("Set", p->Set(I4(5), &indices));
    MEMBER_CALLS_CHECK("Get", p->Get(value.put(), &indices));
    MEMBER_CALLS_EXPECT("Get's value", V_VT(value.get()) == VT_I4 && V_I4(value.get()) == 5);

    LONG n = 0;
    MEMBER_CALLS_CHECK("get_Count", p->get_Count(1, &n));
    // The lower bound is 0, so 0 to 2 counts 3 elements, one more than the upper bound.
    MEMBER_CALLS_EXPECT("get_Count's value", n == 3);
    MEMBER_CALLS_CHECK("get_LowerBound", p->get_LowerBound(2, &n));
    MEMBER_CALLS_CHECK("get_UpperBound", p->get_UpperBound(2, &n));
    MEMBER_CALLS_EXPECT("get_UpperBound's value", n == 4);
    MEMBER_CALLS_CHECK("Insert", p->Insert(2, 2));
    MEMBER_CALLS_CHECK("Delete", p->Delete(2, 2));
    // Adds a dimension in front, which shifts the others up by one until DeleteDim(1) removes it.
    MEMBER_CALLS_CHECK("InsertDim", p->InsertDim(1, 5, 6));
    MEMBER_CALLS_CHECK("DeleteDim", p->DeleteDim(1));
    VARIANT_BOOL autoReDim = 0;
    MEMBER_CALLS_CHECK("get_AutoReDim", p->get_AutoReDim(&autoReDim));
    MEMBER_CALLS_CHECK("put_AutoReDim", p->put_AutoReDim(autoReDim));
    IDispatch* source = nullptr;
    MEMBER_CALLS_CHECK("get_DataSource", p->get_DataSource(&source));
    // The getter hands over a reference; without this release, each repeated round would leave one
    // more behind.
    source->Release();
    p->Clear();
    if (withAboutBox) p->AboutBox();
    return {};
}

#undef MEMBER_CALLS_CHECK
#undef MEMBER_CALLS_EXPECT

}  // namespace member_calls
