// The IPlexum members called directly: what each answers without a store,
// with one, with null pointers, and how AutoReDim follows into the store.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "object/plexum_members.h"
#include "support/store_of_members.h"
#include "platform/user_services.h"
#include "support/counting_unknown.h"
#include "support/index_arguments.h"
#include "support/variants.h"
#include "support/element_access.h"

namespace {

using namespace testing_support;

// Spreads the nine variants of Rest over the nine optional index parameters, which with i1 makes
// ten indices.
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

// Compares the number of live CountingUnknown objects before and after each test. TearDown runs
// once the test body's locals are destroyed, so a PlexumMembers that failed to release an element
// shows up as a surplus.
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
    // One object takes all the calls, so the StoreOf check after Clear also shows that none before
    // it created a store.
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
    // AutoReDim can be read without a store; a new object starts with it on.
    EXPECT_EQ(p.get_AutoReDim(&flag), S_OK);
    EXPECT_EQ(flag, 1) << "1, not VARIANT_TRUE";
}

TEST_F(MembersTest, NullPointersAreRefused) {
    // The null check comes before the store check: without a store, the calls that need one still
    // answer E_POINTER, where a good pointer would give DISP_E_BADINDEX.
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

// A refused ReDim on a new object must not leave a store behind: three entries leave a bound
// without its partner, and no entries give no dimension. get_Count then still answers as on a new
// object and leaves n at 7.
TEST_F(MembersTest, RefusedFirstReDimMakesNoStore) {
    PlexumMembers p;
    EXPECT_EQ(ReDim(p, {1, 3, 5}), E_INVALIDARG);
    EXPECT_EQ(ReDim(p, {}), E_FAIL);
    EXPECT_EQ(StoreOf(p), nullptr);
    LONG n = 7;
    EXPECT_EQ(p.get_Count(1, &n), DISP_E_BADINDEX);
    EXPECT_EQ(n, 7);
}

// With a store, a dimension the array lacks is no error: it reads as the empty range 0..-1 with
// count 0, so a loop from lower to upper runs zero times. The table asks for dimension 2 of a
// one-dimensional array, 0, a negative number and 32767, the largest SHORT.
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
    // Expects dimension 1 to have the single index 1. From the shape 1..1 x 1..2 the result is 1
    // with AutoReDim on, as 1..2 remains, and 0 with it off.
    EXPECT_EQ(p.Delete(1, 1), S_OK);
    return p.DimensionCount();
}

TEST_F(MembersTest, AutoReDimStoredAsGiven) {
    // Values that are neither 0 nor VARIANT_TRUE must come back as put, 5 as 5, yet count as on in
    // Delete.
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
        // The refused list has three entries, the accepted one is 1..1 x 1..3; neither the failure
        // nor the replacement may reset the setting to on.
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
    // Both results are alive at once, so different BSTR addresses prove two separate strings.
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
    // Dimension 2 starts at 1, so the 0 that stands for the omitted entry is below it.
    EXPECT_EQ(p.Get(read.get(), &s), DISP_E_BADINDEX);
    EXPECT_EQ(Describe(*read.get()), "2,3,4") << "nothing read";

    // Counts 1 and 3 make three variants, as many as the array has dimensions, so the list is
    // refused for its form and not its length.
    SAFEARRAYBOUND b[2] = {{1, 0}, {3, 0}};
    unique_safearray twoD(SafeArrayCreate(VT_VARIANT, 2, b));
    SAFEARRAY* t = twoD.get();
    EXPECT_EQ(p.Set(*value.get(), &t), E_INVALIDARG);
    EXPECT_EQ(p.Get(read.get(), &t), E_INVALIDARG);
}

// Follows one object reference through Clear: the count goes from 2, the test's and the element's,
// to 1, while both dimensions keep their counts and dimension 2 its lower bound 5.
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

// Traces one array: 1..3 has 3 elements, Insert makes 4, Delete 3 again; InsertDim adds 0..4 as
// dimension 2 with 5, and DeleteDim removes it, after which its count reads 0.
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
        // Seven references: one from Create, one in v, one in read and one in each of the four
        // elements. At the closing brace read and v go first, being declared after p, and then p
        // gives up its four, which leaves the test's own.
        EXPECT_EQ(u->refs(), 7u);
    }
    EXPECT_EQ(u->refs(), 1u) << "each of the four elements released once";
    u->Release();
}

