// One round of calls of every member of a Plexum, late-bound through
// IDispatch (by name, as a script host calls) or early-bound through IPlexum,
// each answer checked. The apartment stress and the heap-growth test run
// these rounds many times over.
#pragma once

#include <utility>
#include <vector>

#include "object/guids.h"
#include "platform/raii.h"
#include "support/late_bound.h"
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

// A late-bound call by name, as a script host makes it; the member's code.
inline HRESULT Call(IDispatch* d, const wchar_t* name, WORD flags, std::vector<VARIANT> args,
                    VARIANT* result = nullptr) {
    testing_support::LateAnswer a = testing_support::LateCallByName(d, name, flags, std::move(args));
    if (result) *result = a.result.release();
    return a.code();
}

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
    const WORD method = DISPATCH_METHOD;
    const WORD get = DISPATCH_PROPERTYGET;
    MEMBER_CALLS_CHECK("ReDim", Call(d, L"ReDim", method, {I4(1), I4(3), I4(1), I4(2)}));

    unique_variant text = testing_support::Owned(testing_support::Str("element 2,1"));
    MEMBER_CALLS_CHECK("Set", Call(d, L"Set", method, {testing_support::Str("element 2,1"), I4(2), I4(1)}));

    unique_variant got;
    MEMBER_CALLS_CHECK("Get", Call(d, L"Get", method, {testing_support::ByRef(got.get()), I4(2), I4(1)}));
    MEMBER_CALLS_EXPECT("Get's value", V_VT(got.get()) == VT_BSTR &&
                                           VarBstrCmp(V_BSTR(got.get()), V_BSTR(text.get()), 0, 0) ==
                                               static_cast<HRESULT>(VARCMP_EQ));

    unique_variant value;
    MEMBER_CALLS_CHECK("Value get", Call(d, L"Value", get, {I4(2), I4(1)}, value.put()));
    MEMBER_CALLS_EXPECT("Value's value", V_VT(value.get()) == VT_BSTR);
    MEMBER_CALLS_CHECK("Value put", Call(d, L"Value", DISPATCH_PROPERTYPUT, {I4(1), I4(2), I4(7)}));

    unique_variant count;
    MEMBER_CALLS_CHECK("Count", Call(d, L"Count", get, {I4(1)}, count.put()));
    MEMBER_CALLS_EXPECT("Count's value", V_VT(count.get()) == VT_I4 && V_I4(count.get()) == 3);
    unique_variant bound;
    MEMBER_CALLS_CHECK("LowerBound", Call(d, L"LowerBound", get, {I4(2)}, bound.put()));
    MEMBER_CALLS_EXPECT("LowerBound's value", V_VT(bound.get()) == VT_I4 && V_I4(bound.get()) == 1);
    MEMBER_CALLS_CHECK("UpperBound", Call(d, L"UpperBound", get, {I4(2)}, bound.put()));
    MEMBER_CALLS_EXPECT("UpperBound's value", V_VT(bound.get()) == VT_I4 && V_I4(bound.get()) == 2);

    MEMBER_CALLS_CHECK("Insert", Call(d, L"Insert", method, {I4(1), I4(1)}));
    MEMBER_CALLS_CHECK("Delete", Call(d, L"Delete", method, {I4(1), I4(1)}));
    MEMBER_CALLS_CHECK("InsertDim", Call(d, L"InsertDim", method, {I4(3), I4(0), I4(1)}));
    MEMBER_CALLS_CHECK("DeleteDim", Call(d, L"DeleteDim", method, {I4(3)}));

    unique_variant autoReDim;
    MEMBER_CALLS_CHECK("AutoReDim get", Call(d, L"AutoReDim", get, {}, autoReDim.put()));
    MEMBER_CALLS_CHECK("AutoReDim put", Call(d, L"AutoReDim", DISPATCH_PROPERTYPUT, {autoReDim.release()}));

    unique_variant source;
    MEMBER_CALLS_CHECK("DataSource", Call(d, L"DataSource", get, {}, source.put()));
    MEMBER_CALLS_EXPECT("DataSource's value",
                        V_VT(source.get()) == VT_DISPATCH && V_DISPATCH(source.get()) == d);
    source.reset();

    MEMBER_CALLS_CHECK("Clear", Call(d, L"Clear", method, {}));
    MEMBER_CALLS_CHECK("Value after Clear", Call(d, L"Value", get, {I4(2), I4(1)}, value.put()));
    MEMBER_CALLS_EXPECT("Value after Clear's value", V_VT(value.get()) == VT_EMPTY);
    if (withAboutBox) MEMBER_CALLS_CHECK("AboutBox", Call(d, L"AboutBox", method, {}));
    return {};
}

// Every member once, through the function table.
inline Failure EarlyBoundRound(IPlexum* p, bool withAboutBox = true) {
    const VARIANT m = Missing();
    unique_safearray bounds(testing_support::IntList({0, 2, 1, 4}));
    MEMBER_CALLS_EXPECT("bound list", bounds);
    SAFEARRAY* list = bounds.get();
    MEMBER_CALLS_CHECK("ReDim", p->ReDim(&list));

    MEMBER_CALLS_CHECK("put_Value", p->put_Value(2, I4(4), m, m, m, m, m, m, m, m, I4(42)));
    unique_variant value;
    MEMBER_CALLS_CHECK("get_Value", p->get_Value(2, I4(4), m, m, m, m, m, m, m, m, value.put()));
    MEMBER_CALLS_EXPECT("get_Value's value", V_VT(value.get()) == VT_I4 && V_I4(value.get()) == 42);

    unique_safearray at(testing_support::IntList({1, 3}));
    MEMBER_CALLS_EXPECT("index list", at);
    SAFEARRAY* indices = at.get();
    MEMBER_CALLS_CHECK("Set", p->Set(I4(5), &indices));
    MEMBER_CALLS_CHECK("Get", p->Get(value.put(), &indices));
    MEMBER_CALLS_EXPECT("Get's value", V_VT(value.get()) == VT_I4 && V_I4(value.get()) == 5);

    LONG n = 0;
    MEMBER_CALLS_CHECK("get_Count", p->get_Count(1, &n));
    MEMBER_CALLS_EXPECT("get_Count's value", n == 3);
    MEMBER_CALLS_CHECK("get_LowerBound", p->get_LowerBound(2, &n));
    MEMBER_CALLS_CHECK("get_UpperBound", p->get_UpperBound(2, &n));
    MEMBER_CALLS_EXPECT("get_UpperBound's value", n == 4);
    MEMBER_CALLS_CHECK("Insert", p->Insert(2, 2));
    MEMBER_CALLS_CHECK("Delete", p->Delete(2, 2));
    MEMBER_CALLS_CHECK("InsertDim", p->InsertDim(1, 5, 6));
    MEMBER_CALLS_CHECK("DeleteDim", p->DeleteDim(1));
    VARIANT_BOOL autoReDim = 0;
    MEMBER_CALLS_CHECK("get_AutoReDim", p->get_AutoReDim(&autoReDim));
    MEMBER_CALLS_CHECK("put_AutoReDim", p->put_AutoReDim(autoReDim));
    IDispatch* source = nullptr;
    MEMBER_CALLS_CHECK("get_DataSource", p->get_DataSource(&source));
    source->Release();
    p->Clear();
    if (withAboutBox) p->AboutBox();
    return {};
}

#undef MEMBER_CALLS_CHECK
#undef MEMBER_CALLS_EXPECT

}  // namespace member_calls
