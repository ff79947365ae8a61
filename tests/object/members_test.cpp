// The IPlexum members called directly: what each answers without a store,
// with one, with null pointers, and how AutoReDim follows into the store.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "object/plexum_members.h"
#include "support/members_inspector.h"
#include "platform/user_services.h"
#include "support/counting_unknown.h"
#include "support/variants.h"

namespace {

using namespace testing_support;

HRESULT Read(PlexumMembers& p, LONG i1, const Rest& r, VARIANT* out) {
    return p.get_Value(i1, r.v[0], r.v[1], r.v[2], r.v[3], r.v[4], r.v[5], r.v[6], r.v[7], r.v[8],
                       out);
}
HRESULT Write(PlexumMembers& p, LONG i1, const Rest& r, VARIANT value) {
    return p.put_Value(i1, r.v[0], r.v[1], r.v[2], r.v[3], r.v[4], r.v[5], r.v[6], r.v[7], r.v[8],
                       value);
}

HRESULT ReDim(PlexumMembers& p, std::initializer_list<LONG> pairs) {
    unique_safearray list(IntList(pairs));
    SAFEARRAY* raw = list.get();
    return p.ReDim(&raw);
}

LONG CountOf(PlexumMembers& p, SHORT d) {
    LONG n = 0x5A5A;
    EXPECT_EQ(p.get_Count(d, &n), S_OK);
    return n;
}

class MembersTest : public ::testing::Test {
protected:
    void SetUp() override { live_ = CountingUnknown::live(); }
    void TearDown() override { EXPECT_EQ(CountingUnknown::live(), live_) << "an element leaked"; }

private:
    int live_ = 0;
};

// Each member that needs the store, called on a new object: it answers
// DISP_E_BADINDEX and leaves what its out parameter held.
TEST_F(MembersTest, WithoutStoreEveryMemberAnswersBadIndex) {
    PlexumMembers p;
    const LONG sentinel = 0x5A5A5A5A;
    LONG out = sentinel;
    EXPECT_EQ(p.get_Count(1, &out), DISP_E_BADINDEX);
    EXPECT_EQ(p.get_LowerBound(1, &out), DISP_E_BADINDEX);
    EXPECT_EQ(p.get_UpperBound(1, &out), DISP_E_BADINDEX);
    EXPECT_EQ(out, sentinel);

    unique_variant value = Owned(Str("untouched"));
    EXPECT_EQ(Read(p, 1, Rest{}, value.get()), DISP_E_BADINDEX);
    unique_safearray list(IntList({1}));
    SAFEARRAY* raw = list.get();
    EXPECT_EQ(p.Get(value.get(), &raw), DISP_E_BADINDEX);
    EXPECT_EQ(Describe(*value.get()), "untouched");
    EXPECT_EQ(raw, list.get());

    EXPECT_EQ(Write(p, 1, Rest{}, *value.get()), DISP_E_BADINDEX);
    EXPECT_EQ(p.Set(*value.get(), &raw), DISP_E_BADINDEX);
    EXPECT_EQ(p.Insert(1, 1), DISP_E_BADINDEX);
    EXPECT_EQ(p.Delete(1, 1), DISP_E_BADINDEX);
    EXPECT_EQ(p.InsertDim(1, 1, 3), DISP_E_BADINDEX);
    EXPECT_EQ(p.DeleteDim(1), DISP_E_BADINDEX);
    p.Clear();
    EXPECT_EQ(StoreOf(p), nullptr) << "Clear made no store";

    VARIANT_BOOL flag = 0;
    EXPECT_EQ(p.get_AutoReDim(&flag), S_OK);
    EXPECT_EQ(flag, 1) << "1, not VARIANT_TRUE";
}

TEST_F(MembersTest, NullPointersAreRefused) {
    for (bool withStore : {false, true}) {
        SCOPED_TRACE(withStore ? "with store" : "without store");
        PlexumMembers p;
        if (withStore) {
            ASSERT_EQ(ReDim(p, {1, 3}), S_OK);
        }
        unique_safearray list(IntList({1}));
        SAFEARRAY* raw = list.get();
        unique_variant v;
        EXPECT_EQ(p.get_Count(1, nullptr), E_POINTER);
        EXPECT_EQ(p.get_LowerBound(1, nullptr), E_POINTER);
        EXPECT_EQ(p.get_UpperBound(1, nullptr), E_POINTER);
        EXPECT_EQ(Read(p, 1, Rest{}, nullptr), E_POINTER);
        EXPECT_EQ(p.Get(nullptr, &raw), E_POINTER);
        EXPECT_EQ(p.Get(v.get(), nullptr), E_POINTER);
        EXPECT_EQ(p.Set(*v.get(), nullptr), E_POINTER);
        EXPECT_EQ(p.ReDim(nullptr), E_POINTER);
        EXPECT_EQ(p.get_AutoReDim(nullptr), E_POINTER);
        EXPECT_EQ(StoreOf(p) != nullptr, withStore);
        // A list pointer that designates no list is a list that is absent.
        SAFEARRAY* none = nullptr;
        EXPECT_EQ(p.ReDim(&none), E_INVALIDARG);
        if (withStore) {
            EXPECT_EQ(p.Get(v.get(), &none), E_INVALIDARG);
        }
    }
}

TEST_F(MembersTest, RefusedFirstReDimMakesNoStore) {
    PlexumMembers p;
    EXPECT_EQ(ReDim(p, {1, 3, 5}), E_INVALIDARG);
    EXPECT_EQ(ReDim(p, {}), E_FAIL);
    EXPECT_EQ(StoreOf(p), nullptr);
    LONG n = 7;
    EXPECT_EQ(p.get_Count(1, &n), DISP_E_BADINDEX);
    EXPECT_EQ(n, 7);
}

TEST_F(MembersTest, CountAndBoundsIncludingMissingDimensions) {
    PlexumMembers p;
    ASSERT_EQ(ReDim(p, {1, 3}), S_OK);
    struct Row {
        SHORT dim;
        LONG count, lower, upper;
    } rows[] = {{1, 3, 1, 3}, {2, 0, 0, -1}, {0, 0, 0, -1}, {-1, 0, 0, -1}, {32767, 0, 0, -1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dim);
        LONG lower = 99, upper = 99;
        EXPECT_EQ(CountOf(p, row.dim), row.count);
        EXPECT_EQ(p.get_LowerBound(row.dim, &lower), S_OK);
        EXPECT_EQ(p.get_UpperBound(row.dim, &upper), S_OK);
        EXPECT_EQ(lower, row.lower);
        EXPECT_EQ(upper, row.upper);
    }
    ASSERT_EQ(ReDim(p, {1, 3, 0, 1}), S_OK);
    EXPECT_EQ(CountOf(p, 1), 3);
    EXPECT_EQ(CountOf(p, 2), 2);
    ASSERT_EQ(ReDim(p, {1, 0}), S_OK);
    EXPECT_EQ(CountOf(p, 1), 0) << "a dimension of no elements";
}

// What Delete does with a dimension's last index: with AutoReDim on (any
// nonzero value) the dimension goes, with it off the array.
UINT DimsAfterDeletingTheLastIndex(PlexumMembers& p) {
    EXPECT_EQ(p.Delete(1, 1), S_OK);
    return p.DimensionCount();
}

TEST_F(MembersTest, AutoReDimStoredAsGiven) {
    for (VARIANT_BOOL value : {VARIANT_BOOL(0), VARIANT_BOOL(5), VARIANT_TRUE, VARIANT_BOOL(1),
                               VARIANT_BOOL(-32768)}) {
        SCOPED_TRACE(value);
        PlexumMembers p;
        EXPECT_EQ(p.put_AutoReDim(value), S_OK);
        VARIANT_BOOL read = 123;
        EXPECT_EQ(p.get_AutoReDim(&read), S_OK);
        EXPECT_EQ(read, value);
        // Set before the first ReDim: the new store's Delete follows it.
        ASSERT_EQ(ReDim(p, {1, 1, 1, 2}), S_OK);
        EXPECT_EQ(DimsAfterDeletingTheLastIndex(p), value ? 1u : 0u);
        // Set after: a put reaches the next Delete, whatever the store.
        EXPECT_EQ(p.put_AutoReDim(value ? 0 : 7), S_OK);
        ASSERT_EQ(ReDim(p, {1, 1, 1, 2}), S_OK);
        EXPECT_EQ(DimsAfterDeletingTheLastIndex(p), value ? 0u : 1u);
    }
}

TEST_F(MembersTest, AutoReDimHoldsAcrossReDims) {
    PlexumMembers p;
    ASSERT_EQ(p.put_AutoReDim(0), S_OK);
    ASSERT_EQ(ReDim(p, {1, 2}), S_OK);
    for (HRESULT expected : {E_INVALIDARG, S_OK}) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(expected == S_OK ? ReDim(p, {1, 1, 1, 3}) : ReDim(p, {1, 4, 5}), expected);
    }
    EXPECT_EQ(DimsAfterDeletingTheLastIndex(p), 0u) << "off: the array went";
}

