// Argument counts of late-bound calls: a call with more arguments than the
// member takes is refused with DISP_E_BADPARAMCOUNT and runs nothing; the
// limits come from the type information's own parameter counts, read once
// into the class's member table. Vararg methods take any count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server_environment.h"
#include "support/late_bound.h"
#include "support/variants.h"
#include "tagged_plexum.h"

namespace {

using namespace com_testing;
using namespace testing_support;

const DISPID Put = DISPID_PROPERTYPUT;
const DISPID AboutBox = -552;  // AboutBox, which the platform headers here lack

struct Call {
    HRESULT hr;
    SCODE scode;
    bool changed;
};

// `count` arguments, each the integer 1 (a variable by reference in front
// for Get), of which the last `named` carry those names. The object is
// Prepared(); `changed` says whether the call changed it.
Call Invoke(DISPID id, WORD flags, UINT count, const std::vector<DISPID>& named = {}) {
    com_ptr<IPlexum> p = Prepared();
    const std::string before = State(p.get());
    unique_variant variable;
    std::vector<VARIANT> args(count + 1, I4(1));   // one spare: never null
    if (id == 112 && count > 0) args[count - 1] = ByRef(variable.get());
    std::vector<DISPID> names = named;
    names.push_back(0);
    DISPPARAMS params = {args.data(), names.data(), count, static_cast<UINT>(named.size())};
    unique_variant result;
    const LateAnswer a =
        LateCall(p.get(), id, flags, &params, (flags & DISPATCH_PROPERTYPUT) ? nullptr : result.get());
    return {a.hr, a.scode, State(p.get()) != before};
}

const WORD Method = DISPATCH_METHOD;
const WORD Read = DISPATCH_PROPERTYGET;
const WORD Write = DISPATCH_PROPERTYPUT;

// Every member, each kind of call: the most arguments it takes, which the
// call answers as it does without the check, and one or more, which are
// refused before anything runs. `atLimit` is that call's own answer
// (DISP_E_EXCEPTION when the member refuses the integers 1 it is given).
TEST(ArgumentCounts, MoreThanTheMemberTakesIsRefusedAndRunsNothing) {
    const struct {
        const char* what;
        DISPID id;
        WORD flags;
        UINT most;                  // arguments the member takes
        std::vector<DISPID> named;  // names of the last arguments
        HRESULT atLimit;
    } rows[] = {
        {"Count", 101, Read, 1, {}, S_OK},
        {"Count as a method or read", 101, Method | Read, 1, {}, S_OK},
        {"LowerBound", 108, Read, 1, {}, S_OK},
        {"UpperBound", 109, Read, 1, {}, S_OK},
        {"Value read (ten indices)", DISPID_VALUE, Method | Read, 10, {}, S_OK},
        {"Value write (ten indices and the value)", DISPID_VALUE, Write, 11, {Put}, S_OK},
        {"Value write as a method or write", DISPID_VALUE, Method | Write, 11, {Put}, S_OK},
        {"AboutBox", AboutBox, Method, 0, {}, S_OK},
        {"Clear", 103, Method, 0, {}, S_OK},
        {"Clear as a method or read", 103, Method | Read, 0, {}, S_OK},
        {"Insert", 106, Method, 2, {}, S_OK},
        {"Delete", 107, Method, 2, {}, S_OK},
        {"InsertDim", 110, Method, 3, {}, S_OK},
        {"DeleteDim", 111, Method, 1, {}, S_OK},
        {"AutoReDim write", 113, Write, 1, {Put}, S_OK},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const Call atLimit = Invoke(row.id, row.flags, row.most, row.named);
        EXPECT_EQ(row.atLimit, atLimit.hr);
        for (UINT extra : {1u, 2u, 9u}) {
            SCOPED_TRACE(testing::Message() << extra << " more");
            const Call refused = Invoke(row.id, row.flags, row.most + extra, row.named);
            EXPECT_EQ(DISP_E_BADPARAMCOUNT, refused.hr);
            EXPECT_FALSE(refused.changed) << "a refused call ran";
        }
    }
}

// Vararg methods take any count: their lists are the members' to judge.
TEST(ArgumentCounts, VarargMethodsTakeAnyCount) {
    const struct {
        const char* what;
        DISPID id;
        UINT count;
        HRESULT expected;
        bool changes;
    } rows[] = {
        {"ReDim with three dimensions", 105, 6, S_OK, true},
        {"ReDim with five dimensions", 105, 10, S_OK, true},
        {"ReDim with an odd number of bounds", 105, 7, DISP_E_EXCEPTION, false},
        {"Set with three indices on two dimensions", 102, 4, S_OK, true},
        {"Get with three indices on two dimensions", 112, 4, S_OK, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const Call c = Invoke(row.id, Method, row.count);
        EXPECT_EQ(row.expected, c.hr);
        EXPECT_EQ(row.changes, c.changed);
    }
}

// A property read without parameters given arguments is the platform's
// collection call: its arguments go to the default member of the value read
// (DataSource(2, 1) reads the element (2, 1)), and a value that is no object
// is refused with DISP_E_NOTACOLLECTION. Neither is a count the member
// refuses.
TEST(ArgumentCounts, ReadsWithoutParametersPassTheirArgumentsOn) {
    com_ptr<IPlexum> p = Prepared();
    const LateAnswer element = LateCall(p.get(), 104, Read, {I4(2), I4(1)});
    EXPECT_EQ(S_OK, element.hr);
    EXPECT_EQ("2,1", Describe(*element.result.get()));
    EXPECT_EQ(DISP_E_NOTACOLLECTION, LateCall(p.get(), 113, Read, {I4(2), I4(1)}).hr);
}

// Named arguments count as arguments. A DISPID_PROPERTYPUT argument is the
// value of a put: a put takes one, no other call takes one. Counts that do
// not fit the DISPPARAMS are refused as invalid.
TEST(ArgumentCounts, NamedArguments) {
    const struct {
        const char* what;
        DISPID id;
        WORD flags;
        UINT count;
        std::vector<DISPID> named;
        HRESULT expected;
    } rows[] = {
        {"Value write, the value named", DISPID_VALUE, Write, 3, {Put}, S_OK},
        {"Value write, the value and index 2 named", DISPID_VALUE, Write, 3, {Put, 1}, S_OK},
        {"Value write, two values", DISPID_VALUE, Write, 3, {Put, Put}, DISP_E_BADPARAMCOUNT},
        {"AutoReDim write, two values", 113, Write, 2, {Put, Put}, DISP_E_BADPARAMCOUNT},
        {"Value read with a value", DISPID_VALUE, Method | Read, 2, {Put}, DISP_E_BADPARAMCOUNT},
        {"Value read or write with a value", DISPID_VALUE, Read | Write, 2, {Put},
         DISP_E_BADPARAMCOUNT},
        {"Count with a value", 101, Read, 1, {Put}, DISP_E_BADPARAMCOUNT},
        {"Clear with a value", 103, Method, 1, {Put}, DISP_E_BADPARAMCOUNT},
        {"Count, the dimension named", 101, Read, 1, {0}, S_OK},
        {"Insert, the index named", 106, Method, 2, {1}, S_OK},
        {"Count, more names than arguments", 101, Read, 1, {0, 1}, E_INVALIDARG},
        {"Clear, more names than arguments", 103, Method, 0, {0}, E_INVALIDARG},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const Call c = Invoke(row.id, row.flags, row.count, row.named);
        EXPECT_EQ(row.expected, c.hr);
        if (FAILED(row.expected)) {
            EXPECT_FALSE(c.changed) << "a refused call ran";
        }
    }
}

// Arrays missing for their counts: refused before the count is looked at,
// never read (the platform's dispatch reads through them).
TEST(ArgumentCounts, MissingArraysAreInvalid) {
    const struct {
        const char* what;
        DISPID id;
        WORD flags;
        UINT count;
        UINT named;
        bool argumentsMissing;   // else the names are
    } rows[] = {
        {"Value read, no arguments array", DISPID_VALUE, Read, 2, 0, true},
        {"ReDim, no arguments array", 105, Method, 2, 0, true},
        {"Insert, no arguments array", 106, Method, 2, 0, true},
        {"Count, no names array", 101, Read, 1, 1, false},
        {"Value write, no names array", DISPID_VALUE, Write, 2, 1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        com_ptr<IPlexum> p = Prepared();
        const std::string before = State(p.get());
        VARIANT args[2] = {I4(1), I4(1)};
        DISPID names[1] = {Put};
        DISPPARAMS params = {row.argumentsMissing ? nullptr : args,
                             row.argumentsMissing ? names : nullptr, row.count, row.named};
        unique_variant result;
        EXPECT_EQ(E_INVALIDARG,
                  LateCall(p.get(), row.id, row.flags, &params, (row.flags & Write) ? nullptr : result.get()).hr);
        EXPECT_EQ(before, State(p.get()));
    }
}

// The limits as the member table holds them, read from the type library:
// every member and kind, its most arguments and whether the dispatch base
// calls it itself.
TEST(ArgumentCounts, TheMemberTableOfTheLibrary) {
    com_ptr<IPlexum> p = NewPlexum();
    com_ptr<ITypeInfo> info;
    ASSERT_EQ(S_OK, p->GetTypeInfo(0, 0, info.put()));
    ASSERT_NE(nullptr, CachedTypeInfo(Interface::Plexum));
    const MemberTable& table = CachedTypeInfo(Interface::Plexum)->members;
    const UINT any = AnyArgumentCount;
    const struct {
        DISPID id;
        INVOKEKIND kind;
        UINT most;
        bool callsItself;
        UINT fixed;
    } rows[] = {
        {101, INVOKE_PROPERTYGET, 1, false, 0},
        {108, INVOKE_PROPERTYGET, 1, false, 0},
        {109, INVOKE_PROPERTYGET, 1, false, 0},
        {DISPID_VALUE, INVOKE_PROPERTYGET, 10, false, 0},
        {DISPID_VALUE, INVOKE_PROPERTYPUT, 11, false, 0},
        {104, INVOKE_PROPERTYGET, any, false, 0},
        {AboutBox, INVOKE_FUNC, 0, false, 0},
        {103, INVOKE_FUNC, 0, false, 0},
        {102, INVOKE_FUNC, any, true, 1},
        {112, INVOKE_FUNC, any, true, 1},
        {105, INVOKE_FUNC, any, true, 0},
        {106, INVOKE_FUNC, 2, false, 0},
        {107, INVOKE_FUNC, 2, false, 0},
        {110, INVOKE_FUNC, 3, false, 0},
        {111, INVOKE_FUNC, 1, false, 0},
        {113, INVOKE_PROPERTYGET, any, false, 0},
        {113, INVOKE_PROPERTYPUT, 1, false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "id " << row.id << " kind " << row.kind);
        const MemberEntry* entry = table.Find(row.id, static_cast<WORD>(row.kind));
        ASSERT_NE(nullptr, entry);
        EXPECT_EQ(row.kind, entry->kind);
        EXPECT_EQ(row.most, entry->mostArguments);
        EXPECT_EQ(row.callsItself, entry->callsItself);
        if (entry->callsItself) {
            EXPECT_EQ(row.fixed, entry->vararg.fixed.count);
        }
    }
    // Get's variable goes out, Set's value in.
    const MemberEntry* get = table.Find(112, DISPATCH_METHOD);
    ASSERT_NE(nullptr, get);
    EXPECT_TRUE(get->vararg.fixed.parameter[0].byPointer);
    EXPECT_TRUE(get->vararg.fixed.parameter[0].out);
    EXPECT_FALSE(get->vararg.fixed.parameter[0].in);
    const MemberEntry* set = table.Find(102, DISPATCH_METHOD);
    ASSERT_NE(nullptr, set);
    EXPECT_FALSE(set->vararg.fixed.parameter[0].byPointer);
    // The first function of the kinds asked for, as the platform picks it.
    EXPECT_EQ(INVOKE_PROPERTYGET, table.Find(DISPID_VALUE, Method | Read | Write)->kind);
    EXPECT_EQ(nullptr, table.Find(103, Read));
    EXPECT_EQ(nullptr, table.Find(999, Method));
    EXPECT_EQ(nullptr, table.Find(DISPID_VALUE, DISPATCH_PROPERTYPUTREF));
}

}  // namespace
