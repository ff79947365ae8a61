// Client code run inside the whole-array copies, calling back into the same
// object: an element's AddRef as ToArray copies it out, a source element's
// AddRef as FromArray copies it in, an old element's release as FromArray
// installs the new array. ToArray answers E_FAIL when that code reshaped
// the array (the copy so far describes no array), and nothing leaks;
// FromArray installs the source's array whatever the code did, in the store
// it finds once the copy is done. Under the sanitizers natively, so that a
// copy that went on over a buffer that went shows as a fault.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "object/plexum_members.h"
#include "support/client_hooks.h"
#include "support/variants.h"

namespace {

using namespace testing_support;
using client_hooks::ElementHook;

HRESULT ReDim(PlexumMembers& p, std::initializer_list<LONG> pairs) {
    unique_safearray list(IntList(pairs));
    SAFEARRAY* raw = list.get();
    return p.ReDim(&raw);
}

// Writes `value` (given over: cleared after the call) at `at`.
HRESULT SetAt(PlexumMembers& p, LONG at, VARIANT value) {
    unique_variant owned = Owned(value);
    unique_safearray list(IntList({at}));
    SAFEARRAY* raw = list.get();
    return p.Set(*owned.get(), &raw);
}

std::string Read(PlexumMembers& p, LONG at) {
    unique_safearray list(IntList({at}));
    SAFEARRAY* raw = list.get();
    unique_variant v;
    return FAILED(p.Get(v.get(), &raw)) ? "failed" : Describe(*v.get());
}

std::string Bounds(PlexumMembers& p) {
    LONG lower = 0, upper = 0;
    if (FAILED(p.get_LowerBound(1, &lower)) || FAILED(p.get_UpperBound(1, &upper))) return "none";
    return std::to_string(lower) + ".." + std::to_string(upper) +
           (p.DimensionCount() > 1 ? " and more" : "");
}

// A VARIANT array from 1 of `count` strings "s1", "s2", ...; element
// `hookAt` (if any) is `hook` instead, the array holding the reference.
SAFEARRAY* Strings(ULONG count, LONG hookAt = 0, IUnknown* hook = nullptr) {
    SAFEARRAYBOUND bound = {count, 1};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 1, &bound);
    VARIANT* items = static_cast<VARIANT*>(array->pvData);
    for (LONG k = 1; k <= static_cast<LONG>(count); ++k)
        items[k - 1] = k == hookAt ? Unk(hook) : Str("s" + std::to_string(k));
    return array;
}

HRESULT FromStrings(PlexumMembers& p, ULONG count) {
    unique_safearray source(Strings(count));
    VARIANT given;
    V_VT(&given) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(&given) = source.get();
    return p.FromArray(given);
}

using Inside = std::function<HRESULT(PlexumMembers&)>;

class WholeArrayReentryTest : public ::testing::Test {
protected:
    void SetUp() override { alive_ = client_hooks::Alive(); }
    void TearDown() override { EXPECT_EQ(client_hooks::Alive(), alive_) << "a hook leaked"; }

private:
    int alive_ = 0;
};

// --- ToArray: the store-version check ------------------------------------------

struct ToArrayRow {
    const char* what;
    Inside inside;      // run by the AddRef of element 1 as it is copied
    HRESULT expected;   // of ToArray
    const char* second; // the copy's element 2 on success
};

const ToArrayRow toArrayRows[] = {
    {"a ReDim that shrinks the array to one element",
     [](PlexumMembers& p) { return ReDim(p, {1, 1}); }, E_FAIL, nullptr},
    {"a ReDim that grows the array", [](PlexumMembers& p) { return ReDim(p, {1, 64}); }, E_FAIL, nullptr},
    {"an Insert before the elements not yet copied", [](PlexumMembers& p) { return p.Insert(1, 1); }, E_FAIL,
     nullptr},
    {"a Delete", [](PlexumMembers& p) { return p.Delete(1, 8); }, E_FAIL, nullptr},
    {"an InsertDim", [](PlexumMembers& p) { return p.InsertDim(2, 0, 1); }, E_FAIL, nullptr},
    {"a FromArray of another array", [](PlexumMembers& p) { return FromStrings(p, 2); }, E_FAIL, nullptr},
    // No reshape: the copy goes on over the same array and sees the write.
    {"a write to the next element", [](PlexumMembers& p) { return SetAt(p, 2, Str("new")); }, S_OK, "new"},
    {"a Clear", [](PlexumMembers& p) {
         p.Clear();
         return S_OK;
     },
     S_OK, "<empty>"},
};

