// The late-bound door of ToArray and FromArray: every argument rule the
// object's Invoke applies to them (flags, counts, named arguments, omitted
// and by-reference arguments, objects, the caller's result variant, the
// exception information) in one table, so that the way the call is made
// can change without any answer changing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "server_environment.h"
#include "support/counting_unknown.h"
#include "support/variants.h"
#include "tagged_plexum.h"

namespace {

using namespace com_testing;
using namespace testing_support;

// These identifiers go straight into Invoke without a name lookup, so they must equal the ones the
// type library gives the two members.
constexpr DISPID ToArray = 201;
constexpr DISPID FromArray = 202;
constexpr WORD Method = DISPATCH_METHOD;
constexpr WORD Read = DISPATCH_PROPERTYGET;
constexpr WORD Write = DISPATCH_PROPERTYPUT;
// Put in the argument-error variable before each call. Every row below expects it back, even those
// that fail on an argument's type or range, so a call that starts to report an argument index
// shows up as a difference.
constexpr UINT NoArgError = 77;

// A 2 x 2 VT_VARIANT array, bounds (0..1, 5..6), elements "a".."d" in
// storage order.
SAFEARRAY* Source() {
    // Each bound is a count and then a lower bound: {2, 5} is two elements from 5, so 5..6.
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 5}};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    // The new array's elements are zeroed, which is VT_EMPTY, so writing over them loses nothing.
    // Storage runs the first index fastest: a is (0,5), b is (1,5), c is (0,6) and d is (1,6).
    VARIANT* data = static_cast<VARIANT*>(array->pvData);
    const char* tags[] = {"a", "b", "c", "d"};
    for (int k = 0; k < 4; ++k) data[k] = Str(tags[k]);
    return array;
}

// A value as a row shows it: an array with its bounds and elements in
// storage order, anything else as Describe does.
std::string Show(const VARIANT& v) {
    // The type must match exactly: an array of another element type, or one held by reference,
    // goes to Describe.
    if (V_VT(&v) != (VT_ARRAY | VT_VARIANT)) return Describe(v);
    SAFEARRAY* array = V_ARRAY(&v);
    std::string s = "array";
    ULONG total = 1;
    // SAFEARRAY dimensions are counted from 1, the leftmost first, unlike the bounds array given
    // to SafeArrayCreate.
    for (UINT d = 1; d <= SafeArrayGetDim(array); ++d) {
        LONG lo = 0, hi = 0;
        SafeArrayGetLBound(array, d, &lo);
        SafeArrayGetUBound(array, d, &hi);
        s += " [" + std::to_string(lo) + ".." + std::to_string(hi) + "]";
        // Bounds are inclusive, hence the 1: [1..3] [0..2] gives 3 * 3 = 9 elements. A dimension
        // without elements has hi = lo - 1 and makes the total 0, so no element is read.
        total *= static_cast<ULONG>(hi - lo + 1);
    }
    const VARIANT* data = static_cast<const VARIANT*>(array->pvData);
    for (ULONG k = 0; k < total; ++k) s += " " + Describe(data[k]);
    return s;
}

// What a call answered and left.
struct Seen {
    // What Invoke itself returned. DISP_E_EXCEPTION means that the member was reached and failed;
    // its own code is then in scode.
    HRESULT hr;
    // Holds 0x1234 when the call left the exception information alone, and 0 when the row passed
    // none.
    SCODE scode;
    UINT argError;
    std::string result;   // the caller's result variant after the call
    std::string state;    // the object after the call
};

// Compares the side effects along with the answer, so a row with the right HRESULT still fails if
// the result variant or the object changed unexpectedly.
bool operator==(const Seen& a, const Seen& b) {
    return a.hr == b.hr && a.scode == b.scode && a.argError == b.argError &&
           a.result == b.result && a.state == b.state;
}

// Lets gtest print both sides of a failed row in readable form. The stream goes back to decimal
// before argError, so that 77 does not appear as 4d.
std::ostream& operator<<(std::ostream& out, const Seen& s) {
    return out << std::hex << "hr 0x" << static_cast<unsigned long>(s.hr) << " scode 0x"
               << static_cast<unsigned long>(s.scode) << std::dec << " argError " << s.argError
               << " result {" << s.result << "} state {" << s.state << "}";
}