// --- indices that do not convert -------------------------------------------------

using Shape = std::vector<std::pair<LONG, LONG>>;  // (lower, upper), dimension 1 first

// Every index vector of a shape, dimension 1 fastest.
std::vector<std::vector<LONG>> IndicesOf(const Shape& shape) {
    // Counts like an odometer. For 1..2 x 0..1 the result is (1,0), (2,0), (1,1), (2,1). Each
    // dimension needs lower <= upper: at starts from the lower bounds and is reset only when it
    // equals the upper one, so an empty dimension such as 1..0 would never be seen as finished.
    std::vector<std::vector<LONG>> all;
    std::vector<LONG> at;
    for (const auto& d : shape) at.push_back(d.first);
    for (;;) {
        all.push_back(at);
        // Resets each dimension that stands at its upper bound and moves to the next; if all were
        // there, the last vector has been stored and the walk ends, otherwise the first that was
        // not goes up by one.
        size_t d = 0;
        while (d < shape.size() && at[d] == shape[d].second) at[d] = shape[d].first, ++d;
        if (d == shape.size()) return all;
        ++at[d];
    }
}

HRESULT SetAt(PlexumMembers& p, const std::vector<LONG>& at, const VARIANT& value) {
    unique_safearray list(SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(at.size())));
    for (LONG k = 0; k < static_cast<LONG>(at.size()); ++k) {
        VARIANT v = I4(at[k]);
        PutVariant(list.get(), &k, &v);
    }
    SAFEARRAY* raw = list.get();
    return p.Set(value, &raw);
}

// An array of the shape, each element the tag of its indices.
void Tagged(PlexumMembers& p, const Shape& shape) {
    // Flattens the shape into lower, upper, lower, upper: {1,3}, {0,2} becomes the list 1, 3, 0,
    // 2.
    std::vector<LONG> pairs;
    for (const auto& d : shape) pairs.push_back(d.first), pairs.push_back(d.second);
    unique_safearray list(SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(pairs.size())));
    for (LONG k = 0; k < static_cast<LONG>(pairs.size()); ++k) {
        VARIANT v = I4(pairs[k]);
        PutVariant(list.get(), &k, &v);
    }
    SAFEARRAY* raw = list.get();
    ASSERT_EQ(p.ReDim(&raw), S_OK);
    for (const auto& at : IndicesOf(shape)) {
        unique_variant tag = Owned(Str(Tag(at)));
        ASSERT_EQ(SetAt(p, at, *tag.get()), S_OK);
    }
}

// Every element, in storage order.
std::string Contents(PlexumMembers& p, const Shape& shape) {
    std::string s;
    for (const auto& at : IndicesOf(shape)) {
        unique_safearray list(SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(at.size())));
        for (LONG k = 0; k < static_cast<LONG>(at.size()); ++k) {
            VARIANT v = I4(at[k]);
            PutVariant(list.get(), &k, &v);
        }
        SAFEARRAY* raw = list.get();
        unique_variant element;
        // A read that fails adds a marker instead of ending the walk, so two results can be
        // compared whole. The blank after each element is part of what CheckAccess searches for.
        s += (p.Get(element.get(), &raw) == S_OK ? Describe(*element.get()) : "<failed>") + " ";
    }
    return s;
}

enum class Access { ValueRead, ValueWrite, Get, Set };
const Access AllAccesses[] = {Access::ValueRead, Access::ValueWrite, Access::Get, Access::Set};
const char* NameOf(Access a) {
    switch (a) {
        case Access::ValueRead: return "Value read";
        case Access::ValueWrite: return "Value write";
        case Access::Get: return "Get";
        default: return "Set";
    }
}

