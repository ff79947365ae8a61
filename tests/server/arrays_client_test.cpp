// A C++ client of the registered server using IPlexumArrays early-bound:
// typed native arrays in, the copy out, the enumerator, the interface's
// identity and type information, and the same members late-bound through
// the object's IDispatch.
#include <gtest/gtest.h>

#include <string>

#include "support/client_hooks.h"
#include "platform/raii.h"
#include "plexum_arrays_h.h"
#include "registered_client.h"
#include "object/guids.h"
#include "support/late_bound.h"
#include "support/variants.h"

namespace {

using namespace testing_support;
using platform::com_ptr;

// The tests drive one object through two interface pointers, plexum and arrays, so that what goes
// in through one can be read back through the other. Data enters by FromArray, or by ReDim and
// Set, and is checked through At, get_ToArray, the enumerator or a late-bound call. The test keeps
// ownership of the index lists and source arrays it passes and destroys them itself. References
// are checked as differences from a baseline, which RefCount reads by taking one reference and
// giving it straight back.
ULONG RefCount(IUnknown* p) {
    p->AddRef();
    return p->Release();
}

class ArraysClient : public server_tests::RegisteredClient<IPlexumArrays> {
protected:
    ArraysClient() : RegisteredClient(IID_IPlexumArrays) {}