// The arguments of one call, as the caller writes them (left to right), with
// the variables they may refer to. Owns what it holds.
struct Arguments {
    unique_safearray source{Source()};
    // Borrowed from source, which frees the array. It must stay declared after source, because
    // members are initialized in declaration order.
    SAFEARRAY* sourceVariable = source.get();
    LONG longVariable = 1;
    SHORT shortVariable = 2;
    unique_variant variable;   // holds the source array, or what a row puts there
    // Each element is owned here and cleared by the destructor, so a row must put in values that
    // it does not also free elsewhere.
    std::vector<VARIANT> given;
    // DISPPARAMS pairs the first name with the first variant of the reversed list, which is the
    // last argument written. With three arguments, {2} therefore names the third one, by its
    // zero-based position.
    std::vector<DISPID> names;   // of the last arguments
    // The variable gets a copy of its own, so a row can clear or replace it while source keeps its
    // array.
    Arguments() {
        V_VT(variable.get()) = VT_ARRAY | VT_VARIANT;
        SafeArrayCopy(source.get(), &V_ARRAY(variable.get()));
    }
    // Clearing a by-reference variant only empties it and leaves what it points to, so the
    // variables above are not freed twice.
    ~Arguments() {
        for (VARIANT& v : given) VariantClear(&v);
    }
    // A fresh copy for each use, since the destructor clears what is in given while source frees
    // the original.
    VARIANT ArrayByValue() const {
        VARIANT v;
        VariantInit(&v);
        SafeArrayCopy(source.get(), &V_ARRAY(&v));
        V_VT(&v) = VT_ARRAY | VT_VARIANT;
        return v;
    }
    // The by-reference forms point into this object, so it must stay in place and alive until the
    // call has returned.
    VARIANT ArrayVariable() { return ByRef(variable.get()); }
    VARIANT TypedArrayVariable() {
        VARIANT v;
        VariantInit(&v);
        V_VT(&v) = VT_BYREF | VT_ARRAY | VT_VARIANT;
        // Points to the SAFEARRAY pointer itself, with no VARIANT in between: the form of a
        // variable declared as an array, where ArrayVariable gives the form of a variable declared
        // as a VARIANT.
        V_ARRAYREF(&v) = &sourceVariable;
        return v;
    }
};

// One call and its expected outcome. The tables fill the fields by position, so a new or moved
// field means changing every row.
struct Row {
    const char* what;
    bool prepared;   // the tagged 3 x 3 object, else one without store
    DISPID id;
    WORD flags;
    // A function instead of ready values: it fills the Arguments of the call being made, so
    // by-reference arguments point to variables that live through that call.
    std::function<void(Arguments&)> arguments;
    // When false, Invoke gets a null result pointer, and the row expects "<empty>" because the
    // local variant was not passed at all.
    bool withResult;
    bool withExcepInfo;
    Seen expected;
};

// Makes the row's call on an object of its own, so that no row depends on what an earlier one left
// in the store. The arguments are declared before Invoke and cleared when the function returns,
// after the result and the state have been read.
Seen Call(const Row& row) {
    com_ptr<IPlexum> p = row.prepared ? Prepared() : NewPlexum();
    Arguments a;
    row.arguments(a);
    // IDispatch takes arguments last first: Slice(1, 1, 2) is passed as 2, 1, 1. These are bitwise
    // copies that own nothing; only the originals in given are cleared, so clearing these as well
    // would free strings and arrays twice.
    std::vector<VARIANT> reversed(a.given.rbegin(), a.given.rend());
    reversed.push_back(Empty());   // never a null list
    std::vector<DISPID> names = a.names;
    // Keeps data() from being null when the row names nothing. The counts below come from the
    // original vectors, so neither added element is part of the call.
    names.push_back(0);
    DISPPARAMS params = {reversed.data(), names.data(), static_cast<UINT>(a.given.size()),
                         static_cast<UINT>(a.names.size())};
    unique_variant result;
    EXCEPINFO info = {};
    // Shows what the door writes: the code, and whether it clears the rest.
    info.scode = 0x1234;
    // Values that a door clearing the whole structure would wipe out; the checks after the call
    // expect them unchanged.
    info.wCode = 7;
    info.dwHelpContext = 9;
    UINT argError = NoArgError;
    const HRESULT hr = p->Invoke(row.id, IID_NULL, 0, row.flags, &params,
                                 row.withResult ? result.get() : nullptr,
                                 row.withExcepInfo ? &info : nullptr, &argError);
    // The caller owns the strings of an EXCEPINFO, and SysFreeString accepts null. The description
    // check further down compares only the pointer.
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    // The door writes the member's code only (no error object is set).
    EXPECT_EQ(7u, info.wCode);
    // Holds for each row, including those that pass no exception information, because the
    // structure is then not reached at all.
    EXPECT_EQ(9u, info.dwHelpContext);
    EXPECT_EQ(nullptr, info.bstrDescription);
    // Without exception information the untouched 0x1234 would say nothing about the call, so the
    // code is reported as 0, which such rows expect.
    return {hr, row.withExcepInfo ? info.scode : 0, argError, Show(*result.get()), State(p.get())};
}

