// A C++ client of the registered server: it finds the class through the
// registry with CoCreateInstance and calls IPlexum early-bound through the
// header generated from the interface description.
#include <gtest/gtest.h>

#include <string>

#include "object/guids.h"
#include "platform/raii.h"
#include "support/counting_unknown.h"
#include "support/variants.h"

namespace {

using namespace testing_support;

// Calls with the optional indices 3 to 10 omitted.
HRESULT Read(IPlexum* p, LONG i, VARIANT j, VARIANT* out) {
    const VARIANT m = Missing();
    return p->get_Value(i, j, m, m, m, m, m, m, m, m, out);
}
HRESULT Write(IPlexum* p, LONG i, VARIANT j, VARIANT value) {
    const VARIANT m = Missing();
    return p->put_Value(i, j, m, m, m, m, m, m, m, m, value);
}

// Holds the object through a raw pointer, so that TearDown can read the count its last Release
// answers. A test that keeps a reference fails there.
class Client : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_Plexum, nullptr, CLSCTX_INPROC_SERVER, IID_IPlexum,
                                   reinterpret_cast<void**>(&plexum)),
                  S_OK)
            << "the class is registered";
    }
    void TearDown() override {
        if (plexum) {
            EXPECT_EQ(plexum->Release(), 0u);
        }
        CoUninitialize();
    }

    // Dimensions the array and tags each element with its indices.
    void Dimension(std::initializer_list<LONG> bounds) {
        // The numbers are lower and upper bound pairs, one per dimension: {1, 2, 1, 3} gives 2
        // rows by 3 columns. The list stays the caller's and is destroyed here.
        SAFEARRAY* pairs = IntList(bounds);
        ASSERT_EQ(plexum->ReDim(&pairs), S_OK);
        SafeArrayDestroy(pairs);
    }
    // Gives an element as text for comparison: a string as itself, a long as "i4:99", an empty
    // element as "<empty>", and a refused read as "<failed>".
    std::string At(LONG i, LONG j) {
        unique_variant out;
        const HRESULT hr = Read(plexum, i, I4(j), out.put());
        return SUCCEEDED(hr) ? Describe(*out.get()) : "<failed>";
    }

    IPlexum* plexum = nullptr;
};

TEST_F(Client, ProgIdsLeadToTheClass) {
    for (const wchar_t* progId : {L"Plexum.Plexum", L"Plexum.Plexum.1"}) {
        CLSID clsid = GUID_NULL;
        EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
        EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_Plexum));
    }
    LPOLESTR progId = nullptr;
    ASSERT_EQ(ProgIDFromCLSID(CLSID_Plexum, &progId), S_OK);
    EXPECT_EQ(std::wstring(progId), L"Plexum.Plexum.1") << "the class names its versioned ProgID";
    // COM allocated the string, and the caller frees it.
    CoTaskMemFree(progId);
}

TEST_F(Client, CreationRefusals) {
    // Starts non-null, so the null check below proves that the failed call cleared it.
    void* object = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(CoCreateInstance(CLSID_Plexum, nullptr, CLSCTX_INPROC_SERVER, IID_IClassFactory, &object),
              E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);

    // An aggregated object may be asked only for IUnknown at creation. The inner pointer keeps its
    // own count, so its Release reaches 0 and ends the inner object. The outer then reaching 0
    // shows that no reference to it was left behind.
    CountingUnknown* outer = CountingUnknown::Create();
    IUnknown* inner = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_Plexum, outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&inner)),
              S_OK)
        << "aggregation through IUnknown";
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->Release(), 0u);
    EXPECT_EQ(outer->Release(), 0u);
}

TEST_F(Client, MembersEarlyBound) {
    // A value no count can have, so finding it unchanged shows that the refused call wrote
    // nothing.
    LONG count = -7;
    EXPECT_EQ(plexum->get_Count(1, &count), DISP_E_BADINDEX) << "no store before ReDim";
    EXPECT_EQ(count, -7);
    VARIANT_BOOL autoReDim = 0;
    EXPECT_EQ(plexum->get_AutoReDim(&autoReDim), S_OK);
    // On by default, and reported as 1 rather than VARIANT_TRUE, which is -1.
    EXPECT_EQ(autoReDim, 1);

    Dimension({1, 2, 1, 3});
    EXPECT_EQ(plexum->get_Count(2, &count), S_OK);
    EXPECT_EQ(count, 3);
    LONG bound = 0;
    EXPECT_EQ(plexum->get_UpperBound(1, &bound), S_OK);
    EXPECT_EQ(bound, 2);
    EXPECT_EQ(plexum->get_LowerBound(3, &bound), S_OK);
    EXPECT_EQ(bound, 0) << "a dimension the array does not have";

    for (LONG i = 1; i <= 2; ++i)
        for (LONG j = 1; j <= 3; ++j) {
            // The tag's string is freed at the end of each pass, so the later reads show the
            // object's own copy.
            unique_variant tag = Owned(Str(Tag({i, j})));
            ASSERT_EQ(Write(plexum, i, I4(j), *tag.get()), S_OK);
        }
    EXPECT_EQ(At(2, 3), "2,3");

    // Get and Set by index list.
    SAFEARRAY* indices = IntList({1, 2});
    unique_variant got;
    EXPECT_EQ(plexum->Get(got.put(), &indices), S_OK);
    EXPECT_EQ(Describe(*got.get()), "1,2");
    unique_variant value = Owned(I4(99));
    EXPECT_EQ(plexum->Set(*value.get(), &indices), S_OK);
    SafeArrayDestroy(indices);
    EXPECT_EQ(At(1, 2), "i4:99");

    // Reshaping.
    EXPECT_EQ(plexum->Insert(1, 2), S_OK);
    EXPECT_EQ(At(3, 1), "2,1") << "the second row moved down";
    EXPECT_EQ(At(2, 1), "<empty>");
    // Undoes the Insert: the empty row 2 goes and the old row 2 moves back up from 3.
    EXPECT_EQ(plexum->Delete(1, 2), S_OK);
    EXPECT_EQ(At(2, 1), "2,1");
    // Puts a new first dimension of one element, 0 to 0, in front. The old second dimension
    // becomes the third, so its count of 3 is now found there.
    EXPECT_EQ(plexum->InsertDim(1, 0, 0), S_OK);
    EXPECT_EQ(plexum->get_Count(3, &count), S_OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(plexum->DeleteDim(1), S_OK);
    EXPECT_EQ(At(2, 3), "2,3");
    // The second dimension runs 1 to 3, so position 9 is refused.
    EXPECT_EQ(plexum->Delete(2, 9), DISP_E_BADINDEX);

    // DataSource is the object itself.
    IDispatch* source = nullptr;
    EXPECT_EQ(plexum->get_DataSource(&source), S_OK);
    EXPECT_EQ(static_cast<void*>(source), static_cast<void*>(plexum));
    // The getter added a reference. Without this Release the count in TearDown would be 1.
    source->Release();

    EXPECT_EQ(plexum->put_AutoReDim(0), S_OK);
    EXPECT_EQ(plexum->get_AutoReDim(&autoReDim), S_OK);
    EXPECT_EQ(autoReDim, 0);

    plexum->Clear();
    EXPECT_EQ(At(2, 3), "<empty>");
    EXPECT_EQ(plexum->get_Count(1, &count), S_OK);
    EXPECT_EQ(count, 2) << "Clear keeps the shape";
    plexum->AboutBox();  // returns at once without a display
    EXPECT_EQ(plexum->get_Count(2, &count), S_OK);
    EXPECT_EQ(count, 3);
}

}  // namespace