TEST_F(MembersTest, ValueRoundTripIsACopy) {
    PlexumMembers p;
    ASSERT_EQ(ReDim(p, {1, 3, 0, 1}), S_OK);
    {
        unique_variant mine = Owned(Str("2,1"));
        ASSERT_EQ(Write(p, 2, Rest{I4(1)}, *mine.get()), S_OK);
    }  // the caller's string is freed; the element keeps its own
    unique_variant read;
    ASSERT_EQ(Read(p, 2, Rest{I4(1)}, read.get()), S_OK);
    EXPECT_EQ(Describe(*read.get()), "2,1");
    BSTR first = V_BSTR(read.get());
    unique_variant again;
    ASSERT_EQ(Read(p, 2, Rest{I4(1)}, again.get()), S_OK);
    EXPECT_NE(V_BSTR(again.get()), first) << "each read is the caller's own copy";
    EXPECT_EQ(Describe(*again.get()), "2,1");

    // Omitted and surplus indices, and out of range.
    unique_variant other;
    EXPECT_EQ(Read(p, 2, Rest{}, other.get()), S_OK);
    EXPECT_EQ(V_VT(other.get()), VT_EMPTY) << "(2, 0) was never written";
    EXPECT_EQ(Read(p, 4, Rest{}, other.get()), DISP_E_BADINDEX);
}