// The state lists elements with the last index fastest, while Show follows storage with the first
// index fastest. The same 3 x 3 store therefore reads 1,0 1,1 1,2 here and 1,0 2,0 3,0 in
// PreparedArray.
const char* const PreparedState =
    "auto 1 [1..3] [0..2] 1,0 1,1 1,2 2,0 2,1 2,2 3,0 3,1 3,2";
// Source's a, b, c, d in the order of the state: (0,5) a, (0,6) c, (1,5) b, (1,6) d. Seeing it
// after a call shows that the array replaced the store with its bounds kept.
const char* const SourceState = "auto 1 [0..1] [5..6] a c b d";
const char* const NoStore = "auto 1 no store";
const char* const PreparedArray = "array [1..3] [0..2] 1,0 2,0 3,0 1,1 2,1 3,1 1,2 2,2 3,2";

// Call runs the row's function without testing it, and an empty std::function would throw, so rows
// without arguments name this one.
void None(Arguments&) {}

// The type of Slice's first parameter, for rows where an argument has to arrive as an Integer.
VARIANT Short(SHORT v) {
    VARIANT r;
    VariantInit(&r);
    V_VT(&r) = VT_I2;
    V_I2(&r) = v;
    return r;
}

// Slice: a method of integers answering its VARIANT.
constexpr DISPID Slice = 208;
// Slice(1, 1, 2) on the prepared store: dimension 1 cut to 1..2, dimension 2 whole. Elements are
// in storage order.
const char* const FirstTwoRows = "array [1..2] [0..2] 1,0 2,0 1,1 2,1 1,2 2,2";
// Slice(2, 1, 1): dimension 2 cut to the single index 1. The answer keeps both dimensions, the
// second as [1..1].
const char* const MiddleColumn = "array [1..3] [1..1] 1,1 2,1 3,1";

