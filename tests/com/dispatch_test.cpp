// Every member through both doors: the function table and IDispatch::Invoke
// (by dispatch id and by the name GetIDsOfNames resolves), with one table of
// inputs and the same expected answers, results and resulting state.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "server_environment.h"
#include "support/late_bound.h"
#include "support/variants.h"
#include "tagged_plexum.h"

namespace {

using namespace com_testing;
using namespace testing_support;

// One call, as both doors make it.
struct Case {
    // Shown in failure traces, and also the key by which ResultsAreTheElements picks a row, so the
    // text must be the same in both tables.
    const char* what;
    // The function-table call; `result` receives what the dispatched call
    // returns as its value (or, with resultInFirstArgument, leaves in the
    // variable passed first).
    std::function<HRESULT(IPlexum*, VARIANT* result)> direct;
    // Used only for the call by name, where GetIDsOfNames must turn it into the row's id.
    const wchar_t* name;
    DISPID id;
    // Passed to Invoke as they stand. Some reads combine method and property get, as script
    // engines do when the syntax does not tell a call from a read.
    WORD flags;
    // Arguments in the order the caller writes them. `firstArgument` is a
    // variable the builder may pass by reference.
    std::function<std::vector<VARIANT>(VARIANT* firstArgument)> arguments;
    // The member's own code, for both doors. A dispatched failure is unwrapped from
    // DISP_E_EXCEPTION before it is compared.
    HRESULT expected;
    // True for the Get rows: CallDispatched then reads the answer from the variable it passed and
    // expects no return value on success.
    bool resultInFirstArgument = false;
};

// A direct call of get_Value or put_Value has to fill all ten index places, while a dispatched
// caller just leaves the rest off. This fills the places a row does not use.
const VARIANT M = Missing();

// Adapts a builder that has no use for the caller's variable. The builder runs again for each
// dispatched call, so the calls by id and by name get arguments, strings included, of their own.
std::function<std::vector<VARIANT>(VARIANT*)> Args(std::function<std::vector<VARIANT>()> make) {
    return [make](VARIANT*) { return make(); };
}

// Stores the number as given, so Bool(5) is a VT_BOOL that is neither VARIANT_TRUE nor
// VARIANT_FALSE. The AutoReDim row that writes 5 depends on that.
VARIANT Bool(VARIANT_BOOL b) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BOOL;
    V_BOOL(&v) = b;
    return v;
}

// A dimension sent as a short makes the dispatched call convert it to the LONG that the member
// takes.
VARIANT I2(SHORT s) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_I2;
    V_I2(&v) = s;
    return v;
}