TEST_F(MembersTest, SetAndGetByIndexList) {
    PlexumMembers p;
    ASSERT_EQ(ReDim(p, {1, 2, 1, 3, 0, 4}), S_OK);
    unique_safearray at(IntList({2, 3, 4}));
    SAFEARRAY* list = at.get();
    unique_variant value = Owned(Str("2,3,4"));
    ASSERT_EQ(p.Set(*value.get(), &list), S_OK);
    unique_variant read;
    ASSERT_EQ(p.Get(read.get(), &list), S_OK);
    EXPECT_EQ(Describe(*read.get()), "2,3,4");

    // Loading stops at the omitted entry: (1, 0, 0) is outside 1..3.
    unique_safearray stops(List({I4(1), Missing(), I4(3)}));
    SAFEARRAY* s = stops.get();
    EXPECT_EQ(p.Get(read.get(), &s), DISP_E_BADINDEX);
    EXPECT_EQ(Describe(*read.get()), "2,3,4") << "nothing read";

    SAFEARRAYBOUND b[2] = {{1, 0}, {3, 0}};
    unique_safearray twoD(SafeArrayCreate(VT_VARIANT, 2, b));
    SAFEARRAY* t = twoD.get();
    EXPECT_EQ(p.Set(*value.get(), &t), E_INVALIDARG);
    EXPECT_EQ(p.Get(read.get(), &t), E_INVALIDARG);
}