// The rows also fix which rule wins. Wrong flags answer DISP_E_MEMBERNOTFOUND whatever the
// arguments are, and ToArray given an argument on an object without a store reports the missing
// store, not the argument.
TEST(WholeArrayDoor, EveryArgumentRuleOfToArrayAndFromArray) {
    const Row rows[] = {
        // ToArray: a property read without parameters.
        {"ToArray", true, ToArray, Read, None, true, true,
         {S_OK, 0x1234, NoArgError, PreparedArray, PreparedState}},
        {"ToArray as a method or read", true, ToArray, Method | Read, None, true, true,
         {S_OK, 0x1234, NoArgError, PreparedArray, PreparedState}},
        {"ToArray without a result variant", true, ToArray, Read, None, false, true,
         {S_OK, 0x1234, NoArgError, "<empty>", PreparedState}},
        {"ToArray without a store", false, ToArray, Read, None, true, true,
         {DISP_E_EXCEPTION, DISP_E_BADINDEX, NoArgError, "<empty>", NoStore}},
        {"ToArray without a store or exception information", false, ToArray, Read, None, true,
         false, {DISP_E_EXCEPTION, 0, NoArgError, "<empty>", NoStore}},
        {"ToArray as a method", true, ToArray, Method, None, true, true,
         {DISP_E_MEMBERNOTFOUND, 0x1234, NoArgError, "<empty>", PreparedState}},
        {"ToArray as a write", true, ToArray, Write,
         [](Arguments& a) {
             // A well-formed property write, its value named DISPID_PROPERTYPUT, so the refusal
             // comes from the flags and not from a malformed call.
             a.given = {I4(1)};
             a.names = {DISPID_PROPERTYPUT};
         },
         false, true, {DISP_E_MEMBERNOTFOUND, 0x1234, NoArgError, "<empty>", PreparedState}},
        {"ToArray given an argument", true, ToArray, Read,
         [](Arguments& a) { a.given = {I4(1)}; }, true, true,
         {DISP_E_NOTACOLLECTION, 0x1234, NoArgError, "<empty>", PreparedState}},
        {"ToArray given two arguments", true, ToArray, Method | Read,
         [](Arguments& a) { a.given = {I4(1), I4(2)}; }, true, true,
         {DISP_E_NOTACOLLECTION, 0x1234, NoArgError, "<empty>", PreparedState}},
        {"ToArray given an argument, without a store", false, ToArray, Read,
         [](Arguments& a) { a.given = {I4(1)}; }, true, true,
         {DISP_E_EXCEPTION, DISP_E_BADINDEX, NoArgError, "<empty>", NoStore}},
        {"ToArray given a value named as a put's", true, ToArray, Read,
         [](Arguments& a) {
             // The flags say read here, so the name changes nothing: the answer is the one for a
             // plain surplus argument.
             a.given = {I4(1)};
             a.names = {DISPID_PROPERTYPUT};
         },
         true, true, {DISP_E_NOTACOLLECTION, 0x1234, NoArgError, "<empty>", PreparedState}},

        // FromArray: a method of one VARIANT by value.
        {"FromArray of an array by value", true, FromArray, Method,
         [](Arguments& a) { a.given = {a.ArrayByValue()}; }, true, true,
         {S_OK, 0x1234, NoArgError, "<empty>", SourceState}},
        {"FromArray as a method or read", true, FromArray, Method | Read,
         [](Arguments& a) { a.given = {a.ArrayByValue()}; }, true, true,
         {S_OK, 0x1234, NoArgError, "<empty>", SourceState}},
        {"FromArray without a result variant", false, FromArray, Method,
         [](Arguments& a) { a.given = {a.ArrayByValue()}; }, false, true,
         {S_OK, 0x1234, NoArgError, "<empty>", SourceState}},
        {"FromArray of a VARIANT variable", true, FromArray, Method,
         [](Arguments& a) { a.given = {a.ArrayVariable()}; }, true, true,
         {S_OK, 0x1234, NoArgError, "<empty>", SourceState}},
        {"FromArray of a typed array variable", true, FromArray, Method,
         [](Arguments& a) { a.given = {a.TypedArrayVariable()}; }, true, true,
         {S_OK, 0x1234, NoArgError, "<empty>", SourceState}},
        {"FromArray of a number", true, FromArray, Method,
         [](Arguments& a) { a.given = {I4(3)}; }, true, true,
         {DISP_E_EXCEPTION, DISP_E_TYPEMISMATCH, NoArgError, "<empty>", PreparedState}},
        {"FromArray of a number, without exception information", true, FromArray, Method,
         [](Arguments& a) { a.given = {I4(3)}; }, true, false,
         {DISP_E_EXCEPTION, 0, NoArgError, "<empty>", PreparedState}},
        {"FromArray of a VARIANT variable holding a number", true, FromArray, Method,
         [](Arguments& a) {
             // The variable already holds an array from the constructor, which the plain
             // assignment below would leak.
             VariantClear(a.variable.get());
             *a.variable.get() = I4(3);
             // Answers as the number given by value does: the reference is followed, and the
             // member itself refuses the content through DISP_E_EXCEPTION.
             a.given = {a.ArrayVariable()};
         },
         true, true, {DISP_E_EXCEPTION, DISP_E_TYPEMISMATCH, NoArgError, "<empty>", PreparedState}},
        {"FromArray of a null array", true, FromArray, Method,
         [](Arguments& a) {
             // The type is right and only the pointer is null, so the member's code is
             // E_INVALIDARG and not the type mismatch that a number gets.
             VARIANT v;
             VariantInit(&v);
             V_VT(&v) = VT_ARRAY | VT_VARIANT;
             V_ARRAY(&v) = nullptr;
             a.given = {v};
         },
         true, true, {DISP_E_EXCEPTION, E_INVALIDARG, NoArgError, "<empty>", PreparedState}},
        {"FromArray of Empty", true, FromArray, Method,
         [](Arguments& a) { a.given = {Empty()}; }, true, true,
         {DISP_E_EXCEPTION, DISP_E_TYPEMISMATCH, NoArgError, "<empty>", PreparedState}},
        {"FromArray of an omitted argument", true, FromArray, Method,
         [](Arguments& a) { a.given = {Missing()}; }, true, true,
         {DISP_E_EXCEPTION, DISP_E_TYPEMISMATCH, NoArgError, "<empty>", PreparedState}},
        {"FromArray without its argument", true, FromArray, Method, None, true, true,
         {DISP_E_BADPARAMCOUNT, 0x1234, NoArgError, "<empty>", PreparedState}},
        {"FromArray with two arguments", true, FromArray, Method,
         [](Arguments& a) { a.given = {a.ArrayByValue(), I4(1)}; }, true, true,
         {DISP_E_BADPARAMCOUNT, 0x1234, NoArgError, "<empty>", PreparedState}},
        {"FromArray with its argument named as a put's", true, FromArray, Method,
         [](Arguments& a) {
             // The count is right, but a method has no parameter with the name of a put's value,
             // so the call is refused as a bad count and the store stays.
             a.given = {a.ArrayByValue()};
             a.names = {DISPID_PROPERTYPUT};
         },
         true, true, {DISP_E_BADPARAMCOUNT, 0x1234, NoArgError, "<empty>", PreparedState}},
        {"FromArray with its argument named by position", true, FromArray, Method,
         [](Arguments& a) {
             // Position 0 is FromArray's only parameter, so naming it is the same as giving it by
             // place.
             a.given = {a.ArrayByValue()};
             a.names = {0};
         },
         true, true, {S_OK, 0x1234, NoArgError, "<empty>", SourceState}},
        {"FromArray with an argument of an unknown name", true, FromArray, Method,
         [](Arguments& a) {
             // No parameter has position 5, so the array counts as not supplied, even though one
             // argument was passed.
             a.given = {a.ArrayByValue()};
             a.names = {5};
         },
         true, true, {DISP_E_BADPARAMCOUNT, 0x1234, NoArgError, "<empty>", PreparedState}},
        {"FromArray as a read", true, FromArray, Read,
         [](Arguments& a) { a.given = {a.ArrayByValue()}; }, true, true,
         {DISP_E_MEMBERNOTFOUND, 0x1234, NoArgError, "<empty>", PreparedState}},
        {"FromArray as a write", true, FromArray, Write,
         [](Arguments& a) {
             a.given = {a.ArrayByValue()};
             a.names = {DISPID_PROPERTYPUT};
         },
         false, true, {DISP_E_MEMBERNOTFOUND, 0x1234, NoArgError, "<empty>", PreparedState}},
    };
    // A failed row does not stop the loop, and the trace names the row in the failure message.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.expected, Call(row));
    }
}