// The table is built once, on the first call, and shared by the tests. Rows for typed properties
// set the result's VT before the call, because the member fills in only the bare LONG or
// VARIANT_BOOL.
const std::vector<Case>& Cases() {
    // These two are static because the argument builders return VARIANTs that point at them, and
    // those are used after the builder has returned.
    static LONG byRefDimension = 2;
    static VARIANT byRefIndex = I4(1);
    static const std::vector<Case> cases = {
        {"Count(1)", [](IPlexum* p, VARIANT* r) { V_VT(r) = VT_I4; return p->get_Count(1, &V_I4(r)); },
         L"Count", 101, DISPATCH_PROPERTYGET, Args([] { return std::vector<VARIANT>{I4(1)}; }), S_OK},
        {"Count of a missing dimension",
         [](IPlexum* p, VARIANT* r) { V_VT(r) = VT_I4; return p->get_Count(5, &V_I4(r)); },
         L"Count", 101, DISPATCH_PROPERTYGET, Args([] { return std::vector<VARIANT>{I2(5)}; }), S_OK},
        {"Count with the dimension converted from text",
         [](IPlexum* p, VARIANT* r) { V_VT(r) = VT_I4; return p->get_Count(2, &V_I4(r)); },
         L"Count", 101, DISPATCH_PROPERTYGET | DISPATCH_METHOD,
         Args([] { return std::vector<VARIANT>{Str("2")}; }), S_OK},
        {"Count with the dimension by reference",
         [](IPlexum* p, VARIANT* r) { V_VT(r) = VT_I4; return p->get_Count(2, &V_I4(r)); },
         L"Count", 101, DISPATCH_PROPERTYGET,
         Args([] { return std::vector<VARIANT>{TypedRef(VT_I4, &byRefDimension)}; }), S_OK},
        {"LowerBound(2)",
         [](IPlexum* p, VARIANT* r) { V_VT(r) = VT_I4; return p->get_LowerBound(2, &V_I4(r)); },
         L"LowerBound", 108, DISPATCH_PROPERTYGET, Args([] { return std::vector<VARIANT>{I4(2)}; }), S_OK},
        {"UpperBound(1)",
         [](IPlexum* p, VARIANT* r) { V_VT(r) = VT_I4; return p->get_UpperBound(1, &V_I4(r)); },
         L"UpperBound", 109, DISPATCH_PROPERTYGET, Args([] { return std::vector<VARIANT>{I4(1)}; }), S_OK},
        {"UpperBound of a missing dimension",
         [](IPlexum* p, VARIANT* r) { V_VT(r) = VT_I4; return p->get_UpperBound(3, &V_I4(r)); },
         L"UpperBound", 109, DISPATCH_PROPERTYGET, Args([] { return std::vector<VARIANT>{I4(3)}; }), S_OK},
        {"default member read a(2, 1)",
         [](IPlexum* p, VARIANT* r) { return p->get_Value(2, I4(1), M, M, M, M, M, M, M, M, r); },
         L"Value", DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
         Args([] { return std::vector<VARIANT>{I4(2), I4(1)}; }), S_OK},
        {"default member read with an index by reference",
         [](IPlexum* p, VARIANT* r) { return p->get_Value(3, I4(1), M, M, M, M, M, M, M, M, r); },
         L"Value", DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
         Args([] { return std::vector<VARIANT>{Str("3"), ByRef(&byRefIndex)}; }), S_OK},
        {"default member read with the optional indices omitted",
         [](IPlexum* p, VARIANT* r) { return p->get_Value(3, M, M, M, M, M, M, M, M, M, r); },
         L"Value", DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
         Args([] { return std::vector<VARIANT>{I4(3)}; }), S_OK},
        {"default member read outside the bounds",
         [](IPlexum* p, VARIANT* r) { return p->get_Value(4, I4(0), M, M, M, M, M, M, M, M, r); },
         L"Value", DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
         Args([] { return std::vector<VARIANT>{I4(4), I4(0)}; }), DISP_E_BADINDEX},
        {"default member write a(1, 2) = \"new\"",
         [](IPlexum* p, VARIANT*) {
             // The direct door is given the string by value and its holder frees it when the
             // lambda returns, so the object must by then have its own copy.
             unique_variant v = Owned(Str("new"));
             return p->put_Value(1, I4(2), M, M, M, M, M, M, M, M, *v.get());
         },
         L"Value", DISPID_VALUE, DISPATCH_PROPERTYPUT,
         Args([] { return std::vector<VARIANT>{I4(1), I4(2), Str("new")}; }), S_OK},
        {"default member write outside the bounds",
         [](IPlexum* p, VARIANT*) {
             // The second dimension of the prepared object runs 0..2, so index 3 is the first one
             // past its end.
             unique_variant v = Owned(Str("new"));
             return p->put_Value(1, I4(3), M, M, M, M, M, M, M, M, *v.get());
         },
         L"Value", DISPID_VALUE, DISPATCH_PROPERTYPUT,
         Args([] { return std::vector<VARIANT>{I4(1), I4(3), Str("new")}; }), DISP_E_BADINDEX},
        {"Set v, 3, 2",
         [](IPlexum* p, VARIANT*) {
             unique_variant v = Owned(Str("set"));
             // What a dispatched caller writes as separate trailing arguments reaches the member
             // as one SAFEARRAY, so the direct call has to build that list itself.
             unique_safearray list(List({I4(3), I4(2)}));
             // The member takes the address of a SAFEARRAY pointer. Passing that of a plain copy
             // leaves ownership of the list with its holder.
             SAFEARRAY* l = list.get();
             return p->Set(*v.get(), &l);
         },
         L"Set", 102, DISPATCH_METHOD, Args([] { return std::vector<VARIANT>{Str("set"), I4(3), I4(2)}; }), S_OK},
        {"Set v outside the bounds",
         [](IPlexum* p, VARIANT*) {
             unique_variant v = Owned(Str("set"));
             // The first dimension starts at 1, so index 0 lies just below it.
             unique_safearray list(List({I4(0), I4(2)}));
             SAFEARRAY* l = list.get();
             return p->Set(*v.get(), &l);
         },
         L"Set", 102, DISPATCH_METHOD,
         Args([] { return std::vector<VARIANT>{Str("set"), I4(0), I4(2)}; }), DISP_E_BADINDEX},
        {"Set v with no indices (an empty list)",
         [](IPlexum* p, VARIANT*) {
             unique_variant v = Owned(Str("set"));
             // An empty list, not a null pointer, stands for a dispatched call that has nothing
             // after the value.
             unique_safearray list(List({}));
             SAFEARRAY* l = list.get();
             return p->Set(*v.get(), &l);
         },
         L"Set", 102, DISPATCH_METHOD, Args([] { return std::vector<VARIANT>{Str("set")}; }),
         DISP_E_BADINDEX},
        {"Get v, 2, 1",
         [](IPlexum* p, VARIANT* r) {
             // Get writes the element into its first argument, so the direct call passes the
             // result variable there and the answer is found where other rows leave theirs.
             unique_safearray list(List({I4(2), I4(1)}));
             SAFEARRAY* l = list.get();
             return p->Get(r, &l);
         },
         L"Get", 112, DISPATCH_METHOD,
         [](VARIANT* first) { return std::vector<VARIANT>{ByRef(first), I4(2), I4(1)}; }, S_OK, true},
        {"Get v with no indices (an empty list)",
         [](IPlexum* p, VARIANT* r) {
             unique_safearray list(List({}));
             SAFEARRAY* l = list.get();
             return p->Get(r, &l);
         },
         L"Get", 112, DISPATCH_METHOD, [](VARIANT* first) { return std::vector<VARIANT>{ByRef(first)}; },
         DISP_E_BADINDEX, true},
        {"ReDim 1, 2, 0, 1",
         [](IPlexum* p, VARIANT*) {
             // Bounds are read in pairs, lower then upper: 1, 2, 0, 1 asks for dimensions 1..2 and
             // 0..1.
             unique_safearray list(List({I4(1), I4(2), I4(0), I4(1)}));
             SAFEARRAY* l = list.get();
             return p->ReDim(&l);
         },
         L"ReDim", 105, DISPATCH_METHOD,
         Args([] { return std::vector<VARIANT>{I4(1), I4(2), I4(0), I4(1)}; }), S_OK},
        {"ReDim with an odd number of bounds",
         [](IPlexum* p, VARIANT*) {
             // Three bounds leave the second dimension without an upper one. The code differs from
             // that of the empty list in the next row, E_FAIL.
             unique_safearray list(List({I4(1), I4(2), I4(0)}));
             SAFEARRAY* l = list.get();
             return p->ReDim(&l);
         },
         L"ReDim", 105, DISPATCH_METHOD, Args([] { return std::vector<VARIANT>{I4(1), I4(2), I4(0)}; }),
         E_INVALIDARG},
        {"ReDim with no bounds (an empty list)",
         [](IPlexum* p, VARIANT*) {
             unique_safearray list(List({}));
             SAFEARRAY* l = list.get();
             return p->ReDim(&l);
         },
         L"ReDim", 105, DISPATCH_METHOD, Args([] { return std::vector<VARIANT>{}; }), E_FAIL},
        {"Insert 1, 2", [](IPlexum* p, VARIANT*) { return p->Insert(1, 2); }, L"Insert", 106,
         DISPATCH_METHOD, Args([] { return std::vector<VARIANT>{I4(1), I4(2)}; }), S_OK},
        {"Insert into a missing dimension", [](IPlexum* p, VARIANT*) { return p->Insert(3, 0); },
         L"Insert", 106, DISPATCH_METHOD, Args([] { return std::vector<VARIANT>{I4(3), I4(0)}; }),
         DISP_E_BADINDEX},
        {"Delete 2, 0", [](IPlexum* p, VARIANT*) { return p->Delete(2, 0); }, L"Delete", 107,
         DISPATCH_METHOD, Args([] { return std::vector<VARIANT>{I4(2), I4(0)}; }), S_OK},
        {"InsertDim 1, 0, 1", [](IPlexum* p, VARIANT*) { return p->InsertDim(1, 0, 1); },
         L"InsertDim", 110, DISPATCH_METHOD,
         Args([] { return std::vector<VARIANT>{I4(1), I4(0), I4(1)}; }), S_OK},
        {"DeleteDim 2", [](IPlexum* p, VARIANT*) { return p->DeleteDim(2); }, L"DeleteDim", 111,
         DISPATCH_METHOD, Args([] { return std::vector<VARIANT>{I4(2)}; }), S_OK},
        {"DeleteDim of a missing dimension", [](IPlexum* p, VARIANT*) { return p->DeleteDim(4); },
         L"DeleteDim", 111, DISPATCH_METHOD, Args([] { return std::vector<VARIANT>{I4(4)}; }),
         DISP_E_BADINDEX},
        {"AutoReDim read",
         [](IPlexum* p, VARIANT* r) { V_VT(r) = VT_BOOL; return p->get_AutoReDim(&V_BOOL(r)); },
         L"AutoReDim", 113, DISPATCH_PROPERTYGET, Args([] { return std::vector<VARIANT>{}; }), S_OK},
        {"AutoReDim = 5 as a VT_BOOL", [](IPlexum* p, VARIANT*) { return p->put_AutoReDim(5); },
         L"AutoReDim", 113, DISPATCH_PROPERTYPUT, Args([] { return std::vector<VARIANT>{Bool(5)}; }),
         S_OK},
        // The platform converts the integer 5 to VT_BOOL, which makes it True.
        {"AutoReDim = 5 as an integer", [](IPlexum* p, VARIANT*) { return p->put_AutoReDim(VARIANT_TRUE); },
         L"AutoReDim", 113, DISPATCH_PROPERTYPUT, Args([] { return std::vector<VARIANT>{I4(5)}; }),
         S_OK},
        {"AutoReDim = 0", [](IPlexum* p, VARIANT*) { return p->put_AutoReDim(0); },
         L"AutoReDim", 113, DISPATCH_PROPERTYPUT, Args([] { return std::vector<VARIANT>{I4(0)}; }),
         S_OK},
        {"AutoReDim = True", [](IPlexum* p, VARIANT*) { return p->put_AutoReDim(VARIANT_TRUE); },
         L"AutoReDim", 113, DISPATCH_PROPERTYPUT,
         Args([] { return std::vector<VARIANT>{Bool(VARIANT_TRUE)}; }), S_OK},
        {"Clear",
         [](IPlexum* p, VARIANT*) {
             // The row supplies S_OK itself, so on the direct door Clear is judged only by the
             // state it leaves behind.
             p->Clear();
             return S_OK;
         },
         L"Clear", 103, DISPATCH_METHOD, Args([] { return std::vector<VARIANT>{}; }), S_OK},
        {"AboutBox",
         [](IPlexum* p, VARIANT*) {
             p->AboutBox();
             return S_OK;
         },
         L"AboutBox", -552, DISPATCH_METHOD, Args([] { return std::vector<VARIANT>{}; }), S_OK},
    };
    return cases;
}