// One access with the indices given (the caller owns them; Value's first is
// an integer). A write writes "written"; a read reads into *out.
HRESULT AccessWith(PlexumMembers& p, Access a, const std::vector<VARIANT>& indices, VARIANT* out) {
    unique_variant written = Owned(Str("written"));
    if (a == Access::ValueRead || a == Access::ValueWrite) {
        VARIANT r[9];
        // The second index goes to r[0] and the tenth to r[8]; positions the caller did not give
        // are passed as omitted. The entries are plain copies of the caller's variants, so they
        // are not cleared here.
        for (size_t k = 0; k < 9; ++k) r[k] = k + 1 < indices.size() ? indices[k + 1] : Missing();
        // Read without a check of the type, so indices[0] has to be a VT_I4; the tests put bad
        // indices in Value from position 2 on.
        const LONG i1 = V_I4(&indices[0]);
        return a == Access::ValueRead
                   ? p.get_Value(i1, r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], out)
                   : p.put_Value(i1, r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8],
                                 *written.get());
    }
    unique_safearray list(SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(indices.size())));
    for (LONG k = 0; k < static_cast<LONG>(indices.size()); ++k)
        PutVariant(list.get(), &k, &indices[k]);
    SAFEARRAY* raw = list.get();
    return a == Access::Get ? p.Get(out, &raw) : p.Set(*written.get(), &raw);
}

// Checks one access: its answer, what a read handed out, and that a write
// changed the element named (on success) and nothing else.
void CheckAccess(PlexumMembers& p, const Shape& shape, Access a, const std::vector<VARIANT>& indices,
                 HRESULT expected, const std::vector<LONG>& at) {
    SCOPED_TRACE(NameOf(a));
    const std::string named = Tag(at);
    const std::string before = Contents(p, shape);
    unique_variant out = Owned(Str("caller's"));
    EXPECT_EQ(AccessWith(p, a, indices, out.get()), expected);
    const bool read = a == Access::ValueRead || a == Access::Get;
    if (read) {
        EXPECT_EQ(Describe(*out.get()), expected == S_OK ? named : "caller's");
    }
    std::string after = before;
    // Works out the expected contents from the old ones: on a successful write the named element's
    // text becomes "written"; in the other cases after stays equal to before.
    if (!read && expected == S_OK) {
        // The blank that ends each element is part of the search, so the match cannot stop inside
        // a longer number.
        const size_t at = after.find(named + " ");
        ASSERT_NE(at, std::string::npos);
        after.replace(at, named.size(), "written");
    }
    EXPECT_EQ(Contents(p, shape), after) << "only the named element changes";
    if (!read && expected == S_OK) {  // the tag back, for the next access
        unique_variant tag = Owned(Str(named));
        ASSERT_EQ(SetAt(p, at, *tag.get()), S_OK);
    }
}

// Each index argument in dimension 2 of a 3 x 3 array, by Value and by an
// index list, read and written: one that converts names its element, an
// omitted one counts as 0, one that does not convert answers the
// conversion's failure and nothing is read or written.
TEST_F(MembersTest, IndicesThatDoNotConvertAreRefused) {
    const Shape shape = {{1, 3}, {0, 2}};
    PlexumMembers p;
    Tagged(p, shape);
    for (const IndexArgument& arg : IndexArguments()) {
        SCOPED_TRACE(arg.what);
        const HRESULT expected = ExpectedFor(arg);
        // A row marked platformFailure must come with a failing answer; otherwise it would run as
        // an ordinary index and test no refusal.
        if (arg.platformFailure) {
            EXPECT_TRUE(FAILED(expected)) << "the platform converts it";
        }
        for (Access a : AllAccesses) {
            std::vector<VARIANT> indices = {I4(2), arg.make()};
            CheckAccess(p, shape, a, indices, expected, {2, arg.index});
            for (VARIANT& v : indices) VariantClear(&v);
        }
    }
}

// Every position from 2 to 10: an index there that does not convert is
// refused when the array has that dimension, and not even looked at (an
// object's default property is not read) when it has fewer.
TEST_F(MembersTest, EveryPositionIsConvertedOnlyForTheArraysDimensions) {
    // Starts at 2 because Value takes its first index as a LONG, which cannot hold text or an
    // object. The largest array, at position 10, has 2^10 = 1024 elements.
    for (size_t position = 2; position <= 10; ++position) {
        SCOPED_TRACE("position " + std::to_string(position));
        // With position 3, an array of three dimensions needs the bad index and one of two does
        // not: text there answers DISP_E_TYPEMISMATCH in the first case and S_OK in the second.
        for (size_t dims : {position, position - 1}) {
            SCOPED_TRACE(std::to_string(dims) + " dimensions");
            Shape shape(dims, {0, 1});
            PlexumMembers p;
            Tagged(p, shape);
            for (Access a : AllAccesses) {
                for (const bool object : {false, true}) {
                    IndexHook* index = IndexHook::Create(1);
                    std::vector<VARIANT> indices(position, I4(1));
                    indices[position - 1] = object ? Dispatch(index) : Str("x");
                    // The variant gets a reference of its own, which VariantClear gives back; the
                    // one from Create keeps index alive for the check of reads and goes with
                    // Release.
                    if (object) index->AddRef();
                    const bool counts = dims >= position;
                    const HRESULT expected = counts && !object ? DISP_E_TYPEMISMATCH : S_OK;
                    CheckAccess(p, shape, a, indices, expected, std::vector<LONG>(dims, 1));
                    // One read, not two: a second would mean that the index was converted twice. A
                    // surplus object must see none.
                    EXPECT_EQ(index->reads, counts && object ? 1 : 0) << "default property reads";
                    for (VARIANT& v : indices) VariantClear(&v);
                    index->Release();
                }
            }
        }
    }
}