TEST(WholeArrayDoor, EveryArgumentRuleOfSlice) {
    // Builds the argument function for three Longs. The inner lambda copies the numbers, because
    // it runs in Call, long after these parameters are gone.
    auto longs = [](LONG d, LONG first, LONG last) {
        return [=](Arguments& a) { a.given = {I4(d), I4(first), I4(last)}; };
    };
    // Failures come in two kinds. An argument that cannot be converted answers its own HRESULT and
    // leaves scode at 0x1234; a failure of the member answers DISP_E_EXCEPTION with the code in
    // scode. Empty is of the second kind: it converts to 0, and there is no dimension 0.
    const Row rows[] = {
        {"Slice of Longs", true, Slice, Method, longs(1, 1, 2), true, true,
         {S_OK, 0x1234, NoArgError, FirstTwoRows, PreparedState}},
        {"Slice of Integers", true, Slice, Method,
         [](Arguments& a) { a.given = {Short(2), Short(1), Short(1)}; }, true, true,
         {S_OK, 0x1234, NoArgError, MiddleColumn, PreparedState}},
        {"Slice as a method or read", true, Slice, Method | Read, longs(1, 1, 2), true, true,
         {S_OK, 0x1234, NoArgError, FirstTwoRows, PreparedState}},
        {"Slice without a result variant", true, Slice, Method, longs(1, 1, 2), false, true,
         {S_OK, 0x1234, NoArgError, "<empty>", PreparedState}},
        {"Slice of variables", true, Slice, Method,
         [](Arguments& a) {
             VariantClear(a.variable.get());
             *a.variable.get() = I4(2);
             // One argument of each by-reference form: a VARIANT, a Long and an Integer variable.
             a.given = {a.ArrayVariable(), TypedRef(VT_I4, &a.longVariable),
                        TypedRef(VT_I2, &a.shortVariable)};
             // Set after the arguments were built, so the call must read the variables when it
             // runs. The Integer began as 2, which would have given columns 1..2 instead of the
             // middle one.
             a.longVariable = 1;
             a.shortVariable = 1;
         },
         true, true, {S_OK, 0x1234, NoArgError, MiddleColumn, PreparedState}},
        {"Slice of a variable holding an Integer", true, Slice, Method,
         [](Arguments& a) {
             VariantClear(a.variable.get());
             *a.variable.get() = Short(1);
             // The reference leads to a VARIANT whose content already has the type of Slice's
             // first parameter.
             a.given = {a.ArrayVariable(), I4(1), I4(2)};
         },
         true, true, {S_OK, 0x1234, NoArgError, FirstTwoRows, PreparedState}},
        {"Slice of Doubles and a string", true, Slice, Method,
         [](Arguments& a) { a.given = {R8(1), R8(1.4), Str("2")}; }, true, true,
         {S_OK, 0x1234, NoArgError, FirstTwoRows, PreparedState}},
        {"Slice of a variable holding a Double", true, Slice, Method,
         [](Arguments& a) {
             VariantClear(a.variable.get());
             *a.variable.get() = R8(2);
             // Here the content needs converting as well: the Double 2 becomes the Long that ends
             // the range.
             a.given = {I4(1), I4(1), a.ArrayVariable()};
         },
         true, true, {S_OK, 0x1234, NoArgError, FirstTwoRows, PreparedState}},
        {"Slice of a dimension past the Integers", true, Slice, Method, longs(65537, 1, 2), true,
         true, {DISP_E_OVERFLOW, 0x1234, NoArgError, "<empty>", PreparedState}},
        {"Slice of a Long variable past the Integers", true, Slice, Method,
         [](Arguments& a) {
             // 65537 is 0x10001, and its low 16 bits are 1. Cutting it down to an Integer would
             // quietly slice dimension 1, so the row demands an overflow, answered before the
             // member runs.
             a.longVariable = 65537;
             a.given = {TypedRef(VT_I4, &a.longVariable), I4(1), I4(2)};
         },
         true, true, {DISP_E_OVERFLOW, 0x1234, NoArgError, "<empty>", PreparedState}},
        {"Slice of Empty", true, Slice, Method,
         [](Arguments& a) { a.given = {Empty(), I4(1), I4(2)}; }, true, true,
         {DISP_E_EXCEPTION, DISP_E_BADINDEX, NoArgError, "<empty>", PreparedState}},
        {"Slice of an omitted argument", true, Slice, Method,
         [](Arguments& a) { a.given = {I4(1), Missing(), I4(2)}; }, true, true,
         {DISP_E_TYPEMISMATCH, 0x1234, NoArgError, "<empty>", PreparedState}},
        {"Slice of an object", true, Slice, Method,
         [](Arguments& a) {
             // Create gives one reference and the variant takes another. Releasing the first
             // leaves the argument as sole owner, and the destructor of Arguments ends the object.
             CountingUnknown* object = CountingUnknown::Create();
             a.given = {I4(1), I4(1), Unk(object)};
             object->Release();
         },
         true, true, {DISP_E_TYPEMISMATCH, 0x1234, NoArgError, "<empty>", PreparedState}},
        {"Slice outside the dimension", true, Slice, Method, longs(1, 0, 2), true, true,
         {DISP_E_EXCEPTION, DISP_E_BADINDEX, NoArgError, "<empty>", PreparedState}},
        {"Slice outside, without exception information", true, Slice, Method, longs(1, 0, 2), true,
         false, {DISP_E_EXCEPTION, 0, NoArgError, "<empty>", PreparedState}},
        {"Slice without a store", false, Slice, Method, longs(1, 1, 2), true, true,
         {DISP_E_EXCEPTION, DISP_E_BADINDEX, NoArgError, "<empty>", NoStore}},
        {"Slice with two arguments", true, Slice, Method,
         [](Arguments& a) { a.given = {I4(1), I4(1)}; }, true, true,
         {DISP_E_BADPARAMCOUNT, 0x1234, NoArgError, "<empty>", PreparedState}},
        {"Slice with four arguments", true, Slice, Method,
         [](Arguments& a) { a.given = {I4(1), I4(1), I4(2), I4(3)}; }, true, true,
         {DISP_E_BADPARAMCOUNT, 0x1234, NoArgError, "<empty>", PreparedState}},
        {"Slice with its last argument named", true, Slice, Method,
         [](Arguments& a) {
             // Only the last argument is named, by its position 2; the two before it go by place.
             a.given = {I4(1), I4(1), I4(2)};
             a.names = {2};
         },
         true, true, {S_OK, 0x1234, NoArgError, FirstTwoRows, PreparedState}},
        {"Slice with its arguments named as a put's", true, Slice, Method,
         [](Arguments& a) {
             a.given = {I4(1), I4(1), I4(2)};
             a.names = {DISPID_PROPERTYPUT};
         },
         true, true, {DISP_E_BADPARAMCOUNT, 0x1234, NoArgError, "<empty>", PreparedState}},
        {"Slice as a read", true, Slice, Read, longs(1, 1, 2), true, true,
         {DISP_E_MEMBERNOTFOUND, 0x1234, NoArgError, "<empty>", PreparedState}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.expected, Call(row));
    }
}

