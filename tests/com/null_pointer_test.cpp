// Null for each pointer argument of each method of each interface the built
// module hands out: the class factory, the object's IUnknown, IDispatch and
// IPlexum, and the enumerator's IUnknown and IEnumVARIANT. Each row states
// the answer; none may crash or write through the null pointer, and every
// reference count is back where it was afterwards. Out pointers that may be
// null (Invoke's result, exception and argument-error pointers, Next's count
// for one element) are rows too, with the call's ordinary answer.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/raii.h"
#include "server/built_module.h"
#include "object/guids.h"
#include "support/late_bound.h"
#include "support/variants.h"

namespace {

using platform::com_ptr;
using server_tests::BuiltModule;
using namespace testing_support;

// One set is shared by every row, so a row that changes it has to put it back. The pointers are
// released in reverse order of declaration: the enumerator, then the array object, then the
// factory.
struct Objects {
    com_ptr<IClassFactory> factory;
    com_ptr<IPlexum> plexum;         // 1..3 x 1..2, element (1, 1) a string
    com_ptr<IEnumVARIANT> elements;  // an enumerator of it
};

// A row passes when `call` returns exactly `expected`. A row that checks more than the method's
// answer folds the extra check into that one code, returning E_UNEXPECTED when the check fails.
struct Row {
    const char* what;
    HRESULT expected;
    // The objects arrive as a parameter because the table is built during static initialization,
    // before COM is initialized or any object exists.
    std::function<HRESULT(Objects&)> call;
};

// Fills the eight trailing index places of get_Value and put_Value. The array has two dimensions,
// so a call gives the first index, one VARIANT index and then `m` eight times.
const VARIANT m = Missing();

// A by-reference variant of `vt` whose pointer is null.
VARIANT NullReference(VARTYPE vt) { return TypedRef(vt, nullptr); }

// Hands every pointer on unchanged, so a null in a row reaches the object itself. A caller that
// passes `info` must zero it first, because its strings are freed whether or not the call filled
// them.
HRESULT InvokeWith(IDispatch* d, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* info, UINT* argErr) {
    const HRESULT hr = d->Invoke(id, IID_NULL, 0, flags, params, result, info, argErr);
    if (info) {
        // The caller of Invoke owns these strings. SysFreeString accepts null, so a zeroed block
        // that was never filled is fine here.
        SysFreeString(info->bstrSource);
        SysFreeString(info->bstrDescription);
        SysFreeString(info->bstrHelpFile);
    }
    return hr;
}

// Rows run from top to bottom against the same objects. Each leaves every argument but the one
// under test usable, so that the expected code can be put down to the null alone.
const Row rows[] = {
    // IClassFactory (and the export that hands it out)
    {"IClassFactory::QueryInterface, no out pointer", E_POINTER,
     [](Objects& o) { return o.factory->QueryInterface(IID_IClassFactory, nullptr); }},
    {"IClassFactory::CreateInstance, no out pointer", E_INVALIDARG,
     [](Objects& o) { return o.factory->CreateInstance(nullptr, IID_IPlexum, nullptr); }},
    // The object's IUnknown and every face's
    {"IPlexum::QueryInterface, no out pointer", E_POINTER,
     [](Objects& o) { return o.plexum->QueryInterface(IID_IDispatch, nullptr); }},
    {"IUnknown::QueryInterface of IID_IUnknown, no out pointer", E_POINTER,
     [](Objects& o) { return o.plexum->QueryInterface(IID_IUnknown, nullptr); }},
    // IDispatch
    {"GetTypeInfoCount, no out pointer", E_INVALIDARG,
     [](Objects& o) { return o.plexum->GetTypeInfoCount(nullptr); }},
    {"GetTypeInfo, no out pointer", E_POINTER,
     [](Objects& o) { return o.plexum->GetTypeInfo(0, 0, nullptr); }},
    {"GetIDsOfNames, no names", E_INVALIDARG,
     [](Objects& o) {
         DISPID id = 0;
         return o.plexum->GetIDsOfNames(IID_NULL, nullptr, 1, 0, &id);
     }},
    {"GetIDsOfNames, a null name", E_INVALIDARG,
     [](Objects& o) {
         // The array pointer itself is good here and only its entry is null, unlike the row above,
         // which has no array at all.
         LPOLESTR names[] = {nullptr};
         DISPID id = 0;
         return o.plexum->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
     }},
    {"GetIDsOfNames, a null name after a good one", E_INVALIDARG,
     [](Objects& o) {
         // The first name could be resolved, yet the whole call must be refused. `ids` has two
         // places to match the count of 2, so the null name is the only fault.
         LPOLESTR names[] = {const_cast<LPOLESTR>(L"Value"), nullptr};
         DISPID ids[2] = {};
         return o.plexum->GetIDsOfNames(IID_NULL, names, 2, 0, ids);
     }},
    {"GetIDsOfNames, no identifiers", E_INVALIDARG,
     [](Objects& o) {
         LPOLESTR names[] = {const_cast<LPOLESTR>(L"Count")};
         return o.plexum->GetIDsOfNames(IID_NULL, names, 1, 0, nullptr);
     }},
    {"Invoke, no parameter block", E_INVALIDARG,
     [](Objects& o) {
         unique_variant r;
         EXCEPINFO info = {};
         UINT argErr = 0;
         return InvokeWith(o.plexum.get(), 101, DISPATCH_PROPERTYGET, nullptr, r.get(), &info, &argErr);
     }},
    {"Invoke, no parameter block for DISPID_NEWENUM", E_INVALIDARG,
     [](Objects& o) {
         // This member needs no arguments, so a missing block might seem harmless; the row holds
         // it to the same answer as a member that does need them.
         unique_variant r;
         return InvokeWith(o.plexum.get(), DISPID_NEWENUM, DISPATCH_METHOD, nullptr, r.get(), nullptr,
                           nullptr);
     }},
    {"Invoke, an argument count without arguments", E_INVALIDARG,
     [](Objects& o) {
         // The fields are the arguments, the names, the argument count and the named count: this
         // block claims one argument and points to none.
         DISPPARAMS params = {nullptr, nullptr, 1, 0};
         unique_variant r;
         return InvokeWith(o.plexum.get(), 101, DISPATCH_PROPERTYGET, &params, r.get(), nullptr, nullptr);
     }},
    {"Invoke, a named argument count without names", E_INVALIDARG,
     [](Objects& o) {
         // DISPPARAMS holds arguments last to first, so 7 is the value to put and 1 the index. The
         // block claims one named argument, which for a put is the value, but gives no array of
         // names.
         VARIANT args[2] = {I4(7), I4(1)};
         DISPPARAMS params = {args, nullptr, 2, 1};
         return InvokeWith(o.plexum.get(), DISPID_VALUE, DISPATCH_PROPERTYPUT, &params, nullptr,
                           nullptr, nullptr);
     }},
    {"Invoke, a vararg member given an argument count without arguments", E_INVALIDARG,
     [](Objects& o) {
         DISPPARAMS params = {nullptr, nullptr, 2, 0};
         return InvokeWith(o.plexum.get(), 105, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
     }},
    {"Invoke, a read without result, exception or argument-error pointers", S_OK,
     [](Objects& o) {
         Arguments args({I4(1)});
         return InvokeWith(o.plexum.get(), 101, DISPATCH_PROPERTYGET, args.params(), nullptr, nullptr,
                           nullptr);
     }},
    {"Invoke, a failing call without exception or argument-error pointers", DISP_E_EXCEPTION,
     [](Objects& o) {
         // Index 99 lies outside dimension 1, which runs from 1 to 3. The failure is still
         // reported as DISP_E_EXCEPTION, although there is nowhere to write its details.
         Arguments args({I4(99), I4(1)});   // outside the array
         unique_variant r;
         return InvokeWith(o.plexum.get(), DISPID_VALUE, DISPATCH_PROPERTYGET, args.params(), r.get(),
                           nullptr, nullptr);
     }},
    {"Invoke, a vararg member without exception pointer, failing", DISP_E_EXCEPTION,
     [](Objects& o) {
         Arguments args({I4(7), I4(99)});   // Set 7, 99: outside the array
         return InvokeWith(o.plexum.get(), 102, DISPATCH_METHOD, args.params(), nullptr, nullptr, nullptr);
     }},
    {"Invoke, Get without result pointer", S_OK,
     [](Objects& o) {
         // The element comes back through the first argument, a reference to `got`, so the call
         // can succeed with no result pointer. `got` then frees the string it received.
         unique_variant got;
         Arguments args({ByRef(got.get()), I4(1), I4(1)});
         return InvokeWith(o.plexum.get(), 112, DISPATCH_METHOD, args.params(), nullptr, nullptr, nullptr);
     }},
    // A by-reference argument is a pointer too: null names no variable.
    {"Invoke, a typed by-reference argument with a null pointer", E_INVALIDARG,
     [](Objects& o) {
         Arguments args({NullReference(VT_I2)});
         unique_variant r;
         return InvokeWith(o.plexum.get(), 101, DISPATCH_PROPERTYGET, args.params(), r.get(), nullptr, nullptr);
     }},
    {"Invoke, a put's value by reference with a null pointer", E_INVALIDARG,
     [](Objects& o) {
         // In a list built for a put, the value stands last: 1 is the index and the null reference
         // is the value.
         Arguments args({I4(1), NullReference(VT_VARIANT)}, DISPATCH_PROPERTYPUT);
         return InvokeWith(o.plexum.get(), DISPID_VALUE, DISPATCH_PROPERTYPUT, args.params(), nullptr,
                           nullptr, nullptr);
     }},
    {"Invoke, Get's result variable by reference with a null pointer", E_INVALIDARG,
     [](Objects& o) {
         Arguments args({NullReference(VT_I4), I4(1), I4(1)});
         return InvokeWith(o.plexum.get(), 112, DISPATCH_METHOD, args.params(), nullptr, nullptr, nullptr);
     }},
    {"Invoke, Set's index by reference with a null pointer", E_INVALIDARG,
     [](Objects& o) {
         Arguments args({I4(7), NullReference(VT_VARIANT)});
         return InvokeWith(o.plexum.get(), 102, DISPATCH_METHOD, args.params(), nullptr, nullptr, nullptr);
     }},
    {"Value write, the value by reference with a null pointer", E_INVALIDARG,
     [](Objects& o) { return o.plexum->put_Value(1, I4(1), m, m, m, m, m, m, m, m, NullReference(VT_I4)); }},
    {"Set, the value by reference with a null pointer", E_INVALIDARG,
     [](Objects& o) {
         // Element (1, 1) exists, so the refusal has to come from the value. Set takes the address
         // of a SAFEARRAY pointer, hence the plain copy `raw`; `at` stays the owner and frees the
         // list.
         unique_safearray at(IntList({1, 1}));
         SAFEARRAY* raw = at.get();
         return o.plexum->Set(NullReference(VT_BSTR), &raw);
     }},
    // Index 0 of dimension 2 does not exist either: refused, however it counts.
    {"Value read, an index by reference with a null pointer, answers a failure", S_OK,
     [](Objects& o) {
         unique_variant out;
         const HRESULT hr = o.plexum->get_Value(1, NullReference(VT_I4), m, m, m, m, m, m, m, m, out.get());
         // Any failure code will do, so failure is turned into the S_OK that the row expects. A
         // read that succeeds gives E_UNEXPECTED and fails the row.
         return FAILED(hr) ? S_OK : E_UNEXPECTED;
     }},
    // IPlexum
    {"Count, no out pointer", E_POINTER, [](Objects& o) { return o.plexum->get_Count(1, nullptr); }},
    {"LowerBound, no out pointer", E_POINTER,
     [](Objects& o) { return o.plexum->get_LowerBound(1, nullptr); }},
    {"UpperBound, no out pointer", E_POINTER,
     [](Objects& o) { return o.plexum->get_UpperBound(1, nullptr); }},
    {"Value read, no out pointer", E_POINTER,
     [](Objects& o) { return o.plexum->get_Value(1, I4(1), m, m, m, m, m, m, m, m, nullptr); }},
    {"DataSource, no out pointer", E_POINTER,
     [](Objects& o) { return o.plexum->get_DataSource(nullptr); }},
    {"Set, no index list pointer", E_POINTER, [](Objects& o) { return o.plexum->Set(I4(1), nullptr); }},
    {"Set, a null index list", E_INVALIDARG,
     [](Objects& o) {
         // Here the pointer to the list is good and the list it points to is null, which is
         // E_INVALIDARG; a null pointer to the list, as in the row above, is E_POINTER.
         SAFEARRAY* none = nullptr;
         return o.plexum->Set(I4(1), &none);
     }},
    {"Get, no out pointer", E_POINTER,
     [](Objects& o) {
         unique_safearray at(IntList({1, 1}));
         SAFEARRAY* raw = at.get();
         return o.plexum->Get(nullptr, &raw);
     }},
    {"Get, no index list pointer", E_POINTER,
     [](Objects& o) {
         unique_variant v;
         return o.plexum->Get(v.get(), nullptr);
     }},
    {"Get, a null index list", E_INVALIDARG,
     [](Objects& o) {
         unique_variant v;
         SAFEARRAY* none = nullptr;
         return o.plexum->Get(v.get(), &none);
     }},
    {"ReDim, no bound list pointer", E_POINTER, [](Objects& o) { return o.plexum->ReDim(nullptr); }},
    {"ReDim, a null bound list", E_INVALIDARG,
     [](Objects& o) {
         SAFEARRAY* none = nullptr;
         return o.plexum->ReDim(&none);
     }},
    {"AutoReDim, no out pointer", E_POINTER, [](Objects& o) { return o.plexum->get_AutoReDim(nullptr); }},
    // IEnumVARIANT and its IUnknown
    {"IEnumVARIANT::QueryInterface, no out pointer", E_POINTER,
     [](Objects& o) { return o.elements->QueryInterface(IID_IEnumVARIANT, nullptr); }},
    {"Next(1) with neither array nor count", E_INVALIDARG,
     [](Objects& o) { return o.elements->Next(1, nullptr, nullptr); }},
    {"Next(1) without array", E_INVALIDARG,
     [](Objects& o) {
         // Starting from 9 shows whether Next wrote the count: a refused call must still set it to
         // 0. If it stayed 9, the row would return E_UNEXPECTED instead of E_INVALIDARG.
         ULONG fetched = 9;
         const HRESULT hr = o.elements->Next(1, nullptr, &fetched);
         return fetched == 0 ? hr : E_UNEXPECTED;
     }},
    {"Next(2) without array", E_INVALIDARG,
     [](Objects& o) {
         ULONG fetched = 9;
         const HRESULT hr = o.elements->Next(2, nullptr, &fetched);
         return fetched == 0 ? hr : E_UNEXPECTED;
     }},
    {"Next(2) without count", E_INVALIDARG,
     [](Objects& o) {
         // For more than one element the caller could not tell how many arrived without a count,
         // so the call is refused. The -7 marks show that it left both places alone.
         VARIANT slots[2] = {I4(-7), I4(-7)};
         const HRESULT hr = o.elements->Next(2, slots, nullptr);
         return V_I4(&slots[0]) == -7 && V_I4(&slots[1]) == -7 ? hr : E_UNEXPECTED;
     }},
    {"Next(0) with neither array nor count", E_INVALIDARG,
     [](Objects& o) { return o.elements->Next(0, nullptr, nullptr); }},
    {"Next(0) without array", S_OK,
     [](Objects& o) {
         // No elements are asked for, so no place is needed for them and the call succeeds with a
         // count of 0. The count pointer is still required, as the row above shows.
         ULONG fetched = 9;
         const HRESULT hr = o.elements->Next(0, nullptr, &fetched);
         return fetched == 0 ? hr : E_UNEXPECTED;
     }},
    {"Next(1) without count: the count may go unread for one element", S_OK,
     [](Objects& o) {
         unique_variant v;
         const HRESULT hr = o.elements->Next(1, v.get(), nullptr);
         // The successful Next moved the shared enumerator on by one element; Reset takes it back
         // to the start. `hr` is saved first, so Reset's own answer cannot replace it.
         o.elements->Reset();
         return hr;
     }},
    {"Clone, no out pointer", E_POINTER, [](Objects& o) { return o.elements->Clone(nullptr); }},
};

class NullPointerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CoInitialize(nullptr); }
    static void TearDownTestSuite() { CoUninitialize(); }
};

