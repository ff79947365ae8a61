// The three parts of a vararg call the dispatch base makes itself, each on
// its own: which calls they bind, binding the fixed arguments, making the
// vararg list and writing back into the caller's arguments. Natively (under
// the sanitizers, with the platform's allocation seam) and under Wine.
#include "object/vararg_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/counting_unknown.h"
#include "support/late_bound.h"
#include "support/variants.h"

#ifndef _WIN32
#include "platform/native/allocation_fault.h"
#endif

namespace {

using namespace testing_support;

constexpr FixedParameter ByValue = {false, true, false};
constexpr FixedParameter In = {true, true, false};
constexpr FixedParameter Out = {true, false, true};
constexpr FixedParameter InOut = {true, true, true};

FixedParameters Fixed(std::initializer_list<FixedParameter> parameters) {
    FixedParameters fixed = {static_cast<UINT>(parameters.size()), {}};
    UINT i = 0;
    for (const FixedParameter& p : parameters) fixed.parameter[i++] = p;
    return fixed;
}

// The list's elements, described.
std::string ListOf(SAFEARRAY* list) {
    if (!list) return "<no list>";
    LONG lower = -1, upper = -2;
    SafeArrayGetLBound(list, 1, &lower);
    SafeArrayGetUBound(list, 1, &upper);
    std::string s = "dims " + std::to_string(SafeArrayGetDim(list)) + " from " +
                    std::to_string(lower) + ":";
    for (LONG i = lower; i <= upper; ++i) {
        VARIANT v;
        VariantInit(&v);
        SafeArrayGetElement(list, &i, &v);
        s += " " + Describe(v);
        VariantClear(&v);
    }
    return s;
}

TEST(VarargArguments, WhichCallsAreBound) {
    LONG number = 0;
    BSTR text = nullptr;
    DECIMAL decimal = {};
    VARIANT variable;
    VariantInit(&variable);
    const struct {
        const char* what;
        FixedParameters fixed;
        std::vector<VARIANT> args;
        UINT named;
        bool bound;
    } rows[] = {
        {"no fixed parameters, no arguments", Fixed({}), {}, 0, true},
        {"a value for a VARIANT", Fixed({ByValue}), {I4(1), I4(2)}, 0, true},
        {"fewer arguments than fixed parameters", Fixed({ByValue, ByValue}), {I4(1)}, 0, false},
        {"named arguments", Fixed({ByValue}), {I4(1)}, 1, false},
        {"a VARIANT variable for a VARIANT*", Fixed({Out}), {ByRef(&variable)}, 0, true},
        {"a value for a VARIANT*", Fixed({Out}), {I4(3)}, 0, true},
        {"a Long variable for a VARIANT*", Fixed({Out}), {TypedRef(VT_I4, &number)}, 0, true},
        {"a String variable for a VARIANT*", Fixed({InOut}), {TypedRef(VT_BSTR, &text)}, 0, true},
        {"a Decimal variable for a VARIANT*", Fixed({Out}), {TypedRef(VT_DECIMAL, &decimal)}, 0,
         false},
        {"a Decimal variable for a VARIANT", Fixed({ByValue}), {TypedRef(VT_DECIMAL, &decimal)},
         0, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Arguments call(row.args);
        DISPID names[1] = {0};
        if (row.named) {
            call.params()->rgdispidNamedArgs = names;
            call.params()->cNamedArgs = row.named;
        }
        EXPECT_EQ(row.bound, CanBind(row.fixed, *call.params()));
    }
    DISPPARAMS missing = {nullptr, nullptr, 1, 0};
    EXPECT_FALSE(CanBind(Fixed({}), missing)) << "an argument count without arguments";
    FixedParameters tooMany = Fixed({});
    tooMany.count = MaxVarargFixedParameters + 1;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    EXPECT_FALSE(CanBind(tooMany, none));
}

// Part 1: a VARIANT passes as the caller gave it; a VARIANT* refers to the
// caller's VARIANT variable, or to a temporary holding a copy of an [in]
// value (empty for an [out] one), never to the caller's argument itself.
TEST(VarargArguments, BindingTheFixedArguments) {
    unique_variant variable = Owned(Str("variable"));
    LONG number = 5;
    Arguments call({Str("value"), ByRef(variable.get()), Str("in"), TypedRef(VT_I4, &number),
                    I4(7), I4(8)});
    const FixedParameters fixed = Fixed({ByValue, InOut, In, Out, InOut});
    ASSERT_TRUE(CanBind(fixed, *call.params()));
    VarargArguments arguments;
    ASSERT_EQ(S_OK, arguments.BindFixed(fixed, *call.params()));
    EXPECT_EQ(5u, arguments.Count());

    EXPECT_EQ(VT_VARIANT, arguments.Types()[0]);
    EXPECT_EQ(&call.at(0), arguments.Values()[0]) << "a VARIANT is the caller's own";
    for (UINT i = 1; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(VT_BYREF | VT_VARIANT, arguments.Types()[i]);
        EXPECT_EQ(VT_BYREF | VT_VARIANT, V_VT(arguments.Values()[i]));
    }
    EXPECT_EQ(variable.get(), V_VARIANTREF(arguments.Values()[1])) << "the caller's variable";
    VARIANT* in = V_VARIANTREF(arguments.Values()[2]);
    EXPECT_NE(&call.at(2), in);
    EXPECT_EQ("in", Describe(*in));
    EXPECT_NE(V_BSTR(&call.at(2)), V_BSTR(in)) << "a copy of the string";
    EXPECT_EQ("<empty>", Describe(*V_VARIANTREF(arguments.Values()[3]))) << "out only: no copy";
    EXPECT_EQ("i4:7", Describe(*V_VARIANTREF(arguments.Values()[4])));
    EXPECT_EQ(5, number) << "binding writes nothing";
}

// Part 2: the arguments after the fixed ones, left to right, as one list
// passed by reference; references stay references, strings are copied.
TEST(VarargArguments, MakingTheList) {
    unique_variant variable = Owned(I4(42));
    Arguments call({Str("fixed"), I4(1), Str("two"), ByRef(variable.get())});
    VarargArguments arguments;
    ASSERT_EQ(S_OK, arguments.BindFixed(Fixed({ByValue}), *call.params()));
    ASSERT_EQ(S_OK, arguments.MakeList(*call.params()));
    ASSERT_EQ(2u, arguments.Count());
    EXPECT_EQ(VT_BYREF | VT_ARRAY | VT_VARIANT, arguments.Types()[1]);
    VARIANT* list = arguments.Values()[1];
    EXPECT_EQ(VT_BYREF | VT_ARRAY | VT_VARIANT, V_VT(list));
    ASSERT_NE(nullptr, V_ARRAYREF(list));
    EXPECT_EQ(arguments.List(), *V_ARRAYREF(list));
    EXPECT_EQ("dims 1 from 0: i4:1 two <vt 16396>", ListOf(arguments.List()));

    VARIANT* elements = nullptr;
    ASSERT_EQ(S_OK, SafeArrayAccessData(arguments.List(), reinterpret_cast<void**>(&elements)));
    EXPECT_NE(V_BSTR(&call.at(2)), V_BSTR(&elements[1])) << "the list holds its own string";
    EXPECT_EQ(variable.get(), V_VARIANTREF(&elements[2])) << "a reference to the variable";
    SafeArrayUnaccessData(arguments.List());
}

TEST(VarargArguments, AnEmptyListWhenNothingFollows) {
    for (UINT fixedCount : {0u, 1u}) {
        SCOPED_TRACE(fixedCount);
        Arguments call(fixedCount ? std::vector<VARIANT>{I4(1)} : std::vector<VARIANT>{});
        VarargArguments arguments;
        FixedParameters fixed = Fixed({ByValue});
        fixed.count = fixedCount;
        ASSERT_EQ(S_OK, arguments.BindFixed(fixed, *call.params()));
        ASSERT_EQ(S_OK, arguments.MakeList(*call.params()));
        EXPECT_EQ(fixedCount + 1, arguments.Count());
        EXPECT_EQ("dims 1 from 0:", ListOf(arguments.List()));
    }
}

#ifndef _WIN32
// Each allocation the list needs, failing in turn: E_OUTOFMEMORY, and the
// caller's arguments and the objects they hold as they were.
TEST(VarargArguments, AListThatCannotBeMadeIsOutOfMemory) {
    namespace fault = platform_native::allocation_fault;
    CountingUnknown* object = CountingUnknown::Create();
    const int live = CountingUnknown::live();
    {
        Arguments call({Str("one"), Unk(object), Str("three")});
        for (uint64_t n = 1;; ++n) {
            SCOPED_TRACE(n);
            VarargArguments arguments;
            ASSERT_EQ(S_OK, arguments.BindFixed(Fixed({}), *call.params()));
            HRESULT hr = S_OK;
            bool fired = false;
            {
                fault::ScopedFailure failure(n);
                hr = arguments.MakeList(*call.params());
                fired = fault::Fired();
            }
            if (!fired) {
                EXPECT_EQ(S_OK, hr);
                EXPECT_GT(n, 1u);
                break;
            }
            EXPECT_EQ(E_OUTOFMEMORY, hr);
            EXPECT_EQ("one", Describe(call.at(0)));
            EXPECT_EQ("three", Describe(call.at(2)));
        }
    }
    EXPECT_EQ(1u, object->refs()) << "every copy in a failed list released";
    EXPECT_EQ(live, CountingUnknown::live());
    object->Release();
}
#endif

// Part 3: after the call, an [out] temporary goes back into a typed variable
// in the variable's type. A value argument is the caller's and stays as it
// was; the caller's VARIANT variable was the member's to write; an [in] copy
// goes nowhere.
TEST(VarargArguments, WritingBack) {
    LONG number = 5;
    unique_variant variable = Owned(I4(1));
    Arguments call({TypedRef(VT_I4, &number), I4(0), ByRef(variable.get()), Str("in")});
    VarargArguments arguments;
    ASSERT_EQ(S_OK, arguments.BindFixed(Fixed({Out, Out, InOut, In}), *call.params()));
    ASSERT_EQ(S_OK, arguments.MakeList(*call.params()));
    // What the member leaves in its VARIANT* parameters.
    VARIANT** values = arguments.Values();
    *V_VARIANTREF(values[0]) = Str("12");
    *V_VARIANTREF(values[1]) = Str("-3");
    VariantClear(V_VARIANTREF(values[2]));
    *V_VARIANTREF(values[2]) = Str("member's");
    VariantClear(V_VARIANTREF(values[3]));
    *V_VARIANTREF(values[3]) = Str("changed copy");

    ASSERT_EQ(S_OK, arguments.WriteBack());
    EXPECT_EQ(12, number) << "converted to the variable's type";
    EXPECT_EQ(VT_I4, V_VT(&call.at(1))) << "a value argument is never written";
    EXPECT_EQ(0, V_I4(&call.at(1)));
    EXPECT_EQ("member's", Describe(*variable.get()));
    EXPECT_EQ("in", Describe(call.at(3)));
}

#ifdef _WIN32
// A typed variable that holds a reference gives it up for the new value (the
// native conversion makes only Longs, so this runs under Wine).
TEST(VarargArguments, WritingBackReleasesTheVariablesOldValue) {
    CountingUnknown* old = CountingUnknown::Create();
    CountingUnknown* fresh = CountingUnknown::Create();
    old->AddRef();
    IUnknown* object = old;   // the caller's typed variable, holding a reference
    {
        Arguments call({TypedRef(VT_UNKNOWN, &object)});
        VarargArguments arguments;
        ASSERT_EQ(S_OK, arguments.BindFixed(Fixed({Out}), *call.params()));
        ASSERT_EQ(S_OK, arguments.MakeList(*call.params()));
        *V_VARIANTREF(arguments.Values()[0]) = Unk(fresh);
        ASSERT_EQ(S_OK, arguments.WriteBack());
    }
    EXPECT_EQ(fresh, object);
    EXPECT_EQ(1u, old->refs()) << "the variable's old value released";
    EXPECT_EQ(2u, fresh->refs()) << "the variable holds the new one, the temporary is gone";
    object->Release();
    fresh->Release();
    old->Release();
}
#endif

TEST(VarargArguments, AResultThatDoesNotConvertLeavesTheVariable) {
    LONG number = 5;
    Arguments call({TypedRef(VT_I4, &number)});
    VarargArguments arguments;
    ASSERT_EQ(S_OK, arguments.BindFixed(Fixed({Out}), *call.params()));
    ASSERT_EQ(S_OK, arguments.MakeList(*call.params()));
    *V_VARIANTREF(arguments.Values()[0]) = Str("no number");
    EXPECT_EQ(DISP_E_TYPEMISMATCH, arguments.WriteBack());
    EXPECT_EQ(5, number);
}

}  // namespace