// The caller's result variant is an out value: written, never cleared
// first, so what it held stays the caller's. An object given by value stays
// the caller's, with its count.
TEST(WholeArrayDoor, TheCallersVariantsKeepTheirReferences) {
    // The count is followed by hand through the whole test: 1 for this pointer, and 2 while a
    // variant also holds the object.
    CountingUnknown* object = CountingUnknown::Create();
    for (const bool withStore : {true, false}) {
        SCOPED_TRACE(withStore ? "with a store" : "without a store");
        com_ptr<IPlexum> p = withStore ? Prepared() : NewPlexum();
        VARIANT result = Unk(object);   // the count is 2
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        // The variant goes in holding an object. Success writes an array over it and failure
        // writes VT_EMPTY, in both cases without clearing it.
        EXPECT_EQ(withStore ? S_OK : DISP_E_EXCEPTION,
                  p->Invoke(ToArray, IID_NULL, 0, Read, &none, &result, nullptr, nullptr));
        // Still 2: had Invoke cleared the variant first, the object would be down to 1.
        EXPECT_EQ(2u, object->refs());
        EXPECT_EQ(withStore ? VT_ARRAY | VT_VARIANT : VT_EMPTY, V_VT(&result));
        VariantClear(&result);
        // The overwritten variant no longer knows its reference, so clearing it could not give
        // that back; it is released here.
        object->Release();
        // Fatal, because each later count assumes a start from 1.
        ASSERT_EQ(1u, object->refs());

        // Slice answers its array into the variant the same way.
        VARIANT bounds[3] = {I4(2), I4(1), I4(1)};   // last first
        // Read from the end, the three values are dimension 1, first 1, last 2.
        DISPPARAMS three = {bounds, nullptr, 3, 0};
        result = Unk(object);
        EXPECT_EQ(withStore ? S_OK : DISP_E_EXCEPTION,
                  p->Invoke(Slice, IID_NULL, 0, Method, &three, &result, nullptr, nullptr));
        EXPECT_EQ(2u, object->refs());
        EXPECT_EQ(withStore ? VT_ARRAY | VT_VARIANT : VT_EMPTY, V_VT(&result));
        VariantClear(&result);
        object->Release();
        ASSERT_EQ(1u, object->refs());

        VARIANT argument = Unk(object);
        DISPPARAMS one = {&argument, nullptr, 1, 0};
        // An object is not an array, so this fails with or without a store, and the store of the
        // first pass stays as it was for the calls that follow.
        EXPECT_EQ(DISP_E_EXCEPTION,
                  p->Invoke(FromArray, IID_NULL, 0, Method, &one, nullptr, nullptr, nullptr));
        EXPECT_EQ(VT_UNKNOWN, V_VT(&argument));
        // The call neither released the caller's reference nor kept one of its own.
        EXPECT_EQ(2u, object->refs());
        VariantClear(&argument);

        // A method without a value leaves the caller's variant as it was,
        // whether the call succeeds or fails.
        for (const bool succeeds : {true, false}) {
            SCOPED_TRACE(succeeds ? "FromArray succeeds" : "FromArray fails");
            unique_safearray source(Source());
            VARIANT given;
            VariantInit(&given);
            // In the failing pass the argument stays VT_EMPTY, which FromArray refuses as a type
            // mismatch.
            if (succeeds) {
                V_VT(&given) = VT_ARRAY | VT_VARIANT;
                // Borrowed: source frees the array, so this variant must not be cleared.
                V_ARRAY(&given) = source.get();
            }
            DISPPARAMS call = {&given, nullptr, 1, 0};
            result = Unk(object);
            EXPECT_EQ(succeeds ? S_OK : DISP_E_EXCEPTION,
                      p->Invoke(FromArray, IID_NULL, 0, Method, &call, &result, nullptr, nullptr));
            EXPECT_EQ(VT_UNKNOWN, V_VT(&result));
            EXPECT_EQ(2u, object->refs());
            // The variant still holds the object here, so clearing it gives the reference back and
            // no separate Release is needed, unlike after ToArray and Slice.
            VariantClear(&result);
        }
    }
    EXPECT_EQ(1u, object->refs());
    object->Release();
}