TEST_F(WholeArrayReentryTest, ToArrayFailsWhenTheArrayIsReshapedUnderTheCopy) {
    for (const ToArrayRow& row : toArrayRows) {
        SCOPED_TRACE(row.what);
        PlexumMembers p;
        ElementHook* hook = ElementHook::Create(nullptr);
        {
            unique_safearray source(Strings(8, 1, hook));
            hook->Release();   // the source's reference is the only one
            VARIANT given;
            V_VT(&given) = VT_ARRAY | VT_VARIANT;
            V_ARRAY(&given) = source.get();
            ASSERT_EQ(p.FromArray(given), S_OK);
        }
        ASSERT_EQ(hook->refs(), 1u) << "the store's reference";
        HRESULT inner = E_UNEXPECTED;
        hook->OnNextAddRef([&] { inner = row.inside(p); });
        VARIANT out;
        V_VT(&out) = VT_I2;
        V_I2(&out) = 5;
        const HRESULT hr = p.get_ToArray(&out);
        EXPECT_EQ(inner, S_OK) << "the code inside the copy ran";
        EXPECT_EQ(hr, row.expected);
        if (FAILED(hr)) {
            EXPECT_EQ(V_VT(&out), VT_I2) << "a failure wrote the result";
            continue;
        }
        ASSERT_EQ(V_VT(&out), VT_ARRAY | VT_VARIANT);
        const VARIANT* items = static_cast<const VARIANT*>(V_ARRAY(&out)->pvData);
        EXPECT_EQ(V_VT(&items[0]), VT_UNKNOWN);
        EXPECT_EQ(Describe(items[1]), row.second);
        VariantClear(&out);
    }
}

// --- FromArray: the copy in, and the install ---------------------------------

struct FromArrayRow {
    const char* what;
    bool hasArray;   // the object has an array (1 to 2) before the call
    Inside inside;   // run by the AddRef of the source's element 2
};

const FromArrayRow fromArrayRows[] = {
    {"makes the object's first array, holding a hook", false,
     [](PlexumMembers& p) {
         const HRESULT made = ReDim(p, {0, 5});
         if (FAILED(made)) return made;
         ElementHook* other = ElementHook::Create(nullptr);
         const HRESULT hr = SetAt(p, 0, Unk(other));
         other->Release();   // the store's reference is left
         return hr;
     }},
    {"reshapes the array", true, [](PlexumMembers& p) { return ReDim(p, {1, 9, 1, 2}); }},
    {"replaces the array by a FromArray of its own", true, [](PlexumMembers& p) { return FromStrings(p, 6); }},
    {"reads the array, which is still the old one", true,
     [](PlexumMembers& p) { return Bounds(p) == "1..2" ? S_OK : E_FAIL; }},
};

TEST_F(WholeArrayReentryTest, FromArrayInstallsTheSourceWhateverItsCopiesRan) {
    for (const FromArrayRow& row : fromArrayRows) {
        SCOPED_TRACE(row.what);
        PlexumMembers p;
        if (row.hasArray) {
            ASSERT_EQ(ReDim(p, {1, 2}), S_OK);
        }
        ElementHook* hook = ElementHook::Create(nullptr);
        unique_safearray source(Strings(3, 2, hook));
        hook->Release();
        HRESULT inner = E_UNEXPECTED;
        hook->OnNextAddRef([&] { inner = row.inside(p); });
        VARIANT given;
        V_VT(&given) = VT_ARRAY | VT_VARIANT;
        V_ARRAY(&given) = source.get();
        EXPECT_EQ(p.FromArray(given), S_OK);
        EXPECT_EQ(inner, S_OK);
        EXPECT_EQ(Bounds(p), "1..3");
        EXPECT_EQ(Read(p, 1), "s1");
        EXPECT_EQ(Read(p, 2), "<unknown>");
        EXPECT_EQ(Read(p, 3), "s3");
        EXPECT_EQ(hook->refs(), 2u) << "the source's reference and the store's";
    }
}

// An old element's release runs as the new array is installed, and finds
// it whole; what it writes stays.
TEST_F(WholeArrayReentryTest, AReleaseDuringFromArrayFindsTheNewArray) {
    PlexumMembers p;
    ASSERT_EQ(ReDim(p, {1, 2}), S_OK);
    std::string seen;
    HRESULT written = E_UNEXPECTED;
    ElementHook* hook = ElementHook::Create([&] {
        seen = Bounds(p) + " " + Read(p, 3);
        written = SetAt(p, 1, Str("from the release"));
    });
    ASSERT_EQ(SetAt(p, 2, Unk(hook)), S_OK);
    hook->Release();   // the store's reference is left
    ASSERT_EQ(hook->refs(), 1u);
    EXPECT_EQ(FromStrings(p, 3), S_OK);
    EXPECT_EQ(seen, "1..3 s3");
    EXPECT_EQ(written, S_OK);
    EXPECT_EQ(Read(p, 1), "from the release");
    EXPECT_EQ(Read(p, 2), "s2");
}

}  // namespace