// In a list the first entry that fails is the answer, whatever follows; an
// omitted entry counts as 0 and the entries after it still count; more
// than ten entries are refused whatever they hold.
TEST_F(MembersTest, IndexListsAreReadEntryByEntry) {
    const Shape shape = {{0, 2}, {0, 2}, {0, 2}};
    PlexumMembers p;
    Tagged(p, shape);
    // The first two rows hold the same kinds of bad entry in opposite order, so the answers differ
    // by which comes first. Ten entries pass with seven texts beyond the third dimension, while
    // eleven are refused even though each is a valid index.
    const struct {
        const char* what;
        std::function<std::vector<VARIANT>()> make;
        HRESULT expected;
        std::vector<LONG> named;
    } rows[] = {
        {"too large, then no number", [] { return std::vector<VARIANT>{I4(1), R8(1e10), Str("x")}; },
         DISP_E_OVERFLOW, {}},
        {"no number, then too large", [] { return std::vector<VARIANT>{Str("x"), R8(1e10), I4(1)}; },
         DISP_E_TYPEMISMATCH, {}},
        {"null after an omitted entry",
         [] { return std::vector<VARIANT>{I4(1), Missing(), OfType(VT_NULL)}; },
         DISP_E_TYPEMISMATCH, {}},
        {"an omitted entry in the middle", [] { return std::vector<VARIANT>{I4(1), Missing(), I4(2)}; },
         S_OK, {1, 0, 2}},
        {"ten entries, bad ones beyond the dimensions",
         [] {
             std::vector<VARIANT> v = {I4(2), I4(1), I4(2)};
             while (v.size() < 10) v.push_back(Str("x"));
             return v;
         },
         S_OK, {2, 1, 2}},
        {"eleven entries", [] { return std::vector<VARIANT>(11, I4(1)); }, DISP_E_BADPARAMCOUNT, {}},
        {"twelve entries", [] { return std::vector<VARIANT>(12, I4(0)); }, DISP_E_BADPARAMCOUNT, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        for (Access a : {Access::Get, Access::Set}) {
            std::vector<VARIANT> indices = row.make();
            CheckAccess(p, shape, a, indices, row.expected, row.named);
            for (VARIANT& v : indices) VariantClear(&v);
        }
    }
}

#ifndef _WIN32
struct SeenBox {
    int calls = 0;
    std::string text, caption;
    UINT style = 0;
};
// Observe is passed as a plain function and has no object of its own, so its record lives here; a
// test has to reset it before use.
SeenBox seen;

int Observe(const char* text, const char* caption, UINT style) {
    ++seen.calls;
    // A std::string must not be built from a null pointer, so null is recorded as empty text.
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
    // Put back before the checks, because a failing ASSERT_GT leaves the test at once and would
    // otherwise keep Observe installed.
    platform::SetMessageBoxObserver(previous);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.caption, "About Plexum");
    EXPECT_EQ(seen.style, static_cast<UINT>(MB_TASKMODAL));
    const std::string first = "Plexum ActiveX Array Object\n";
    // Demands text after the first line; the last check then allows no further line break, which
    // makes two lines.
    ASSERT_GT(seen.text.size(), first.size());
    EXPECT_EQ(seen.text.substr(0, first.size()), first);
    EXPECT_EQ(seen.text.find('\n', first.size()), std::string::npos) << "two lines";
}
#endif

}  // namespace
