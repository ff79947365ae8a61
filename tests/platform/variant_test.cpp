// Variant lifetime and copies: what VariantClear releases, what VariantCopy
// and VariantCopyInd duplicate, and what they leave alone on failure.
#include "conformance.h"
#include "support/counting_unknown.h"

namespace {

using namespace conformance;
using testing_support::CountingUnknown;

// Exercises VariantInit, VariantClear, VariantCopy and VariantCopyInd, using reference counts to
// show who owns what. A created object starts with one reference, the test's own; Holding and
// ArrayHolding each add one that belongs to the variant or array they return. Tests then compare
// refs() with the sum of the owners expected at that point, and finally drop their own reference.
// The fixture compares the number of live objects before and after, so a missed release fails the
// test even when no count was checked.
VARIANT Holding(CountingUnknown* obj) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_UNKNOWN;
    V_UNKNOWN(&v) = obj;
    obj->AddRef();
    return v;
}

// A one-dimensional VARIANT array whose single element holds `obj`.
SAFEARRAY* ArrayHolding(CountingUnknown* obj) {
    // The element is written in place rather than through SafeArrayPutElement, which would copy
    // the variant and leave one reference too many.
    SAFEARRAY* sa = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    *static_cast<VARIANT*>(sa->pvData) = Holding(obj);   // the array's reference
    return sa;
}

// The live count is taken as a difference from SetUp, so objects left over from elsewhere do not
// disturb a test.
class VariantTest : public testing::Test {
protected:
    void SetUp() override { live_ = CountingUnknown::live(); }
    void TearDown() override { EXPECT_EQ(CountingUnknown::live(), live_) << "every object released"; }
    int live_ = 0;
};

TEST_F(VariantTest, InitMakesEmpty) {
    // VariantInit overwrites the type without releasing anything, which costs nothing here because
    // a LONG owns no resource.
    VARIANT v = Make<LONG>(VT_I4, 3);
    VariantInit(&v);
    EXPECT_EQ(V_VT(&v), VT_EMPTY);
}

TEST_F(VariantTest, ClearReleasesStringsObjectsAndArrays) {
    CountingUnknown* obj = CountingUnknown::Create();
    VARIANT s = TextVar(u"abc");
    EXPECT_EQ(VariantClear(&s), S_OK);  // the string is freed (the leak checker would see it)
    EXPECT_EQ(V_VT(&s), VT_EMPTY);

    VARIANT u = Holding(obj);
    EXPECT_EQ(VariantClear(&u), S_OK);
    EXPECT_EQ(V_VT(&u), VT_EMPTY);
    EXPECT_EQ(obj->refs(), 1u);

    VARIANT a;
    VariantInit(&a);
    V_VT(&a) = VT_ARRAY | VT_VARIANT;
    // The references are now the test's own and the array element's, hence 2; clearing the variant
    // destroys the array and with it the second.
    V_ARRAY(&a) = ArrayHolding(obj);
    EXPECT_EQ(obj->refs(), 2u);
    EXPECT_EQ(VariantClear(&a), S_OK);
    EXPECT_EQ(V_VT(&a), VT_EMPTY);
    EXPECT_EQ(obj->refs(), 1u) << "the array's elements are released with it";
    obj->Release();
}

TEST_F(VariantTest, ClearDoesNotReleaseWhatAReferencePointsAt) {
    CountingUnknown* obj = CountingUnknown::Create();
    // The variant stores the address of this local, not the object pointer itself, so the local
    // must outlive it.
    IUnknown* target = obj;
    VARIANT r = Ref(VT_UNKNOWN, &target);
    EXPECT_EQ(VariantClear(&r), S_OK);
    EXPECT_EQ(V_VT(&r), VT_EMPTY);
    EXPECT_EQ(obj->refs(), 1u);
    BSTR text = Text16(u"kept");
    VARIANT rs = Ref(VT_BSTR, &text);
    EXPECT_EQ(VariantClear(&rs), S_OK);
    EXPECT_EQ(Contents(text), u"kept");
    SysFreeString(text);
    obj->Release();
}