// All that is compared between the doors, as text. The state covers members that return nothing,
// and shows whether a failed call changed the object.
struct Outcome {
    HRESULT hr;
    std::string result;
    std::string state;
};

// Each call gets a newly prepared object, so a row that deletes or resizes cannot affect another
// row or the other door.
Outcome CallDirect(const Case& c) {
    com_ptr<IPlexum> p = Prepared();
    unique_variant result;
    const HRESULT hr = c.direct(p.get(), result.get());
    // A result is described only after S_OK. After a failure both doors report an empty string, so
    // leftovers in the variable are not compared.
    return {hr, hr == S_OK ? Describe(*result.get()) : "", State(p.get())};
}

// The failure of a member reaches a dispatched caller as DISP_E_EXCEPTION
// with the member's code in the EXCEPINFO.
Outcome CallDispatched(const Case& c, bool byName) {
    com_ptr<IPlexum> p = Prepared();
    DISPID id = c.id;
    if (byName) {
        LPOLESTR name = const_cast<LPOLESTR>(c.name);
        // No row uses this number, so a lookup that returned S_OK without storing an id would fail
        // the comparison below.
        id = 12345;
        EXPECT_EQ(S_OK, p->GetIDsOfNames(IID_NULL, &name, 1, 0x409, &id));
        EXPECT_EQ(c.id, id);
    }
    // Declared before the call because a by-reference argument points into it, and it is read
    // again afterwards. Rows built with Args ignore it.
    unique_variant first;
    const LateAnswer a = LateCall(p.get(), id, c.flags, c.arguments(first.get()));
    std::string value;
    if (a.code() == S_OK) {
        // A member that leaves its result in its first argument returns no
        // value of its own.
        if (c.resultInFirstArgument) {
            EXPECT_EQ(VT_EMPTY, V_VT(a.result.get())) << c.what;
        }
        // For a Get row the element is in the caller's variable, for the others in the return
        // value. Either way the text has the form CallDirect gives.
        value = Describe(c.resultInFirstArgument ? *first.get() : *a.result.get());
    }
    // The state is read through the function table for both doors, so a difference here comes from
    // the call and not from the reading.
    return {a.code(), value, State(p.get())};
}

