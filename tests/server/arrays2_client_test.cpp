// A C++ client of the registered server using IPlexumArrays2 early-bound:
// the interface beside IPlexumArrays on one face, the library 1.1 that a
// reference to 1.0 still finds, and the eight members through the vtable
// (with optional arguments left out as a caller leaves them), each
// compared with what the same call answers late-bound by name.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "object/guids.h"
#include "platform/raii.h"
#include "plexum_arrays_h.h"
#include "registered_client.h"
#include "support/late_bound.h"
#include "support/variants.h"

namespace {

using namespace testing_support;
using platform::com_ptr;

// Drives IPlexumArrays2 on a registered server as a C++ client would, through the vtable, and then
// by name through IDispatch. The fixture's helpers do the groundwork through the plexum pointer:
// Line sizes and fills a one-dimensional array, Put stores one element, and Shown turns the
// elements into a string to compare. The arrays pointer used for the new members works on the same
// object, so a Sort through one is visible through the other. Most checks therefore follow one
// pattern: fill with 3 1 2, make a call, compare the result code and what is left.
class Arrays2Client : public server_tests::RegisteredClient<IPlexumArrays2> {
protected:
    Arrays2Client() : RegisteredClient(IID_IPlexumArrays2) {}

    // One dimension lower..lower+n-1 holding `values`.
    void Line(LONG lower, const std::vector<LONG>& values) {
        // ReDim takes lower and upper bound pairs; three values from 1 give {1, 3}. An ASSERT that
        // fails in this helper ends only the helper, and the calling test goes on.
        SAFEARRAY* pairs = IntList({lower, lower + static_cast<LONG>(values.size()) - 1});
        ASSERT_EQ(plexum->ReDim(&pairs), S_OK);
        SafeArrayDestroy(pairs);
        for (size_t k = 0; k < values.size(); ++k) ASSERT_EQ(Put(lower + static_cast<LONG>(k), I4(values[k])), S_OK);
    }
    // Takes over v and clears it after the call, so callers can pass a fresh variant and forget
    // it. The property has ten index arguments; those beyond the array's dimensions are passed as
    // missing.
    HRESULT Put(LONG i, VARIANT v, VARIANT j = Missing()) {
        const VARIANT m = Missing();
        const HRESULT hr = plexum->put_Value(i, j, m, m, m, m, m, m, m, m, v);
        VariantClear(&v);
        return hr;
    }
    // The elements of a one-dimensional array, "a b c".
    std::string Shown() {
        // These starting bounds describe an empty range, so the loop does not run if the calls
        // leave them unset.
        LONG lower = 0, upper = -1;
        plexum->get_LowerBound(1, &lower);
        plexum->get_UpperBound(1, &upper);
        std::string out;
        const VARIANT m = Missing();
        for (LONG i = lower; i <= upper; ++i) {
            unique_variant v;
            plexum->get_Value(i, m, m, m, m, m, m, m, m, m, v.get());
            out += (out.empty() ? "" : " ") + Describe(*v.get());
        }
        return out;
    }
};

// IPlexumArrays2 and IPlexumArrays are one face of the one object, whose
// base slots are IPlexumArrays' (a call through either pointer is the
// same call), and whose type information is IPlexumArrays2's.
TEST_F(Arrays2Client, OneFaceForBothInterfaces) {
    com_ptr<IPlexumArrays> base;
    ASSERT_EQ(plexum->QueryInterface(IID_IPlexumArrays, base.put_void()), S_OK);
    // Equal addresses mean that the derived interface shares the base interface's vtable pointer,
    // not merely the same object.
    EXPECT_EQ(static_cast<void*>(base.get()), static_cast<void*>(arrays.get()));
    com_ptr<IUnknown> a, b;
    // COM identifies an object by its IUnknown pointer, which must be the same whichever interface
    // is asked.
    ASSERT_EQ(arrays->QueryInterface(IID_IUnknown, a.put_void()), S_OK);
    ASSERT_EQ(plexum->QueryInterface(IID_IUnknown, b.put_void()), S_OK);
    EXPECT_EQ(a.get(), b.get());
    com_ptr<IPlexum> back;
    ASSERT_EQ(arrays->QueryInterface(IID_IPlexum, back.put_void()), S_OK);
    EXPECT_EQ(back.get(), plexum.get());

    Line(1, {3, 1, 2});
    unique_variant copy;
    // Taken before the sort, this copy keeps the order 3 1 2, which FromArray later puts back.
    ASSERT_EQ(base->get_ToArray(copy.get()), S_OK);
    ASSERT_EQ(arrays->Sort(Missing(), Missing(), Missing(), Missing()), S_OK);
    EXPECT_EQ(Shown(), "i4:1 i4:2 i4:3");
    ASSERT_EQ(arrays->FromArray(*copy.get()), S_OK) << "IPlexumArrays' slot through the derived pointer";
    EXPECT_EQ(Shown(), "i4:3 i4:1 i4:2");
}

// Registered as regsvr32 registers it: PlexumArrays 1.1 as the module's
// resource 2, with IPlexumArrays2; a client that references 1.0 gets 1.1.
TEST_F(Arrays2Client, ReferenceToLibrary10LoadsLibrary11) {
    BSTR path = nullptr;
    ASSERT_EQ(QueryPathOfRegTypeLib(LIBID_PlexumArrays, 1, 1, 0, &path), S_OK);
    // Only the last two characters are compared, since the module's directory varies; the suffix
    // is the resource number that type library paths carry.
    EXPECT_EQ(std::wstring(path).substr(std::wstring(path).size() - 2), L"\\2");
    SysFreeString(path);
    // LoadRegTypeLib accepts a higher registered minor version under the same major one, so asking
    // for 1.0 and for 1.1 both give 1.1.
    for (WORD minor : {0, 1}) {
        SCOPED_TRACE(minor);
        com_ptr<ITypeLib> library;
        ASSERT_EQ(LoadRegTypeLib(LIBID_PlexumArrays, 1, minor, 0, library.put()), S_OK);
        TLIBATTR* attr = nullptr;
        ASSERT_EQ(library->GetLibAttr(&attr), S_OK);
        EXPECT_EQ(attr->wMajorVerNum, 1);
        EXPECT_EQ(attr->wMinorVerNum, 1);
        // The attribute block belongs to the library and must be handed back to it.
        library->ReleaseTLibAttr(attr);
        com_ptr<ITypeInfo> info;
        EXPECT_EQ(library->GetTypeInfoOfGuid(IID_IPlexumArrays2, info.put()), S_OK);
        EXPECT_EQ(library->GetTypeInfoOfGuid(IID_IPlexumArrays, info.put()), S_OK);
    }
    com_ptr<ITypeLib> none;
    // A higher minor version can stand in for a lower one, but not the reverse.
    EXPECT_NE(LoadRegTypeLib(LIBID_PlexumArrays, 1, 2, 0, none.put()), S_OK) << "no 1.2";
}

// Each member through the vtable on 3 1 2 (bounds 1..3), with what it
// answers and leaves.
TEST_F(Arrays2Client, TheMembersEarlyBound) {
    // Each row is one call on a fresh 3 1 2. A refused call must also leave the elements as they
    // were, which is why the failing rows list them unchanged.
    struct Row {
        const char* what;
        std::function<HRESULT(IPlexumArrays2*, std::string*)> call;
        HRESULT hr;
        const char* answer;   // what the call answers, "" for nothing
        const char* left;     // the elements afterwards
    };
    const Row rows[] = {
        {"Sort, every argument left out", [](IPlexumArrays2* a, std::string*) {
             return a->Sort(Missing(), Missing(), Missing(), Missing());
         }, S_OK, "", "i4:1 i4:2 i4:3"},
        {"Sort , , True", [](IPlexumArrays2* a, std::string*) {
             VARIANT yes;
             V_VT(&yes) = VT_BOOL;
             V_BOOL(&yes) = VARIANT_TRUE;
             return a->Sort(Missing(), Missing(), yes, Missing());
         }, S_OK, "", "i4:3 i4:2 i4:1"},
        {"Sort with JScript's undefined (Empty) for the left-out ones",
         [](IPlexumArrays2* a, std::string*) { return a->Sort(Empty(), Empty(), Empty(), Empty()); },
         S_OK, "", "i4:1 i4:2 i4:3"},
        {"Sort with keys on one dimension", [](IPlexumArrays2* a, std::string*) {
             // Keys pick positions along another dimension, and a one-dimensional array has none,
             // so the call is refused.
             return a->Sort(I4(1), I4(1), Missing(), Missing());
         }, DISP_E_BADINDEX, "", "i4:3 i4:1 i4:2"},
        {"Sort with comparison 2", [](IPlexumArrays2* a, std::string*) {
             return a->Sort(Missing(), Missing(), Missing(), I4(2));
         }, E_INVALIDARG, "", "i4:3 i4:1 i4:2"},
        {"Find 2", [](IPlexumArrays2* a, std::string* out) {
             unique_variant at;
             const HRESULT hr = a->Find(I4(2), Missing(), Missing(), Missing(), at.get());
             *out = Describe(*at.get());
             return hr;
         }, S_OK, "i4:3", "i4:3 i4:1 i4:2"},
        {"Find an absent value", [](IPlexumArrays2* a, std::string* out) {
             unique_variant at;
             // Not finding a value is no error: the call succeeds and answers Null, which a caller
             // can tell from any index.
             const HRESULT hr = a->Find(R8(9), Missing(), Missing(), Missing(), at.get());
             *out = V_VT(at.get()) == VT_NULL ? "Null" : Describe(*at.get());
             return hr;
         }, S_OK, "Null", "i4:3 i4:1 i4:2"},
        {"Find a string among numbers", [](IPlexumArrays2* a, std::string* out) {
             unique_variant at;
             // The text "2" does not match the number 2, so types are not converted for the
             // search.
             unique_variant two = Owned(Str("2"));
             const HRESULT hr = a->Find(*two.get(), Missing(), Missing(), Missing(), at.get());
             *out = V_VT(at.get()) == VT_NULL ? "Null" : Describe(*at.get());
             return hr;
         }, S_OK, "Null", "i4:3 i4:1 i4:2"},
        {"Search on the unsorted line answers within or just past it",
         [](IPlexumArrays2* a, std::string* out) {
             // Starts at 0, outside the accepted 1..4, so a call that never writes its answer is
             // noticed. On unsorted data the exact position is not fixed; 4 is one past the last
             // element.
             LONG at = 0;
             const HRESULT hr = a->Search(I4(2), Missing(), Missing(), Missing(), &at);
             *out = at >= 1 && at <= 4 ? "within" : std::to_string(at);
             return hr;
         }, S_OK, "within", "i4:3 i4:1 i4:2"},
        {"Search without a place", [](IPlexumArrays2* a, std::string*) {
             return a->Search(I4(2), Missing(), Missing(), Missing(), nullptr);
         }, E_POINTER, "", "i4:3 i4:1 i4:2"},
        {"Reverse", [](IPlexumArrays2* a, std::string*) { return a->Reverse(Missing()); },
         S_OK, "", "i4:2 i4:1 i4:3"},
        {"Reverse dimension 2", [](IPlexumArrays2* a, std::string*) { return a->Reverse(I4(2)); },
         DISP_E_BADINDEX, "", "i4:3 i4:1 i4:2"},
        {"Transpose of one dimension", [](IPlexumArrays2* a, std::string*) {
             // Left-out arguments mean two different dimensions, as the two-dimensional test
             // shows, and here there is just one.
             return a->Transpose(Missing(), Missing());
         }, DISP_E_BADINDEX, "", "i4:3 i4:1 i4:2"},
        {"Transpose 1 with itself", [](IPlexumArrays2* a, std::string*) {
             return a->Transpose(I4(1), I4(1));
         }, S_OK, "", "i4:3 i4:1 i4:2"},
        {"Slice 2..3", [](IPlexumArrays2* a, std::string* out) {
             unique_variant slice;
             const HRESULT hr = a->Slice(1, 2, 3, slice.get());
             // The slice holds an array only on success. The type 8204 is VT_ARRAY (8192) plus
             // VT_VARIANT (12), and the bounds stay 2..3 instead of starting over at 1.
             if (SUCCEEDED(hr)) {
                 LONG lower = 0, upper = 0;
                 SafeArrayGetLBound(V_ARRAY(slice.get()), 1, &lower);
                 SafeArrayGetUBound(V_ARRAY(slice.get()), 1, &upper);
                 *out = std::to_string(V_VT(slice.get())) + " " + std::to_string(lower) + ".." +
                        std::to_string(upper);
             }
             return hr;
         }, S_OK, "8204 2..3", "i4:3 i4:1 i4:2"},
        {"Slice 3..4", [](IPlexumArrays2* a, std::string*) {
             unique_variant slice;
             // The upper end 4 lies past the bound 3, and the request is refused, not cut short.
             return a->Slice(1, 3, 4, slice.get());
         }, DISP_E_BADINDEX, "", "i4:3 i4:1 i4:2"},
        {"InsertRange 1, 2, 2", [](IPlexumArrays2* a, std::string*) { return a->InsertRange(1, 2, 2); },
         S_OK, "", "i4:3 <empty> <empty> i4:1 i4:2"},
        {"InsertRange of -1", [](IPlexumArrays2* a, std::string*) { return a->InsertRange(1, 2, -1); },
         E_INVALIDARG, "", "i4:3 i4:1 i4:2"},
        {"DeleteRange 1, 1, 2", [](IPlexumArrays2* a, std::string*) { return a->DeleteRange(1, 1, 2); },
         S_OK, "", "i4:2"},
        {"DeleteRange past the bounds", [](IPlexumArrays2* a, std::string*) {
             // The last argument is a count: three elements from index 2 would reach 4, past the
             // bound 3. The row before deletes two from index 1 and leaves the last.
             return a->DeleteRange(1, 2, 3);
         }, DISP_E_BADINDEX, "", "i4:3 i4:1 i4:2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Refilled for each row, because Sort, Reverse, InsertRange and DeleteRange change the
        // order or the bounds.
        Line(1, {3, 1, 2});
        std::string answer;
        EXPECT_EQ(row.call(arrays.get(), &answer), row.hr);
        EXPECT_EQ(answer, row.answer);
        EXPECT_EQ(Shown(), row.left);
    }
}

// Two dimensions: rows sorted by the second column, then by two keys with
// their own directions; Transpose swaps the bounds; Find along a row.
TEST_F(Arrays2Client, RowsSortedByColumns) {
    // Two pairs make two dimensions: rows 1..4 and columns 0..1.
    SAFEARRAY* pairs = IntList({1, 4, 0, 1});
    ASSERT_EQ(plexum->ReDim(&pairs), S_OK);
    SafeArrayDestroy(pairs);
    const LONG first[] = {2, 1, 2, 1};
    const LONG second[] = {10, 30, 20, 40};
    for (LONG i = 1; i <= 4; ++i) {
        ASSERT_EQ(Put(i, I4(first[i - 1]), I4(0)), S_OK);
        ASSERT_EQ(Put(i, I4(second[i - 1]), I4(1)), S_OK);
    }
    // Reads V_I4 directly, which holds because each cell was filled with a LONG. A space follows
    // each number, hence the trailing space in the expected strings.
    auto column = [&](LONG j) {
        std::string out;
        const VARIANT m = Missing();
        for (LONG i = 1; i <= 4; ++i) {
            unique_variant v;
            plexum->get_Value(i, I4(j), m, m, m, m, m, m, m, m, v.get());
            out += std::to_string(V_I4(v.get())) + " ";
        }
        return out;
    };
    // Sorts dimension 1 by column 1. Whole rows move, so the values of column 0 travel with them.
    ASSERT_EQ(arrays->Sort(I4(1), I4(1), Missing(), Missing()), S_OK);
    EXPECT_EQ(column(1), "10 20 30 40 ");
    // Key 0 ascending, then key 1 descending.
    SAFEARRAY* keys = IntList({0, 1});
    VARIANT keyList;
    // keyList and flagList merely borrow their arrays, which are destroyed below through keys and
    // flags; clearing the variants as well would free them twice.
    V_VT(&keyList) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(&keyList) = keys;
    // Two empty places, filled below with False at index 0 and True at index 1, matching the keys
    // by position.
    SAFEARRAY* flags = List({Empty(), Empty()});
    LONG k = 1;
    VARIANT yes;
    V_VT(&yes) = VT_BOOL;
    V_BOOL(&yes) = VARIANT_TRUE;
    // SafeArrayPutElement stores a copy, so the local variant remains free for further use.
    ASSERT_EQ(SafeArrayPutElement(flags, &k, &yes), S_OK);
    k = 0;
    VARIANT no = yes;
    V_BOOL(&no) = VARIANT_FALSE;
    ASSERT_EQ(SafeArrayPutElement(flags, &k, &no), S_OK);
    VARIANT flagList;
    V_VT(&flagList) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(&flagList) = flags;
    // Column 0 gives 1 1 2 2; within the ones column 1 runs 40 30 and within the twos 20 10.
    ASSERT_EQ(arrays->Sort(I4(1), keyList, flagList, Missing()), S_OK);
    EXPECT_EQ(column(0), "1 1 2 2 ");
    EXPECT_EQ(column(1), "40 30 20 10 ");
    SafeArrayDestroy(keys);
    SafeArrayDestroy(flags);

    unique_variant at;
    // Looks down the rows in column 1, which now reads 40 30 20 10, so 20 is found at row 3.
    ASSERT_EQ(arrays->Find(I4(20), I4(1), I4(1), Missing(), at.get()), S_OK);
    EXPECT_EQ(Describe(*at.get()), "i4:3");
    // With both arguments left out the two dimensions change places: bounds 1..4 and 0..1 become
    // 0..1 and 1..4.
    ASSERT_EQ(arrays->Transpose(Missing(), Missing()), S_OK);
    LONG lower = 0, upper = 0;
    plexum->get_LowerBound(1, &lower);
    plexum->get_UpperBound(2, &upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 4);
}

// The same calls late-bound by name through the object's IDispatch answer
// as early-bound: omitted arguments in the middle, too many refused first.
TEST_F(Arrays2Client, LateBoundByName) {
    const wchar_t* names[] = {L"Sort", L"Find", L"Search", L"Reverse", L"Transpose", L"Slice",
                              L"InsertRange", L"DeleteRange"};
    // The identifiers run from 203 in the order of the names, so below 204 is Find, 208 is Slice
    // and 210 is DeleteRange.
    DISPID expected = 203;
    for (const wchar_t* n : names) {
        // GetIDsOfNames takes its names as non-const pointers, hence the cast.
        LPOLESTR name = const_cast<LPOLESTR>(n);
        DISPID id = 0;
        EXPECT_EQ(plexum->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
        EXPECT_EQ(id, expected++);
    }
    Line(1, {3, 1, 2});
    // t.Sort , , True: arguments last first, the holes as a script leaves them.
    VARIANT yes;
    V_VT(&yes) = VT_BOOL;
    V_BOOL(&yes) = VARIANT_TRUE;
    EXPECT_EQ(LateCall(plexum.get(), 203, DISPATCH_METHOD, {Missing(), Missing(), yes}).hr, S_OK);
    EXPECT_EQ(Shown(), "i4:3 i4:2 i4:1");
    // Sort has four parameters, so a fifth argument is refused for its count, although the first
    // one alone would also be wrong on one dimension.
    EXPECT_EQ(LateCall(plexum.get(), 203, DISPATCH_METHOD, {I4(1), Missing(), Missing(), I4(0), I4(0)}).hr,
              DISP_E_BADPARAMCOUNT);
    // An Empty argument counts as left out, so the descending line turns ascending.
    EXPECT_EQ(LateCall(plexum.get(), 203, DISPATCH_METHOD, {Empty()}).hr, S_OK);
    EXPECT_EQ(Shown(), "i4:1 i4:2 i4:3");
    const LateAnswer found = LateCall(plexum.get(), 204, DISPATCH_METHOD, {I4(3)});
    EXPECT_EQ(found.hr, S_OK);
    EXPECT_EQ(Describe(*found.result.get()), "i4:3");
    const LateAnswer slice = LateCall(plexum.get(), 208, DISPATCH_METHOD, {I4(1), I4(1), I4(2)});
    EXPECT_EQ(slice.hr, S_OK);
    EXPECT_EQ(V_VT(slice.result.get()), VT_ARRAY | VT_VARIANT);
    // Removing two elements from index 1 of 1 2 3 leaves the 3 alone.
    EXPECT_EQ(LateCall(plexum.get(), 210, DISPATCH_METHOD, {I4(1), I4(1), I4(2)}).hr, S_OK);
    EXPECT_EQ(Shown(), "i4:3");
    // The negative count is refused, and the remaining element must still be there afterwards.
    EXPECT_EQ(LateCall(plexum.get(), 210, DISPATCH_METHOD, {I4(1), I4(1), I4(-1)}).code(), E_INVALIDARG);
    EXPECT_EQ(Shown(), "i4:3");
}

}  // namespace