TEST_F(VariantTest, ClearRefusesUnknownTypes) {
    // Some of these are gaps or flags that make no valid variant, others combine VT_BYREF or
    // VT_ARRAY with a type that has no value to point at or store.
    for (VARTYPE vt : {VARTYPE(15), VARTYPE(0x1000 | VT_I4), VARTYPE(0x8000 | VT_I4), VARTYPE(VT_NULL | VT_BYREF),
                       VARTYPE(VT_EMPTY | VT_ARRAY), VARTYPE(VT_VOID), VARTYPE(0x4a)}) {
        VARIANT v = Make<LONG>(vt, 1);
        EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE) << vt;
        EXPECT_EQ(V_VT(&v), vt) << "left as it was";
    }
}

TEST_F(VariantTest, ClearOfALockedArrayIsRefused) {
    CountingUnknown* obj = CountingUnknown::Create();
    SAFEARRAY* sa = ArrayHolding(obj);
    VARIANT a;
    VariantInit(&a);
    V_VT(&a) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(&a) = sa;
    ASSERT_EQ(SafeArrayLock(sa), S_OK);
    EXPECT_EQ(VariantClear(&a), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(obj->refs(), 2u) << "nothing released";
    if (!RunningOnWine()) {
        // Wine empties the variant anyway and so loses the array.
        EXPECT_EQ(V_VT(&a), VT_ARRAY | VT_VARIANT) << "the variant still owns its array";
    }
    // Cleanup goes through sa because the variant may already be empty; the lock has to go first,
    // since a locked array cannot be destroyed.
    ASSERT_EQ(SafeArrayUnlock(sa), S_OK);
    EXPECT_EQ(SafeArrayDestroy(sa), S_OK);
    EXPECT_EQ(obj->refs(), 1u);
    obj->Release();
}

TEST_F(VariantTest, CopyDuplicatesStringsWithTheirLength) {
    VARIANT src;
    VariantInit(&src);
    V_VT(&src) = VT_BSTR;
    const OLECHAR text[] = {'a', 0, 'b'};   // the length, not the first zero, ends it
    V_BSTR(&src) = SysAllocStringLen(text, 3);
    VARIANT dst;
    VariantInit(&dst);
    ASSERT_EQ(VariantCopy(&dst, &src), S_OK);
    ASSERT_EQ(V_VT(&dst), VT_BSTR);
    EXPECT_NE(V_BSTR(&dst), V_BSTR(&src));
    EXPECT_EQ(SysStringByteLen(V_BSTR(&dst)), 6u);
    // Compares 6 bytes, so the 'b' behind the embedded zero must have been copied too.
    EXPECT_EQ(std::memcmp(V_BSTR(&dst), text, sizeof text), 0);
    VariantClear(&src);
    VariantClear(&dst);
}

TEST_F(VariantTest, CopyAddsReferencesAndCopiesArrays) {
    CountingUnknown* obj = CountingUnknown::Create();
    VARIANT u = Holding(obj);
    VARIANT du;
    VariantInit(&du);
    ASSERT_EQ(VariantCopy(&du, &u), S_OK);
    EXPECT_EQ(V_UNKNOWN(&du), obj);
    // One reference each for the test, u and du.
    EXPECT_EQ(obj->refs(), 3u);

    VARIANT a;
    VariantInit(&a);
    V_VT(&a) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(&a) = ArrayHolding(obj);
    VARIANT da;
    VariantInit(&da);
    ASSERT_EQ(VariantCopy(&da, &a), S_OK);
    EXPECT_NE(V_ARRAY(&da), V_ARRAY(&a)) << "a new array";
    // The array's element made it 4 and the copied array's element makes it 5; the four clears
    // below bring it back to 1.
    EXPECT_EQ(obj->refs(), 5u) << "its element holds a reference of its own";

    VariantClear(&u);
    VariantClear(&du);
    VariantClear(&a);
    VariantClear(&da);
    EXPECT_EQ(obj->refs(), 1u);
    obj->Release();
}

TEST_F(VariantTest, CopyOfAReferenceCopiesThePointerOnly) {
    CountingUnknown* obj = CountingUnknown::Create();
    IUnknown* target = obj;
    VARIANT r = Ref(VT_UNKNOWN, &target);
    // Neither r nor d is cleared at the end, because a variant that only refers to something owns
    // nothing.
    VARIANT d;
    VariantInit(&d);
    ASSERT_EQ(VariantCopy(&d, &r), S_OK);
    EXPECT_EQ(V_VT(&d), VT_UNKNOWN | VT_BYREF);
    EXPECT_EQ(V_UNKNOWNREF(&d), &target);
    EXPECT_EQ(obj->refs(), 1u);
    obj->Release();
}

TEST_F(VariantTest, CopyReleasesTheDestinationFirst) {
    CountingUnknown* obj = CountingUnknown::Create();
    VARIANT d = Holding(obj);
    VARIANT s = Make<LONG>(VT_I4, 4);
    // The count was 2 while d held the object; overwriting d with a number must give that
    // reference up.
    ASSERT_EQ(VariantCopy(&d, &s), S_OK);
    EXPECT_EQ(V_VT(&d), VT_I4);
    EXPECT_EQ(V_I4(&d), 4);
    EXPECT_EQ(obj->refs(), 1u);
    obj->Release();
}

TEST_F(VariantTest, CopyOntoItselfChangesNothing) {
    VARIANT v = TextVar(u"same");
    // Comparing the pointer, not just the text, shows that the string was not freed and allocated
    // anew.
    const BSTR before = V_BSTR(&v);
    EXPECT_EQ(VariantCopy(&v, &v), S_OK);
    EXPECT_EQ(V_BSTR(&v), before);
    EXPECT_EQ(Contents(V_BSTR(&v)), u"same");
    VariantClear(&v);
}

TEST_F(VariantTest, CopyOfABadTypeLeavesTheDestination) {
    CountingUnknown* obj = CountingUnknown::Create();
    VARIANT d = Holding(obj);
    VARIANT s = Make<LONG>(15, 1);
    // The source type must be rejected before the destination is released; otherwise the count
    // would already have fallen to 1.
    EXPECT_EQ(VariantCopy(&d, &s), DISP_E_BADVARTYPE);
    EXPECT_EQ(V_VT(&d), VT_UNKNOWN);
    EXPECT_EQ(obj->refs(), 2u);
    VariantClear(&d);
    obj->Release();
}

TEST_F(VariantTest, CopyOverALockedArrayIsRefused) {
    SAFEARRAY* sa = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    VARIANT d;
    VariantInit(&d);
    V_VT(&d) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(&d) = sa;
    ASSERT_EQ(SafeArrayLock(sa), S_OK);
    VARIANT s = Make<LONG>(VT_I4, 3);
    // Overwriting d would mean destroying its locked array, so the copy fails and the array is
    // freed through sa afterwards.
    EXPECT_EQ(VariantCopy(&d, &s), DISP_E_ARRAYISLOCKED);
    ASSERT_EQ(SafeArrayUnlock(sa), S_OK);
    EXPECT_EQ(SafeArrayDestroy(sa), S_OK);
}

TEST_F(VariantTest, CopyIndFollowsEachKindOfReference) {
    CountingUnknown* obj = CountingUnknown::Create();
    VARIANT d;
    // This one destination is reused throughout, so each successful copy must also release what
    // the previous one left in it.
    VariantInit(&d);

    LONG number = 7;
    VARIANT r = Ref(VT_I4, &number);
    ASSERT_EQ(VariantCopyInd(&d, &r), S_OK);
    EXPECT_EQ(V_VT(&d), VT_I4);
    EXPECT_EQ(V_I4(&d), 7);

    BSTR text = Text16(u"abc");
    r = Ref(VT_BSTR, &text);
    ASSERT_EQ(VariantCopyInd(&d, &r), S_OK);
    ASSERT_EQ(V_VT(&d), VT_BSTR);
    EXPECT_NE(V_BSTR(&d), text) << "a copy of the string";
    EXPECT_EQ(Contents(V_BSTR(&d)), u"abc");

    IUnknown* target = obj;
    r = Ref(VT_UNKNOWN, &target);
    ASSERT_EQ(VariantCopyInd(&d, &r), S_OK);
    EXPECT_EQ(V_VT(&d), VT_UNKNOWN);
    EXPECT_EQ(obj->refs(), 2u);

    SAFEARRAY* sa = ArrayHolding(obj);
    r = Ref(VT_ARRAY | VT_VARIANT, &sa);
    // The count goes from 2 to 3 with the new array, loses the one d held, and gains one for the
    // copied element, ending at 3.
    ASSERT_EQ(VariantCopyInd(&d, &r), S_OK);  // releases the reference held before
    EXPECT_EQ(V_VT(&d), VT_ARRAY | VT_VARIANT);
    EXPECT_NE(V_ARRAY(&d), sa);
    EXPECT_EQ(obj->refs(), 3u) << "the original array's element and the copy's";

    VARIANT inner = TextVar(u"inner");
    r = Ref(VT_VARIANT, &inner);
    // Replacing the array copy in d with a string drops that copy's element, leaving the test's
    // reference and the original array's.
    ASSERT_EQ(VariantCopyInd(&d, &r), S_OK);
    ASSERT_EQ(V_VT(&d), VT_BSTR);
    EXPECT_NE(V_BSTR(&d), V_BSTR(&inner));
    EXPECT_EQ(Contents(V_BSTR(&d)), u"inner");
    EXPECT_EQ(obj->refs(), 2u);

    double real = 3.5;
    VARIANT realRef = Ref(VT_R8, &real);
    // Two steps are followed here: r leads to realRef, which leads to the double.
    r = Ref(VT_VARIANT, &realRef);
    ASSERT_EQ(VariantCopyInd(&d, &r), S_OK);
    EXPECT_EQ(V_VT(&d), VT_R8) << "a variant reached by reference is followed to its value";
    EXPECT_EQ(V_R8(&d), 3.5);

    // One level more than before: r leads to chain, itself a reference to a variant, and that
    // nesting is refused.
    VARIANT chain = Ref(VT_VARIANT, &realRef);
    r = Ref(VT_VARIANT, &chain);
    EXPECT_EQ(VariantCopyInd(&d, &r), E_INVALIDARG);
    // Ours keeps the destination's value on failure; Wine has emptied it
    // before it finds the chain, which no published behaviour settles.
    if (!RunningOnWine()) {
        EXPECT_EQ(V_VT(&d), VT_R8) << "the destination is kept on failure";
    }

    // d needs no clearing: it holds a double or nothing by now.
    VariantClear(&inner);
    SafeArrayDestroy(sa);
    SysFreeString(text);
    EXPECT_EQ(obj->refs(), 1u);
    obj->Release();
}

TEST_F(VariantTest, CopyIndMaySourceAndDestinationBeOne) {
    BSTR text = Text16(u"shared");
    VARIANT v = Ref(VT_BSTR, &text);
    // With source and destination the same, the referenced string must be reached before the
    // variant is overwritten, or the pointer to it would be lost.
    ASSERT_EQ(VariantCopyInd(&v, &v), S_OK);
    ASSERT_EQ(V_VT(&v), VT_BSTR);
    EXPECT_NE(V_BSTR(&v), text) << "the variant now owns a copy";
    EXPECT_EQ(Contents(V_BSTR(&v)), u"shared");
    EXPECT_EQ(Contents(text), u"shared") << "the referenced string is untouched";
    VariantClear(&v);
    SysFreeString(text);

    CountingUnknown* obj = CountingUnknown::Create();
    IUnknown* target = obj;
    VARIANT u = Ref(VT_UNKNOWN, &target);
    ASSERT_EQ(VariantCopyInd(&u, &u), S_OK);
    EXPECT_EQ(V_VT(&u), VT_UNKNOWN);
    // The variant has turned from a mere reference into an owner, so it now needs the VariantClear
    // below.
    EXPECT_EQ(obj->refs(), 2u);
    VariantClear(&u);

    VARIANT plain = TextVar(u"plain");
    const BSTR before = V_BSTR(&plain);
    EXPECT_EQ(VariantCopyInd(&plain, &plain), S_OK);
    EXPECT_EQ(V_BSTR(&plain), before) << "a value that is no reference stays as it is";
    VariantClear(&plain);
    obj->Release();
}

TEST_F(VariantTest, CopyIndReleasesTheDestinationFirst) {
    CountingUnknown* obj = CountingUnknown::Create();
    VARIANT d = Holding(obj);
    LONG number = 4;
    VARIANT r = Ref(VT_I4, &number);
    ASSERT_EQ(VariantCopyInd(&d, &r), S_OK);
    EXPECT_EQ(V_I4(&d), 4);
    EXPECT_EQ(obj->refs(), 1u);
    obj->Release();
}

}  // namespace