// Only the direct answer is checked against the table; the dispatched ones are checked against the
// direct one. A first failure therefore points at the member or the row, a later one at the
// dispatch.
TEST(BothDoors, EveryMemberAnswersAlike) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        const Outcome direct = CallDirect(c);
        EXPECT_EQ(c.expected, direct.hr);
        for (bool byName : {false, true}) {
            SCOPED_TRACE(byName ? "dispatched by name" : "dispatched by id");
            const Outcome dispatched = CallDispatched(c, byName);
            EXPECT_EQ(direct.hr, dispatched.hr);
            EXPECT_EQ(direct.result, dispatched.result);
            EXPECT_EQ(direct.state, dispatched.state);
        }
    }
}

// Spot checks that the table's doors agree on the right things, not merely
// with each other.
TEST(BothDoors, ResultsAreTheElements) {
    com_ptr<IPlexum> p = Prepared();
    // Each element holds its own indices as text, so the answer "2,1" proves which element was
    // read, and an element that moved shows in the state.
    EXPECT_EQ("auto 1 [1..3] [0..2] 1,0 1,1 1,2 2,0 2,1 2,2 3,0 3,1 3,2", State(p.get()));
    const auto& cases = Cases();
    // The numbers follow from the bounds 1..3 and 0..2: each dimension has three places, and an
    // omitted second index reads as 0, giving "3,0".
    const struct {
        const char* what;
        std::string result;
    } expected[] = {
        {"Count(1)", "i4:3"},
        {"Count of a missing dimension", "i4:0"},
        {"Count with the dimension converted from text", "i4:3"},
        {"UpperBound of a missing dimension", "i4:-1"},
        {"default member read a(2, 1)", "2,1"},
        {"default member read with an index by reference", "3,1"},
        {"default member read with the optional indices omitted", "3,0"},
        {"Get v, 2, 1", "2,1"},
    };
    for (const auto& e : expected) {
        for (const Case& c : cases) {
            // Rows are matched by their text, and a text that matches no row checks nothing.
            if (std::string(c.what) != e.what) continue;
            // Going by id is enough, since EveryMemberAnswersAlike already holds the call by name
            // to the same result.
            EXPECT_EQ(e.result, CallDispatched(c, false).result) << e.what;
        }
    }
}

