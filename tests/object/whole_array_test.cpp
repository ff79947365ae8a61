// ToArray and FromArray called on the members directly: shapes and bounds,
// every element type a safe array can hold by value, arrays given by
// reference, the refusals (each leaving the array as it was), and the
// references elements hold.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/client_hooks.h"
#include "object/plexum_members.h"
#include "support/counting_unknown.h"
#include "support/variants.h"
#include "support/element_access.h"

namespace {

using namespace testing_support;

using Bounds = std::vector<SAFEARRAYBOUND>;  // {count, lower} per dimension, dimension 1 first

// The list holds a lower and an upper bound per dimension, dimension 1 first: {2, 3, -1, 1} is 2
// to 3 by -1 to 1, and {0, 9} is ten elements in one dimension. The member takes the address of an
// array pointer, so it gets that of a local; the smart pointer still frees the array on return.
HRESULT ReDim(PlexumMembers& p, std::initializer_list<LONG> pairs) {
    unique_safearray list(IntList(pairs));
    SAFEARRAY* raw = list.get();
    return p.ReDim(&raw);
}

HRESULT Get(PlexumMembers& p, std::initializer_list<LONG> index, VARIANT* out) {
    unique_safearray list(IntList(index));
    SAFEARRAY* raw = list.get();
    return p.Get(out, &raw);
}

// The value is only lent: the store makes its own copy, and the caller still has to clear what it
// passed.
HRESULT Set(PlexumMembers& p, std::initializer_list<LONG> index, VARIANT value) {
    unique_safearray list(IntList(index));
    SAFEARRAY* raw = list.get();
    return p.Set(value, &raw);
}

// A failed read becomes a text that no tag equals, so a comparison inside a loop reports it and
// the loop goes on. A string reads as its bare text, such as 2,-1, and a VT_I4 with a prefix, such
// as i4:42.
std::string ReadTag(PlexumMembers& p, std::initializer_list<LONG> index) {
    unique_variant v;
    if (FAILED(Get(p, index, v.get()))) return "<failed>";
    return Describe(*v.get());
}

// A 2x3 array with bounds (2 to 3, -1 to 1), each element tagged with its
// indices.
void MakeTagged(PlexumMembers& p) {
    ASSERT_EQ(ReDim(p, {2, 3, -1, 1}), S_OK);
    for (LONG i = 2; i <= 3; ++i)
        for (LONG j = -1; j <= 1; ++j) {
            unique_variant tag = Owned(Str(Tag({i, j})));
            ASSERT_EQ(Set(p, {i, j}, *tag.get()), S_OK);
        }
}

// Checks the rank and both pairs of bounds besides the six texts, since the same elements under
// other bounds would be a different array. EXPECT lets one call report each difference.
void ExpectTagged(PlexumMembers& p) {
    EXPECT_EQ(p.DimensionCount(), 2u);
    LONG lower = 0, upper = 0;
    EXPECT_EQ(p.get_LowerBound(1, &lower), S_OK);
    EXPECT_EQ(p.get_UpperBound(1, &upper), S_OK);
    EXPECT_EQ(lower, 2);
    EXPECT_EQ(upper, 3);
    EXPECT_EQ(p.get_LowerBound(2, &lower), S_OK);
    EXPECT_EQ(p.get_UpperBound(2, &upper), S_OK);
    EXPECT_EQ(lower, -1);
    EXPECT_EQ(upper, 1);
    for (LONG i = 2; i <= 3; ++i)
        for (LONG j = -1; j <= 1; ++j) EXPECT_EQ(ReadTag(p, {i, j}), Tag({i, j}));
}

// Gives a VARIANT owning a deep copy, which the caller clears. The local VARIANT only borrows the
// array for VariantCopy; clearing it would destroy an array the caller still owns.
VARIANT ArrayValue(SAFEARRAY* array) {
    VARIANT v;
    VariantInit(&v);
    VARIANT given;
    V_VT(&given) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(&given) = array;
    EXPECT_EQ(VariantCopy(&v, &given), S_OK);
    return v;
}

// Compares the number of live counting objects before and after each test. TearDown runs once the
// test body has returned, so arrays and variants that were its locals have already released their
// elements. A reference the body took by hand has to be released by hand before that.
class WholeArrayTest : public ::testing::Test {
protected:
    void SetUp() override { live_ = CountingUnknown::live(); }
    void TearDown() override { EXPECT_EQ(CountingUnknown::live(), live_) << "an element leaked"; }

private:
    int live_ = 0;
};

TEST_F(WholeArrayTest, ToArrayCopiesShapeBoundsAndElements) {
    PlexumMembers p;
    MakeTagged(p);
    unique_variant out;
    ASSERT_EQ(p.get_ToArray(out.get()), S_OK);
    ASSERT_EQ(V_VT(out.get()), VT_ARRAY | VT_VARIANT);
    SAFEARRAY* array = V_ARRAY(out.get());
    ASSERT_EQ(SafeArrayGetDim(array), 2u);
    LONG lower = 0, upper = 0;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    EXPECT_EQ(lower, 2);
    EXPECT_EQ(upper, 3);
    SafeArrayGetLBound(array, 2, &lower);
    SafeArrayGetUBound(array, 2, &upper);
    EXPECT_EQ(lower, -1);
    EXPECT_EQ(upper, 1);
    for (LONG i = 2; i <= 3; ++i)
        for (LONG j = -1; j <= 1; ++j) {
            // Indices go dimension 1 first. Swapped, the first lookup would ask for (-1, 2), which
            // is outside both ranges.
            LONG at[2] = {i, j};
            unique_variant element;
            ASSERT_EQ(SafeArrayGetElement(array, at, element.get()), S_OK);
            EXPECT_EQ(Describe(*element.get()), Tag({i, j}));
        }
    // A copy: changing the object leaves the array as it was.
    unique_variant changed = Owned(Str("changed"));
    // The array taken earlier must still give the old text for this element; a shared string or a
    // shared data block would not.
    ASSERT_EQ(Set(p, {2, -1}, *changed.get()), S_OK);
    LONG first[2] = {2, -1};
    unique_variant element;
    ASSERT_EQ(SafeArrayGetElement(array, first, element.get()), S_OK);
    EXPECT_EQ(Describe(*element.get()), "2,-1");
}

TEST_F(WholeArrayTest, FromArrayOfToArrayIsTheSameArray) {
    PlexumMembers from;
    MakeTagged(from);
    unique_variant out;
    ASSERT_EQ(from.get_ToArray(out.get()), S_OK);
    PlexumMembers to;
    ASSERT_EQ(ReDim(to, {0, 9}), S_OK);
    ASSERT_EQ(to.FromArray(*out.get()), S_OK);
    ExpectTagged(to);
    // Without an array before, the same.
    PlexumMembers fresh;
    ASSERT_EQ(fresh.FromArray(*out.get()), S_OK);
    ExpectTagged(fresh);
}

TEST_F(WholeArrayTest, WithoutArrayToArrayAnswersBadIndexAndWritesNothing) {
    PlexumMembers p;
    VARIANT out;
    // Preset to a number that owns nothing, so an untouched output can be told from one set to
    // VT_EMPTY on the way to the error.
    V_VT(&out) = VT_I2;
    V_I2(&out) = 7;
    EXPECT_EQ(p.get_ToArray(&out), DISP_E_BADINDEX);
    EXPECT_EQ(V_VT(&out), VT_I2);
    // The object still has no array, so both errors apply here; the null output pointer is the one
    // reported.
    EXPECT_EQ(p.get_ToArray(nullptr), E_POINTER);
}

// Every plain element type: each element arrives as a VARIANT of that type.
TEST_F(WholeArrayTest, FromArrayTakesEveryPlainElementType) {
    const VARTYPE types[] = {VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_INT, VT_UINT,
                             VT_I8, VT_UI8, VT_R4, VT_R8, VT_CY, VT_DATE, VT_BOOL, VT_ERROR,
                             VT_DECIMAL};
    for (VARTYPE vt : types) {
        SCOPED_TRACE(vt);
        SAFEARRAYBOUND bound = {3, 1};
        unique_safearray source(SafeArrayCreate(vt, 1, &bound));
        ASSERT_TRUE(source);
        // The bytes to copy per element, from 1 for VT_I1 to 16 for VT_DECIMAL. The buffer below
        // has the size of a DECIMAL, the widest type in the list, so the copy stays inside it.
        const ULONG size = SafeArrayGetElemsize(source.get());
        // Element k holds bytes of value k + 1 (a DECIMAL keeps its type
        // word clear and its sign and scale valid).
        for (LONG k = 0; k < 3; ++k) {
            LONG at = k + 1;
            unsigned char bytes[sizeof(DECIMAL)] = {};
            if (vt == VT_DECIMAL) {
                DECIMAL d = {};
                d.Lo32 = static_cast<ULONG>(k + 1);
                std::memcpy(bytes, &d, sizeof d);
            } else {
                // The other bytes stay zero. This is a bit pattern and not a typical value for
                // each type: a VT_BOOL gets 1 where VARIANT_TRUE is -1. An import that normalised
                // values instead of carrying them over would fail the comparison further down.
                bytes[0] = static_cast<unsigned char>(k + 1);
            }
            void* slot = ElementAddress(source.get(), &at);
            ASSERT_NE(slot, nullptr);
            std::memcpy(slot, bytes, size);
        }
        VARIANT given;
        V_VT(&given) = static_cast<VARTYPE>(VT_ARRAY | vt);
        V_ARRAY(&given) = source.get();
        PlexumMembers p;
        ASSERT_EQ(p.FromArray(given), S_OK);
        for (LONG k = 0; k < 3; ++k) {
            unique_variant element;
            ASSERT_EQ(Get(p, {k + 1}, element.get()), S_OK);
            ASSERT_EQ(V_VT(element.get()), vt);
            LONG at = k + 1;
            const void* slot = ElementAddress(source.get(), &at);
            // Apart from DECIMAL, these types start at the same address inside a VARIANT, so the
            // address of the byte member serves for a value of whatever width. A DECIMAL covers
            // the whole VARIANT and shares its first word with the type.
            const void* value = vt == VT_DECIMAL ? static_cast<const void*>(element.get())
                                                 : static_cast<const void*>(&V_UI1(element.get()));
            // In the element that shared word holds VT_DECIMAL, while in the source it is zero, so
            // comparing all 16 bytes would fail on equal numbers. The low 32 bits carry the 1, 2
            // or 3 put in.
            if (vt == VT_DECIMAL) {
                EXPECT_EQ(V_DECIMAL(element.get()).Lo32, static_cast<ULONG>(k + 1));
            } else {
                EXPECT_EQ(std::memcmp(value, slot, size), 0);
            }
        }
    }
}

TEST_F(WholeArrayTest, FromArrayCopiesStringsAndReferencesObjects) {
    SAFEARRAYBOUND bound = {2, 0};
    unique_safearray strings(SafeArrayCreate(VT_BSTR, 1, &bound));
    for (LONG k = 0; k < 2; ++k) {
        BSTR s = AllocBstr(k ? "second" : "first");
        *static_cast<BSTR*>(ElementAddress(strings.get(), &k)) = s;   // the array's now
    }
    VARIANT given;
    V_VT(&given) = VT_ARRAY | VT_BSTR;
    V_ARRAY(&given) = strings.get();
    PlexumMembers p;
    ASSERT_EQ(p.FromArray(given), S_OK);
    EXPECT_EQ(ReadTag(p, {0}), "first");
    EXPECT_EQ(ReadTag(p, {1}), "second");
    // The store's strings are its own.
    strings.reset();
    EXPECT_EQ(ReadTag(p, {1}), "second");

    CountingUnknown* object = CountingUnknown::Create();
    unique_safearray objects(SafeArrayCreate(VT_UNKNOWN, 1, &bound));
    for (LONG k = 0; k < 2; ++k) {
        object->AddRef();   // the array's reference
        *static_cast<IUnknown**>(ElementAddress(objects.get(), &k)) = object;
    }
    EXPECT_EQ(object->refs(), 3u);
    V_VT(&given) = VT_ARRAY | VT_UNKNOWN;
    V_ARRAY(&given) = objects.get();
    ASSERT_EQ(p.FromArray(given), S_OK);
    // The creator's reference, two in the source array and now two in the store. Destroying the
    // source below takes two away and leaves 3.
    EXPECT_EQ(object->refs(), 5u);
    objects.reset();
    EXPECT_EQ(object->refs(), 3u);
    // Replacing the array releases the old elements.
    ASSERT_EQ(ReDim(p, {1, 1}), S_OK);
    // The bounds shrink from 0 to 1 down to 1 to 1, which has room for one of the two elements:
    // one reference goes, one stays until the next import.
    EXPECT_EQ(object->refs(), 2u);
    unique_safearray empty(SafeArrayCreate(VT_I4, 1, &bound));
    V_VT(&given) = VT_ARRAY | VT_I4;
    V_ARRAY(&given) = empty.get();
    ASSERT_EQ(p.FromArray(given), S_OK);
    EXPECT_EQ(object->refs(), 1u);
    object->Release();
}

TEST_F(WholeArrayTest, FromArrayFollowsReferences) {
    PlexumMembers from;
    MakeTagged(from);
    unique_variant out;
    ASSERT_EQ(from.get_ToArray(out.get()), S_OK);
    SAFEARRAY* array = V_ARRAY(out.get());

    // An array variable passed by reference, and a variant variable holding it.
    VARIANT byRefArray;
    V_VT(&byRefArray) = VT_BYREF | VT_ARRAY | VT_VARIANT;
    // This holds the address of the pointer variable, one level more than V_ARRAY. The array still
    // belongs to out, so this VARIANT is not cleared.
    V_ARRAYREF(&byRefArray) = &array;
    PlexumMembers a;
    ASSERT_EQ(a.FromArray(byRefArray), S_OK);
    ExpectTagged(a);

    VARIANT byRefVariant = ByRef(out.get());
    PlexumMembers b;
    ASSERT_EQ(b.FromArray(byRefVariant), S_OK);
    ExpectTagged(b);

    // A variant element that refers to another variable holds its value.
    VARIANT target = I4(42);
    SAFEARRAYBOUND bound = {1, 0};
    unique_safearray holder(SafeArrayCreate(VT_VARIANT, 1, &bound));
    static_cast<VARIANT*>(holder.get()->pvData)[0] = ByRef(&target);
    VARIANT given;
    V_VT(&given) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(&given) = holder.get();
    PlexumMembers c;
    ASSERT_EQ(c.FromArray(given), S_OK);
    // Changed after the import: the store must still say 42, where a reference kept as such would
    // read 43.
    V_I4(&target) = 43;
    EXPECT_EQ(ReadTag(c, {0}), "i4:42");
    VariantInit(&static_cast<VARIANT*>(holder.get()->pvData)[0]);  // the array does not own it
}

TEST_F(WholeArrayTest, EmptyAndTenDimensions) {
    // Nine dimensions of 1 to 2 and a tenth of -5 to -4, 2^10 = 1024 elements in all. The odd
    // bound sits in the last dimension because a SAFEARRAY stores its bounds in reverse order; a
    // missed reversal would make it dimension 1's.
    Bounds ten(10, SAFEARRAYBOUND{2, 1});
    ten[9].lLbound = -5;
    unique_safearray big(SafeArrayCreate(VT_I2, 10, ten.data()));
    ASSERT_TRUE(big);
    VARIANT given;
    V_VT(&given) = VT_ARRAY | VT_I2;
    V_ARRAY(&given) = big.get();
    PlexumMembers p;
    ASSERT_EQ(p.FromArray(given), S_OK);
    EXPECT_EQ(p.DimensionCount(), 10u);
    LONG lower = 0;
    EXPECT_EQ(p.get_LowerBound(10, &lower), S_OK);
    EXPECT_EQ(lower, -5);
    unique_variant out;
    ASSERT_EQ(p.get_ToArray(out.get()), S_OK);
    EXPECT_EQ(SafeArrayGetDim(V_ARRAY(out.get())), 10u);

    Bounds empty = {{3, 0}, {0, 1}};
    unique_safearray none(SafeArrayCreate(VT_VARIANT, 2, empty.data()));
    ASSERT_TRUE(none);
    V_VT(&given) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(&given) = none.get();
    ASSERT_EQ(p.FromArray(given), S_OK);
    LONG count = -1;
    EXPECT_EQ(p.get_Count(1, &count), S_OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(p.get_Count(2, &count), S_OK);
    EXPECT_EQ(count, 0);
    unique_variant back;
    ASSERT_EQ(p.get_ToArray(back.get()), S_OK);
    LONG upper = 0;
    SafeArrayGetUBound(V_ARRAY(back.get()), 2, &upper);
    // Lower bound plus count minus one: 1 + 0 - 1 = 0. An empty dimension has its upper bound one
    // below its lower bound.
    EXPECT_EQ(upper, 0);
}

// Each refusal leaves the object's array as it was.
TEST_F(WholeArrayTest, RefusalsLeaveTheArrayAsItWas) {
    PlexumMembers p;
    MakeTagged(p);
    p.put_AutoReDim(0);

    Bounds eleven(11, SAFEARRAYBOUND{1, 0});
    unique_safearray tooMany(SafeArrayCreate(VT_VARIANT, 11, eleven.data()));
    SAFEARRAYBOUND two = {2, 0};
    unique_safearray record(SafeArrayCreate(VT_I4, 1, &two));
    // The VARIANT will say VT_I4, which is an accepted type, so the refusal has to come from the
    // array's own feature flags.
    record.get()->fFeatures |= FADF_RECORD;
    unique_safearray misSized(SafeArrayCreate(VT_I4, 1, &two));
    // The data block is 2 x 4 = 8 bytes; stepping through it by this size would reach 16.
    misSized.get()->cbElements = 8;  // says I4, holds 8-byte elements
    SAFEARRAY* nothing = nullptr;

    struct Row {
        const char* what;
        VARIANT given;
        HRESULT expected;
    };
    VARIANT notArray = I4(1);
    VARIANT nullArray;
    V_VT(&nullArray) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(&nullArray) = nullptr;
    VARIANT nullRef;
    V_VT(&nullRef) = VT_BYREF | VT_ARRAY | VT_VARIANT;
    // The reference itself is valid; the array pointer it leads to is the null one.
    V_ARRAYREF(&nullRef) = &nothing;
    VARIANT elevenDims;
    V_VT(&elevenDims) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(&elevenDims) = tooMany.get();
    VARIANT records;
    V_VT(&records) = VT_ARRAY | VT_I4;
    V_ARRAY(&records) = record.get();
    VARIANT wrongSize;
    V_VT(&wrongSize) = VT_ARRAY | VT_I4;
    V_ARRAY(&wrongSize) = misSized.get();
    const Row rows[] = {
        {"not an array", notArray, DISP_E_TYPEMISMATCH},
        {"missing", Missing(), DISP_E_TYPEMISMATCH},
        {"a null array", nullArray, E_INVALIDARG},
        {"a null array by reference", nullRef, E_INVALIDARG},
        {"eleven dimensions", elevenDims, DISP_E_BADINDEX},
        {"records", records, DISP_E_BADVARTYPE},
        {"an element size that is not the type's", wrongSize, DISP_E_BADVARTYPE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The same object goes through all the rows and is read again in full after each, so a
        // half-done import shows under the row that caused it.
        EXPECT_EQ(p.FromArray(row.given), row.expected);
        ExpectTagged(p);
        VARIANT_BOOL autoReDim = -1;
        p.get_AutoReDim(&autoReDim);
        EXPECT_EQ(autoReDim, 0);
    }
    // Made whole again for their destruction.
    misSized.get()->cbElements = 4;
    // The flag says that an IRecordInfo describes the elements. This array has none, so the flag
    // must be off when the smart pointer destroys it.
    record.get()->fFeatures &= ~FADF_RECORD;
}

TEST_F(WholeArrayTest, ObjectsAndNestedArraysAsElements) {
    CountingUnknown* object = CountingUnknown::Create();
    PlexumMembers p;
    ASSERT_EQ(ReDim(p, {0, 1}), S_OK);
    unique_variant held = Owned(Unk(object));
    ASSERT_EQ(Set(p, {0}, *held.get()), S_OK);
    held.reset();
    SAFEARRAYBOUND bound = {2, 0};
    unique_safearray inner(SafeArrayCreate(VT_VARIANT, 1, &bound));
    VARIANT nested = ArrayValue(inner.get());
    ASSERT_EQ(Set(p, {1}, nested), S_OK);
    VariantClear(&nested);
    EXPECT_EQ(object->refs(), 2u);

    unique_variant out;
    ASSERT_EQ(p.get_ToArray(out.get()), S_OK);
    // Each copy of the whole array adds one reference: 2 becomes 3 with out and 4 with q.
    EXPECT_EQ(object->refs(), 3u);
    PlexumMembers q;
    ASSERT_EQ(q.FromArray(*out.get()), S_OK);
    EXPECT_EQ(object->refs(), 4u);
    unique_variant element;
    ASSERT_EQ(Get(q, {1}, element.get()), S_OK);
    EXPECT_EQ(V_VT(element.get()), VT_ARRAY | VT_VARIANT);
    EXPECT_NE(V_ARRAY(element.get()), inner.get());
    out.reset();
    // Released by hand because both objects are still in scope at the count below. Together with
    // out they give back three references, 4 down to 1.
    q.ReleaseStore();
    p.ReleaseStore();
    EXPECT_EQ(object->refs(), 1u);
    object->Release();
}

// An element that is an array holding an object whose AddRef (run by the
// copy of that array) replaces the element: the copy goes on over the array
// as it was, which is given back once the copy is done; read through Get
// and through ToArray.
TEST_F(WholeArrayTest, AnArrayElementReplacedWhileItIsCopied) {
    for (bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "ToArray" : "Get");
        const int alive = client_hooks::Alive();
        PlexumMembers p;
        ASSERT_EQ(ReDim(p, {0, 0}), S_OK);
        client_hooks::ElementHook* hook = client_hooks::ElementHook::Create(nullptr);
        SAFEARRAYBOUND bound = {3, 0};
        SAFEARRAY* inner = SafeArrayCreate(VT_VARIANT, 1, &bound);
        VARIANT* items = static_cast<VARIANT*>(inner->pvData);
        items[0] = I4(7);
        V_VT(&items[1]) = VT_UNKNOWN;
        V_UNKNOWN(&items[1]) = hook;   // the array's reference
        items[2] = I4(9);
        VARIANT element;
        V_VT(&element) = VT_ARRAY | VT_VARIANT;
        V_ARRAY(&element) = inner;
        ASSERT_EQ(Set(p, {0}, element), S_OK);   // the store's own copy
        // The hook had one reference in inner and got a second from the store's copy. Clearing the
        // original leaves the store's alone, so the counts below speak only of the store and the
        // copy read out.
        VariantClear(&element);                  // the hook's references: the store's copy
        HRESULT replaced = E_FAIL;
        // Armed only now, because the copy made by Set above also calls AddRef and would have used
        // the callback up. It next runs in the middle of the read, after items[0] is copied and
        // before items[2].
        hook->OnNextAddRef([&] { replaced = Set(p, {0}, I4(1)); });

        unique_variant out;
        const VARIANT* copied = nullptr;
        if (whole) {
            ASSERT_EQ(p.get_ToArray(out.get()), S_OK);
            LONG at = 0;
            copied = static_cast<const VARIANT*>(ElementAddress(V_ARRAY(out.get()), &at));
            ASSERT_NE(copied, nullptr);
        } else {
            ASSERT_EQ(Get(p, {0}, out.get()), S_OK);
            copied = out.get();
        }
        EXPECT_EQ(replaced, S_OK);
        ASSERT_EQ(V_VT(copied), VT_ARRAY | VT_VARIANT);
        const VARIANT* got = static_cast<const VARIANT*>(V_ARRAY(copied)->pvData);
        EXPECT_EQ(Describe(got[0]), "i4:7");
        EXPECT_EQ(V_VT(&got[1]), VT_UNKNOWN);
        // This element is copied after the callback has replaced the source, so the 9 shows that
        // the old array was kept alive until the copy ended.
        EXPECT_EQ(Describe(got[2]), "i4:9");
        EXPECT_EQ(ReadTag(p, {0}), "i4:1") << "the write inside the copy holds";
        // The store's array held one and the copy added one; giving the replaced array back took
        // the first away.
        EXPECT_EQ(hook->refs(), 1u) << "the replaced array was given back; the copy's reference is left";
        out.reset();
        EXPECT_EQ(client_hooks::Alive(), alive);
    }
}

// A copy made inside a copy of the same array element (code the outer
// copy's AddRef runs reads the element again), and the element replaced
// inside the inner one: the array stays whole for both copies and is given
// back once, by the outer copy, when neither has it locked.
TEST_F(WholeArrayTest, AnArrayElementReplacedInsideANestedCopyOfIt) {
    const int alive = client_hooks::Alive();
    PlexumMembers p;
    ASSERT_EQ(ReDim(p, {0, 0}), S_OK);
    client_hooks::ElementHook* hook = client_hooks::ElementHook::Create(nullptr);
    SAFEARRAYBOUND bound = {2, 0};
    SAFEARRAY* inner = SafeArrayCreate(VT_VARIANT, 1, &bound);
    VARIANT* items = static_cast<VARIANT*>(inner->pvData);
    V_VT(&items[0]) = VT_UNKNOWN;
    V_UNKNOWN(&items[0]) = hook;   // the array's reference
    items[1] = I4(9);
    VARIANT element;
    V_VT(&element) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(&element) = inner;
    ASSERT_EQ(Set(p, {0}, element), S_OK);
    VariantClear(&element);
    HRESULT nested = E_FAIL;
    HRESULT replaced = E_FAIL;
    unique_variant innerCopy;
    // The order is: the outer Get calls AddRef, which runs this callback; it arms a second one and
    // calls Get on the same element; that copy's AddRef runs the second callback, which replaces
    // the element. Both copies then still have items[1] to read from the replaced array. Arming
    // both callbacks in advance is not possible, since the first has to start the inner copy.
    hook->OnNextAddRef([&] {
        hook->OnNextAddRef([&] { replaced = Set(p, {0}, I4(1)); });
        nested = Get(p, {0}, innerCopy.get());
    });

    unique_variant outerCopy;
    ASSERT_EQ(Get(p, {0}, outerCopy.get()), S_OK);
    EXPECT_EQ(nested, S_OK);
    EXPECT_EQ(replaced, S_OK);
    for (const unique_variant* copy : {&outerCopy, &innerCopy}) {
        ASSERT_EQ(V_VT(copy->get()), VT_ARRAY | VT_VARIANT);
        const VARIANT* got = static_cast<const VARIANT*>(V_ARRAY(copy->get())->pvData);
        EXPECT_EQ(V_VT(&got[0]), VT_UNKNOWN);
        EXPECT_EQ(Describe(got[1]), "i4:9");
    }
    EXPECT_EQ(ReadTag(p, {0}), "i4:1");
    // One in the store's array, plus one for each copy, makes 3; the replaced array gives its one
    // back. Freeing it twice or never would give another count.
    EXPECT_EQ(hook->refs(), 2u) << "the replaced array was given back; the two copies' references are left";
    outerCopy.reset();
    innerCopy.reset();
    EXPECT_EQ(client_hooks::Alive(), alive);
}

}  // namespace