    // Reads one element as "type:text", so a VT_I4 of -7 gives "3:-7". Failures come back as text
    // in angle brackets, which makes the caller's comparison fail and print the cause.
    std::string At(LONG i, LONG j) {
        SAFEARRAY* list = IntList({i, j});
        unique_variant out;
        const HRESULT hr = plexum->Get(out.put(), &list);
        // The index list is destroyed before the result is looked at, so the early return does not
        // leak it.
        SafeArrayDestroy(list);
        if (FAILED(hr)) return "<failed>";
        unique_variant text;
        // The text goes into a second variant because the type number in the answer must be the
        // stored element's, not VT_BSTR. With flags of 0 a true VT_BOOL converts to "-1", not to a
        // word.
        if (FAILED(VariantChangeType(text.get(), out.get(), 0, VT_BSTR))) return "<vt " + std::to_string(V_VT(out.get())) + ">";
        return std::to_string(V_VT(out.get())) + ":" + BstrToString(V_BSTR(text.get()));
    }
};

TEST_F(ArraysClient, OneIdentityForBothInterfaces) {
    com_ptr<IUnknown> fromPlexum, fromArrays;
    ASSERT_EQ(plexum->QueryInterface(IID_IUnknown, fromPlexum.put_void()), S_OK);
    ASSERT_EQ(arrays->QueryInterface(IID_IUnknown, fromArrays.put_void()), S_OK);
    // COM promises one pointer per object only for IUnknown, so identity is compared through it
    // and not through the two faces.
    EXPECT_EQ(fromPlexum.get(), fromArrays.get());
    com_ptr<IPlexum> back;
    ASSERT_EQ(arrays->QueryInterface(IID_IPlexum, back.put_void()), S_OK);
    EXPECT_EQ(back.get(), plexum.get());
    com_ptr<IDispatch> dispatch;
    ASSERT_EQ(arrays->QueryInterface(IID_IDispatch, dispatch.put_void()), S_OK);
    EXPECT_EQ(static_cast<void*>(dispatch.get()), static_cast<void*>(plexum.get()))
        << "IDispatch stays IPlexum's face";

    // Each face's type information describes its own interface: the arrays
    // face is IPlexumArrays2's, which derives from IPlexumArrays.
    com_ptr<ITypeInfo> info;
    ASSERT_EQ(arrays->GetTypeInfo(0, 0, info.put()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualGUID(attr->guid, IID_IPlexumArrays2));
    // The attributes belong to the type info that gave them, so they are handed back before info
    // is filled with the other face's.
    info->ReleaseTypeAttr(attr);
    ASSERT_EQ(plexum->GetTypeInfo(0, 0, info.put()), S_OK);
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualGUID(attr->guid, IID_IPlexum));
    info->ReleaseTypeAttr(attr);
}

// The registration records the second library as the module's resource 2,
// where LoadRegTypeLib finds IPlexumArrays.
TEST_F(ArraysClient, TheSecondLibraryIsRegisteredAsTheModulesResource) {
    BSTR first = nullptr, second = nullptr;
    ASSERT_EQ(QueryPathOfRegTypeLib(LIBID_PlexumObject, 1, 0, 0, &first), S_OK);
    ASSERT_EQ(QueryPathOfRegTypeLib(LIBID_PlexumArrays, 1, 0, 0, &second), S_OK);
    // A type library that is not the module's first resource is registered as the file path
    // followed by a backslash and the resource number.
    EXPECT_EQ(std::wstring(second), std::wstring(first) + L"\\2");
    SysFreeString(first);
    SysFreeString(second);
    com_ptr<ITypeLib> library;
    ASSERT_EQ(LoadRegTypeLib(LIBID_PlexumArrays, 1, 0, 0, library.put()), S_OK);
    com_ptr<ITypeInfo> info;
    EXPECT_EQ(library->GetTypeInfoOfGuid(IID_IPlexumArrays, info.put()), S_OK);
}

// Native arrays of plain element types, each element arriving as a VARIANT
// of its type, with the source's bounds.
TEST_F(ArraysClient, TypedArraysIn) {
    struct Row {
        VARTYPE vt;
        VARIANT value;    // what every element is set to
        const char* shown;
    };
    DATE day = 45000.5;
    const Row rows[] = {
        {VT_I4, I4(-7), "3:-7"},
        {VT_R8, R8(2.5), "5:2.5"},
        {VT_BOOL, [] { VARIANT v; V_VT(&v) = VT_BOOL; V_BOOL(&v) = VARIANT_TRUE; return v; }(), "11:-1"},
        {VT_DATE, [&] { VARIANT v; V_VT(&v) = VT_DATE; V_DATE(&v) = day; return v; }(), ""},
        {VT_BSTR, Str("text"), "8:text"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.vt);
        // Each bound is a count and then a lower bound: {2, 5} covers 5 to 6 and {3, -1} covers -1
        // to 1. The loops below run over exactly these indices.
        SAFEARRAYBOUND bounds[2] = {{2, 5}, {3, -1}};
        platform::unique_safearray source(SafeArrayCreate(row.vt, 2, bounds));
        ASSERT_TRUE(source);
        for (LONG i = 5; i <= 6; ++i)
            for (LONG j = -1; j <= 1; ++j) {
                LONG at[2] = {i, j};
                // SafeArrayPutElement takes a BSTR itself but a pointer to any of the other values
                // here. The variant's value fields share one address, so &V_I4 also serves for the
                // double, the boolean and the date.
                const void* data = row.vt == VT_BSTR ? static_cast<const void*>(V_BSTR(&row.value))
                                                     : static_cast<const void*>(&V_I4(&row.value));
                ASSERT_EQ(SafeArrayPutElement(source.get(), at, const_cast<void*>(data)), S_OK);
            }
        VARIANT given;
        V_VT(&given) = static_cast<VARTYPE>(VT_ARRAY | row.vt);
        // The variant only borrows the array. It is not cleared, because source destroys the array
        // at the end of the pass.
        V_ARRAY(&given) = source.get();
        ASSERT_EQ(arrays->FromArray(given), S_OK);
        LONG lower = 0, upper = 0;
        // The two dimensions are told apart by asking for the lower bound of the first, 5, and the
        // upper bound of the second, -1 + 3 - 1 = 1.
        plexum->get_LowerBound(1, &lower);
        plexum->get_UpperBound(2, &upper);
        EXPECT_EQ(lower, 5);
        EXPECT_EQ(upper, 1);
        const std::string last = At(6, 1);
        EXPECT_EQ(last.substr(0, last.find(':')), std::to_string(row.vt));
        // The date row has no expected text, since a date's conversion to a string follows the
        // locale; for that row only the type is compared.
        if (*row.shown) {
            EXPECT_EQ(last, row.shown);
        }
    }
    // Clearing frees the string the VT_BSTR row owns; the other rows hold plain values.
    for (const Row& row : rows) VariantClear(const_cast<VARIANT*>(&row.value));
}

TEST_F(ArraysClient, ObjectsInAndOutAreCountedReferences) {
    com_ptr<IPlexum> element;
    ASSERT_EQ(CoCreateInstance(CLSID_Plexum, nullptr, CLSCTX_INPROC_SERVER, IID_IPlexum,
                               element.put_void()),
              S_OK);
    SAFEARRAYBOUND bound = {2, 0};
    platform::unique_safearray source(SafeArrayCreate(VT_DISPATCH, 1, &bound));
    // For VT_DISPATCH the interface pointer is passed itself, not its address, and the array takes
    // a reference of its own for each slot.
    for (LONG k = 0; k < 2; ++k) ASSERT_EQ(SafeArrayPutElement(source.get(), &k, element.get()), S_OK);
    // The baseline already includes the two references held by source. FromArray must add two for
    // the object's copy, and get_ToArray two more for the array it hands out.
    const ULONG before = RefCount(element.get());
    VARIANT given;
    V_VT(&given) = VT_ARRAY | VT_DISPATCH;
    V_ARRAY(&given) = source.get();
    ASSERT_EQ(arrays->FromArray(given), S_OK);
    EXPECT_EQ(RefCount(element.get()), before + 2);
    {
        unique_variant out;
        ASSERT_EQ(arrays->get_ToArray(out.get()), S_OK);
        ASSERT_EQ(V_VT(out.get()), VT_ARRAY | VT_VARIANT);
        EXPECT_EQ(RefCount(element.get()), before + 4);
        LONG k = 1;
        // The item adds one more reference after the count of before + 4 was taken. It goes with
        // out at the end of the block, which brings the count back to before + 2.
        unique_variant item;
        ASSERT_EQ(SafeArrayGetElement(V_ARRAY(out.get()), &k, item.get()), S_OK);
        EXPECT_EQ(V_VT(item.get()), VT_DISPATCH);
    }
    EXPECT_EQ(RefCount(element.get()), before + 2);
    plexum->Clear();
    EXPECT_EQ(RefCount(element.get()), before);
}

TEST_F(ArraysClient, NewEnumWalksInStorageOrder) {
    // The list is pairs of lower and upper bound, here two dimensions of 1 to 2.
    SAFEARRAY* pairs = IntList({1, 2, 1, 2});
    ASSERT_EQ(plexum->ReDim(&pairs), S_OK);
    SafeArrayDestroy(pairs);
    LONG n = 0;
    // The second index is the outer loop, so (1,1), (2,1), (1,2), (2,2) receive 1 to 4. A walk
    // with the first index running fastest gives "1234"; one with the last index fastest would
    // give "1324".
    for (LONG j = 1; j <= 2; ++j)
        for (LONG i = 1; i <= 2; ++i) {
            SAFEARRAY* list = IntList({i, j});
            ASSERT_EQ(plexum->Set(I4(++n), &list), S_OK);
            SafeArrayDestroy(list);
        }
    com_ptr<IUnknown> unknown;
    ASSERT_EQ(arrays->get__NewEnum(unknown.put()), S_OK);
    com_ptr<IEnumVARIANT> walk;
    ASSERT_EQ(unknown->QueryInterface(IID_IEnumVARIANT, walk.put_void()), S_OK);
    std::string seen;
    VARIANT item;
    VariantInit(&item);
    ULONG fetched = 0;
    while (walk->Next(1, &item, &fetched) == S_OK) {
        seen += std::to_string(V_I4(&item));
        VariantClear(&item);
    }
    EXPECT_EQ(seen, "1234");
    EXPECT_EQ(arrays->get__NewEnum(nullptr), E_POINTER);
}

// An element whose AddRef, inside ToArray's copy, replaces the whole array
// with FromArray: the copy stops (the array it copied is gone) and answers
// E_FAIL; the object holds the new array, and every element is released once.
TEST_F(ArraysClient, FromArrayInsideToArraysCopy) {
    SAFEARRAY* pairs = IntList({0, 2});
    ASSERT_EQ(plexum->ReDim(&pairs), S_OK);
    SafeArrayDestroy(pairs);
    SAFEARRAYBOUND bound = {5, 1};
    platform::unique_safearray replacement(SafeArrayCreate(VT_I4, 1, &bound));
    IPlexumArrays* face = arrays.get();
    // Starting from a failure code, inner can be S_OK at the end only if the hook really ran.
    HRESULT inner = E_FAIL;
    client_hooks::ElementHook* hook = client_hooks::ElementHook::Create(nullptr);
    VARIANT element = client_hooks::Holding(hook);
    SAFEARRAY* at = IntList({1});
    ASSERT_EQ(plexum->Set(element, &at), S_OK);
    SafeArrayDestroy(at);
    VariantClear(&element);
    // The hook is armed after Set has stored the element, so the next AddRef is the one made by
    // the copy in get_ToArray and not one made while storing.
    hook->OnNextAddRef([&] {
        VARIANT given;
        V_VT(&given) = VT_ARRAY | VT_I4;
        V_ARRAY(&given) = replacement.get();
        inner = face->FromArray(given);
    });
    hook->Release();   // the array's reference is the only one left
    unique_variant out;
    EXPECT_EQ(arrays->get_ToArray(out.get()), E_FAIL);
    EXPECT_EQ(V_VT(out.get()), VT_EMPTY);
    EXPECT_EQ(inner, S_OK);
    LONG lower = 0, count = 0;
    plexum->get_LowerBound(1, &lower);
    plexum->get_Count(1, &count);
    // These are the replacement's bounds, 1 to 5; the array it replaced had a lower bound of 0 and
    // three elements.
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(client_hooks::Alive(), 0) << "the replaced element is released";
}

// Late-bound through IPlexum's IDispatch: names of the second interface are
// found and invoked; IPlexum's are unchanged.
TEST_F(ArraysClient, LateBoundThroughTheObjectsDispatch) {
    struct Name {
        const wchar_t* name;
        DISPID id;
    };
    // The lower-case "fromarray" checks that names are matched without regard to case.
    const Name names[] = {{L"ToArray", 201}, {L"fromarray", 202}, {L"_NewEnum", DISPID_NEWENUM},
                          {L"ReDim", 105}, {L"Value", 0}};
    for (const Name& n : names) {
        LPOLESTR name = const_cast<LPOLESTR>(n.name);
        // The odd starting value shows up in the comparison if a lookup succeeds without writing
        // the id.
        DISPID id = 12345;
        EXPECT_EQ(plexum->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
        EXPECT_EQ(id, n.id);
    }
    LPOLESTR unknown = const_cast<LPOLESTR>(L"NoSuchMember");
    DISPID id = 0;
    EXPECT_EQ(plexum->GetIDsOfNames(IID_NULL, &unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);

    // FromArray with an array by reference, as a script passes its variable.
    SAFEARRAYBOUND bound = {3, 1};
    SAFEARRAY* source = SafeArrayCreate(VT_I4, 1, &bound);
    for (LONG k = 1; k <= 3; ++k) {
        LONG value = k * 10;
        SafeArrayPutElement(source, &k, &value);
    }
    SAFEARRAY** byReference = &source;
    EXPECT_EQ(LateCall(plexum.get(), 202, DISPATCH_METHOD, {TypedRef(VT_ARRAY | VT_I4, byReference)}).hr, S_OK);
    SafeArrayDestroy(source);
    LONG count = 0;
    plexum->get_Count(1, &count);
    EXPECT_EQ(count, 3);

    const LateAnswer out = LateCall(plexum.get(), 201, DISPATCH_PROPERTYGET);
    EXPECT_EQ(out.hr, S_OK);
    ASSERT_EQ(V_VT(out.result.get()), VT_ARRAY | VT_VARIANT);
    // Index 3 is the last of the source's 1 to 3 and holds 3 * 10 = 30, so the lower bound of 1
    // came through as well.
    LONG k = 3;
    unique_variant item;
    ASSERT_EQ(SafeArrayGetElement(V_ARRAY(out.result.get()), &k, item.get()), S_OK);
    EXPECT_EQ(V_VT(item.get()), VT_I4);
    EXPECT_EQ(V_I4(item.get()), 30);

    // More arguments than the member takes: refused before it runs.
    EXPECT_EQ(LateCall(plexum.get(), 202, DISPATCH_METHOD, {I4(2), I4(1)}).hr, DISP_E_BADPARAMCOUNT);
    plexum->get_Count(1, &count);
    EXPECT_EQ(count, 3) << "the array as it was";

    // A failure reaches the caller as the member's code.
    const LateAnswer notArray = LateCall(plexum.get(), 202, DISPATCH_METHOD, {I4(1)});
    EXPECT_EQ(notArray.code(), DISP_E_TYPEMISMATCH) << std::hex << notArray.hr << " " << notArray.scode;
}

}  // namespace