TEST(Dispatch, DataSourceIsTheObject) {
    com_ptr<IPlexum> p = NewPlexum();
    LateAnswer a = LateCall(p.get(), 104, DISPATCH_PROPERTYGET);
    ASSERT_EQ(S_OK, a.hr);
    // Must stop the test on another type, because the next line reads the VARIANT as an object
    // pointer.
    ASSERT_EQ(VT_DISPATCH, V_VT(a.result.get()));
    EXPECT_EQ(static_cast<IDispatch*>(p.get()), V_DISPATCH(a.result.get()));
    // One reference is held by p and one by the returned VARIANT, so the member has to add a
    // reference for its caller. Resetting the result gives it back.
    EXPECT_EQ(2u, RefCount(p.get()));
    a.result.reset();
    EXPECT_EQ(1u, RefCount(p.get()));
}

// A new object has no store: the dispatched members answer as the direct
// ones do, and a dispatched ReDim with no arguments gets an empty list.
TEST(Dispatch, NewObjectWithoutStore) {
    com_ptr<IPlexum> p = NewPlexum();
    LateAnswer a = LateCall(p.get(), 105, DISPATCH_METHOD);
    // Invoke's own code is in hr and the member's in scode. The failing member shows as
    // DISP_E_EXCEPTION in the first and E_FAIL in the second.
    EXPECT_EQ(DISP_E_EXCEPTION, a.hr);
    EXPECT_EQ(E_FAIL, a.scode);
    LONG count = 0;
    // An object with a store answers S_OK even for a dimension it lacks, with a count of 0.
    // DISP_E_BADINDEX for dimension 1 therefore shows that there is still no store.
    EXPECT_EQ(DISP_E_BADINDEX, p->get_Count(1, &count)) << "a failed ReDim creates no store";

    a = LateCall(p.get(), 101, DISPATCH_PROPERTYGET, {I4(1)});
    EXPECT_EQ(DISP_E_EXCEPTION, a.hr);
    EXPECT_EQ(DISP_E_BADINDEX, a.scode);
}