TEST_F(MembersTest, ClearKeepsShapeAndEmptiesElements) {
    PlexumMembers p;
    ASSERT_EQ(ReDim(p, {0, 1, 5, 6}), S_OK);
    CountingUnknown* u = CountingUnknown::Create();
    {
        unique_variant v = Owned(Unk(u));
        ASSERT_EQ(Write(p, 1, Rest{I4(6)}, *v.get()), S_OK);
    }
    EXPECT_EQ(u->refs(), 2u);
    p.Clear();
    EXPECT_EQ(u->refs(), 1u);
    u->Release();
    EXPECT_EQ(CountOf(p, 1), 2);
    EXPECT_EQ(CountOf(p, 2), 2);
    LONG lower = 0;
    ASSERT_EQ(p.get_LowerBound(2, &lower), S_OK);
    EXPECT_EQ(lower, 5);
    unique_variant read = Owned(Str("old"));
    ASSERT_EQ(Read(p, 1, Rest{I4(6)}, read.get()), S_OK);
    EXPECT_EQ(V_VT(read.get()), VT_EMPTY);
}

TEST_F(MembersTest, ReshapingMembersReachTheStore) {
    PlexumMembers p;
    ASSERT_EQ(ReDim(p, {1, 3}), S_OK);
    EXPECT_EQ(p.Insert(1, 2), S_OK);
    EXPECT_EQ(CountOf(p, 1), 4);
    EXPECT_EQ(p.Delete(1, 1), S_OK);
    EXPECT_EQ(CountOf(p, 1), 3);
    EXPECT_EQ(p.InsertDim(2, 0, 4), S_OK);
    EXPECT_EQ(CountOf(p, 2), 5);
    EXPECT_EQ(p.DeleteDim(2), S_OK);
    EXPECT_EQ(CountOf(p, 2), 0);
    // The dimension number keeps its sign on the way: -1 names no dimension.
    EXPECT_EQ(p.Insert(-1, 1), DISP_E_BADINDEX);
    EXPECT_EQ(p.Delete(-1, 1), DISP_E_BADINDEX);
    EXPECT_EQ(p.DeleteDim(-1), DISP_E_BADINDEX);
    EXPECT_EQ(CountOf(p, 1), 3);
}

TEST_F(MembersTest, DestructionReleasesEveryElement) {
    CountingUnknown* u = CountingUnknown::Create();
    {
        PlexumMembers p;
        ASSERT_EQ(ReDim(p, {1, 2, 1, 2}), S_OK);
        unique_variant v = Owned(Unk(u));
        for (LONG i = 1; i <= 2; ++i)
            for (LONG j = 1; j <= 2; ++j) ASSERT_EQ(Write(p, i, Rest{I4(j)}, *v.get()), S_OK);
        unique_variant read;
        ASSERT_EQ(Read(p, 1, Rest{I4(1)}, read.get()), S_OK);  // the store now holds its lock
        EXPECT_EQ(u->refs(), 7u);
    }
    EXPECT_EQ(u->refs(), 1u) << "each of the four elements released once";
    u->Release();
}

#ifndef _WIN32
struct SeenBox {
    int calls = 0;
    std::string text, caption;
    UINT style = 0;
};
SeenBox seen;

int Observe(const char* text, const char* caption, UINT style) {
    ++seen.calls;
    seen.text = text ? text : "";
    seen.caption = caption ? caption : "";
    seen.style = style;
    return 1;
}

TEST(AboutBox, ShowsCaptionTextAndStyle) {
    seen = SeenBox{};
    platform::MessageBoxObserver previous = platform::SetMessageBoxObserver(Observe);
    PlexumMembers p;
    p.AboutBox();
    platform::SetMessageBoxObserver(previous);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.caption, "About Plexum");
    EXPECT_EQ(seen.style, static_cast<UINT>(MB_TASKMODAL));
    const std::string first = "Plexum ActiveX Array Object\n";
    ASSERT_GT(seen.text.size(), first.size());
    EXPECT_EQ(seen.text.substr(0, first.size()), first);
    EXPECT_EQ(seen.text.find('\n', first.size()), std::string::npos) << "two lines";
}
#endif

}  // namespace