// The member tables say which members the dispatch base calls with whole
// VARIANTs itself: IPlexumArrays' ToArray (a read answering its VARIANT) and
// FromArray (one VARIANT by value), IPlexumArrays2's Slice (integers
// answering a VARIANT), and none of IPlexum's.
TEST(WholeArrayDoor, TheMembersCalledWithValues) {
    com_ptr<IPlexum> p = NewPlexum();
    LPOLESTR name = const_cast<LPOLESTR>(L"ToArray");
    DISPID id = 0;
    // CachedTypeInfo only reports what is loaded, so this lookup comes first. The name belongs to
    // the second interface, and looking it up leaves the tables of both loaded, as the check below
    // requires.
    ASSERT_EQ(S_OK, p->GetIDsOfNames(IID_NULL, &name, 1, 0, &id));
    const InterfaceTypeInfo* arrays = CachedTypeInfo(Interface::Arrays2);
    const InterfaceTypeInfo* plexum = CachedTypeInfo(Interface::Plexum);
    ASSERT_TRUE(arrays && plexum);
    // Entries are found by identifier and call flags together, so the same member asked for with
    // other flags may have no entry.
    const MemberEntry* read = arrays->members.Find(ToArray, Read);
    ASSERT_NE(nullptr, read);
    EXPECT_TRUE(read->callsWithValues);
    EXPECT_TRUE(read->values.read);
    const MemberEntry* method = arrays->members.Find(FromArray, Method);
    ASSERT_NE(nullptr, method);
    EXPECT_TRUE(method->callsWithValues);
    EXPECT_FALSE(method->values.read);
    EXPECT_FALSE(method->values.answers);
    // One value and no answer, which fits the rows where FromArray leaves the caller's result
    // variant alone.
    EXPECT_EQ(1u, method->values.values);
    // Slice: an Integer and two Longs, answering its VARIANT.
    const MemberEntry* slice = arrays->members.Find(Slice, Method);
    ASSERT_NE(nullptr, slice);
    EXPECT_TRUE(slice->callsWithValues);
    EXPECT_TRUE(slice->values.answers);
    // Fatal, because the three types are read by index next.
    ASSERT_EQ(3u, slice->values.values);
    // The 16-bit type behind the overflow rows: a dimension of 65537 does not fit it.
    EXPECT_EQ(VT_I2, slice->values.types[0]);
    EXPECT_EQ(VT_I4, slice->values.types[1]);
    EXPECT_EQ(VT_I4, slice->values.types[2]);
    // No other member of the second interface is of a shape called here.
    for (DISPID member : {203, 204, 205, 206, 207, 209, 210})
        for (WORD flags : {Method, Read, Write}) {
            // Not every pair of member and flags exists, so a missing entry is passed over and
            // only those found are checked.
            const MemberEntry* entry = arrays->members.Find(member, flags);
            if (entry) {
                EXPECT_FALSE(entry->callsWithValues) << member;
            }
        }
    // Identifiers need not be positive: 0 is DISPID_VALUE, the default member, and is looked up
    // like the others.
    for (DISPID member : {101, 108, 109, 0, 104, -552, 103, 102, 112, 105, 106, 107, 110, 111, 113})
        for (WORD flags : {Method, Read, Write}) {
            const MemberEntry* entry = plexum->members.Find(member, flags);
            if (entry) {
                EXPECT_FALSE(entry->callsWithValues) << member;
            }
        }
}

}  // namespace