// Refusals of the platform's dispatch pass through unchanged, the empty
// vararg list included only where it applies.
TEST(Dispatch, PlatformRefusalsPassThrough) {
    com_ptr<IPlexum> p = Prepared();
    // Taken before the refused calls and compared at the end, to show that none of them reached
    // the data.
    const std::string before = State(p.get());
    // Count needs its dimension.
    EXPECT_EQ(DISP_E_BADPARAMCOUNT, LateCall(p.get(), 101, DISPATCH_PROPERTYGET).hr);
    // Set needs its value before the list.
    EXPECT_EQ(DISP_E_BADPARAMCOUNT, LateCall(p.get(), 102, DISPATCH_METHOD).hr);
    // A vararg method is not a property.
    EXPECT_TRUE(FAILED(LateCall(p.get(), 105, DISPATCH_PROPERTYGET).hr));
    // Named arguments are not taken by a vararg method.
    Arguments named({Str("x")});
    // Has to live until the call below, as the parameters keep only its address. It names the
    // single argument, and Set must then refuse the call.
    DISPID name = 0;
    named.params()->rgdispidNamedArgs = &name;
    named.params()->cNamedArgs = 1;
    EXPECT_TRUE(FAILED(LateCall(p.get(), 102, DISPATCH_METHOD, named).hr));
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, LateCall(p.get(), 999, DISPATCH_METHOD).hr);
    // A value that cannot become an index.
    EXPECT_EQ(DISP_E_TYPEMISMATCH, LateCall(p.get(), 101, DISPATCH_PROPERTYGET, {Str("not a number")}).hr);

    LPOLESTR unknownName = const_cast<LPOLESTR>(L"NoSuchMember");
    DISPID id = 0;
    EXPECT_EQ(DISP_E_UNKNOWNNAME, p->GetIDsOfNames(IID_NULL, &unknownName, 1, 0, &id));
    EXPECT_EQ(before, State(p.get()));
}