// Release returns the count that remains, so the pair reads the count and leaves it unchanged.
ULONG RefCount(IUnknown* p) {
    p->AddRef();
    return p->Release();
}

// The module is declared outside the inner block, so all objects are released before it is asked
// whether it can unload, and it goes last of all.
TEST_F(NullPointerTest, EveryPointerArgumentOfEveryMethod) {
    BuiltModule module;
    ASSERT_TRUE(module.loaded());
    EXPECT_EQ(E_INVALIDARG, module.getClassObject(CLSID_Plexum, IID_IClassFactory, nullptr))
        << "DllGetClassObject, no out pointer";
    {
        Objects o;
        ASSERT_EQ(S_OK, module.getClassObject(CLSID_Plexum, IID_IClassFactory, o.factory.put_void()));
        ASSERT_EQ(S_OK, o.factory->CreateInstance(nullptr, IID_IPlexum, o.plexum.put_void()));
        // The list holds a lower and an upper bound for each dimension in turn: 1, 3 gives 1..3
        // and 1, 2 gives 1..2.
        unique_safearray bounds(IntList({1, 3, 1, 2}));
        SAFEARRAY* raw = bounds.get();
        ASSERT_EQ(S_OK, o.plexum->ReDim(&raw));
        unique_variant tag = Owned(Str("1,1"));
        ASSERT_EQ(S_OK, o.plexum->put_Value(1, I4(1), m, m, m, m, m, m, m, m, *tag.get()));
        {
            // The result holds a reference of its own to the enumerator. This block ends before
            // the counts are taken, which leaves `o.elements` as the test's only one.
            const LateAnswer e = LateCall(o.plexum.get(), DISPID_NEWENUM, DISPATCH_METHOD);
            ASSERT_EQ(S_OK, e.hr);
            ASSERT_EQ(VT_UNKNOWN, V_VT(e.result.get()));
            ASSERT_EQ(S_OK, V_UNKNOWN(e.result.get())->QueryInterface(IID_IEnumVARIANT, o.elements.put_void()));
        }
        // Counts are compared with these starting values, not with fixed numbers, so references
        // the objects hold among themselves do not matter. The values are never taken again: after
        // a leak every later row fails too, and the first failing row is the one to look at.
        const ULONG plexumRefs = RefCount(o.plexum.get());
        const ULONG elementRefs = RefCount(o.elements.get());
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            char code[16];
            // The row's call runs here, once, before the reference counts are read. Codes are
            // compared as text so that a mismatch shows as, say, 0x80070057 and not as a negative
            // decimal number.
            std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(row.call(o)));
            char expected[16];
            std::snprintf(expected, sizeof expected, "0x%08lX", static_cast<unsigned long>(row.expected));
            EXPECT_STREQ(expected, code);
            EXPECT_EQ(plexumRefs, RefCount(o.plexum.get()));
            EXPECT_EQ(elementRefs, RefCount(o.elements.get()));
        }
        // The object still holds its element and answers as before.
        unique_variant v;
        EXPECT_EQ(S_OK, o.plexum->get_Value(1, I4(1), m, m, m, m, m, m, m, m, v.get()));
        // Refused writes and ReDim calls must have changed nothing: (1, 1) is still within bounds
        // and still holds the string stored before the rows ran.
        EXPECT_EQ("1,1", Describe(*v.get()));
    }
    EXPECT_EQ(S_OK, module.canUnloadNow()) << "an object is left";
}

}  // namespace