// Get with no indices reads the element at index 0 of a 0-based list, so the
// empty list reaches the member with the same effect, through the same
// argument handling, as an explicit index 0.
TEST(Dispatch, GetWithoutIndicesAnswersAsWithIndexZero) {
    // What the caller passes as Get's first argument: a variable by reference, the integer 7 by
    // value or the string "seven" by value.
    enum First { Variable, Integer, Text };
    const struct {
        const char* element;
        First first;
    } rows[] = {
        {"12", Variable}, {"ab", Variable}, {"12", Integer}, {"ab", Integer}, {"12", Text},
    };
    // Runs one Get on a new object with bounds 0..1 and the given element at index 0, and returns
    // all the caller can observe as one string, so two calls can be compared whole.
    auto call = [](const char* element, First first, bool explicitIndex) {
        com_ptr<IPlexum> p = NewPlexum();
        unique_safearray bounds(IntList({0, 1}));
        SAFEARRAY* b = bounds.get();
        EXPECT_EQ(S_OK, p->ReDim(&b));
        unique_variant tag = Owned(Str(element));
        const VARIANT m = Missing();
        EXPECT_EQ(S_OK, p->put_Value(0, m, m, m, m, m, m, m, m, m, *tag.get()));

        // The -1 shows whether Get wrote: a call that never touches the variable leaves it
        // readable in the answer.
        unique_variant variable = Owned(I4(-1));
        std::vector<VARIANT> args = {first == Variable ? ByRef(variable.get())
                                     : first == Integer ? I4(7) : Str("seven")};
        // The sole difference between the two calls compared below.
        if (explicitIndex) args.push_back(I4(0));
        Arguments call(std::move(args));
        const LateAnswer a = LateCall(p.get(), 112, DISPATCH_METHOD, call);
        return std::to_string(a.code()) + " value " + Describe(*variable.get()) + " argument " +
               Describe(call.at(0)) + " result " + Describe(*a.result.get());
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.element << " first " << row.first);
        EXPECT_EQ(call(row.element, row.first, true), call(row.element, row.first, false));
    }
    // Pins one answer outright, since the loop only shows that pairs agree. 16396 is VT_BYREF
    // (16384) plus VT_VARIANT (12): the argument is still the reference, and the element went into
    // the variable behind it.
    EXPECT_EQ("0 value 12 argument <vt 16396> result <empty>", call("12", Variable, false));
}

// Get into a typed variable of the caller's (a String or a Long by
// reference, as VB6 passes them): the element arrives in it, converted to
// its type; one that cannot be converted leaves the variable as it was.
TEST(Dispatch, GetIntoATypedVariable) {
    com_ptr<IPlexum> p = Prepared();
    BSTR text = SysAllocString(L"old");
    Arguments call({TypedRef(VT_BSTR, &text), I4(3), I4(2)});
    EXPECT_EQ(S_OK, LateCall(p.get(), 112, DISPATCH_METHOD, call).hr);
    EXPECT_EQ("3,2", BstrToString(text));
    // Frees the string Get stored, as text no longer holds "old".
    SysFreeString(text);

    unique_safearray at(IntList({3, 2}));
    SAFEARRAY* a = at.get();
    unique_variant word = Owned(Str("word"));
    ASSERT_EQ(S_OK, p->Set(*word.get(), &a));
    LONG number = 7;
    // Swaps only the first argument and keeps the indices 3 and 2. The reference it replaces owned
    // nothing, so there is nothing to free.
    call.at(0) = TypedRef(VT_I4, &number);
    // The failed conversion comes back as Invoke's own code, not wrapped in DISP_E_EXCEPTION as a
    // member's failure is.
    EXPECT_EQ(DISP_E_TYPEMISMATCH, LateCall(p.get(), 112, DISPATCH_METHOD, call).hr);
    EXPECT_EQ(7, number) << "text that is no number";
    // 41.6 tells rounding from cutting off: the Long must become 42, not 41.
    ASSERT_EQ(S_OK, p->Set(R8(41.6), &a));
    EXPECT_EQ(S_OK, LateCall(p.get(), 112, DISPATCH_METHOD, call).hr);
    EXPECT_EQ(42, number);
}

// Invoke leaves the thread no error object from before the call, whether the
// member succeeds or fails.
TEST(Dispatch, InvokeClearsTheThreadsErrorObject) {
    com_ptr<IPlexum> p = Prepared();
    // Gives the members both outcomes: DeleteDim can remove dimension 1 but not dimension 7, and
    // ReDim fails on either, as a single bound is not a pair.
    for (LONG dimension : {1, 7}) {
        for (DISPID id : {DISPID(101), DISPID(111), DISPID(105)}) {
            com_ptr<ICreateErrorInfo> create;
            ASSERT_EQ(S_OK, CreateErrorInfo(create.put()));
            create->SetDescription(const_cast<LPOLESTR>(L"left over"));
            com_ptr<IErrorInfo> stale;
            ASSERT_EQ(S_OK, create->QueryInterface(IID_IErrorInfo, stale.put_void()));
            // Plants an error on the thread, as a failed call before this one would have left it.
            ASSERT_EQ(S_OK, SetErrorInfo(0, stale.get()));

            const HRESULT hr =
                LateCall(p.get(), id, id == 101 ? DISPATCH_PROPERTYGET : DISPATCH_METHOD, {I4(dimension)}).hr;
            EXPECT_TRUE(hr == S_OK || hr == DISP_E_EXCEPTION);
            com_ptr<IErrorInfo> after;
            // S_FALSE means that the thread holds no error object, so the planted one is gone and
            // a failed member has not put another in its place.
            EXPECT_EQ(S_FALSE, GetErrorInfo(0, after.put()));
            EXPECT_FALSE(after);
        }
    }
    // A refused IID touches nothing, the error object included.
    com_ptr<ICreateErrorInfo> create;
    ASSERT_EQ(S_OK, CreateErrorInfo(create.put()));
    com_ptr<IErrorInfo> stale;
    ASSERT_EQ(S_OK, create->QueryInterface(IID_IErrorInfo, stale.put_void()));
    ASSERT_EQ(S_OK, SetErrorInfo(0, stale.get()));
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    // The IID argument of Invoke is reserved and must be IID_NULL. Any real interface id will do
    // to provoke the refusal.
    EXPECT_EQ(E_INVALIDARG, p->Invoke(113, IID_IPlexum, 0, DISPATCH_PROPERTYGET, &none, nullptr,
                                      nullptr, nullptr));
    com_ptr<IErrorInfo> after;
    // Reading the error object also takes it off the thread, so the test leaves none behind.
    EXPECT_EQ(S_OK, GetErrorInfo(0, after.put()));
    // The same pointer, not just the same text, shows that the planted object was never taken off
    // and replaced.
    EXPECT_EQ(stale.get(), after.get());
}

}  // namespace
