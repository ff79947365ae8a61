// Safe arrays: creation and its refusals, bounds in dimension order, elements
// laid with dimension 1 varying fastest, locks, and what destroying and
// copying (an array in a variant) do with the elements' strings and
// references.
#include <vector>

#include "conformance.h"
#include "support/counting_unknown.h"

namespace {

using namespace conformance;
using testing_support::CountingUnknown;

// Each test leans on a balance check: the number of live CountingUnknown objects is taken before
// the body and must be the same after it. A test therefore has to drop its own references before
// it returns, and a reference kept by an array, a copy or a variant fails the test even when its
// other expectations hold.
class SafeArrayTest : public testing::Test {
protected:
    // A starting count is kept rather than zero assumed, so only the objects of this one test are
    // measured.
    void SetUp() override { live_ = CountingUnknown::live(); }
    void TearDown() override { EXPECT_EQ(CountingUnknown::live(), live_) << "every object released"; }
    int live_ = 0;
};

// Three dimensions, given dimension 1 first: 2 from 1, 3 from 10, 4 from -1.
SAFEARRAY* ThreeDims(VARTYPE vt) {
    // Each pair is a count and then a lower bound. The upper bound is lower + count - 1, so the
    // ranges are 1..2, 10..12 and -1..2, and the array has 2 * 3 * 4 = 24 elements. The caller has
    // to destroy the result.
    SAFEARRAYBOUND b[3] = {{2, 1}, {3, 10}, {4, -1}};
    return SafeArrayCreate(vt, 3, b);
}

TEST_F(SafeArrayTest, BoundsAreGivenAndReportedDimensionOneFirst) {
    SAFEARRAY* sa = ThreeDims(VT_VARIANT);
    ASSERT_NE(sa, nullptr);
    EXPECT_EQ(SafeArrayGetDim(sa), 3u);
    EXPECT_EQ(SafeArrayGetElemsize(sa), sizeof(VARIANT));
    VARTYPE vt = VT_EMPTY;
    EXPECT_EQ(SafeArrayGetVartype(sa, &vt), S_OK);
    EXPECT_EQ(vt, VT_VARIANT);
    EXPECT_TRUE(sa->fFeatures & FADF_VARIANT);
    const LONG lower[] = {1, 10, -1}, upper[] = {2, 12, 2};
    for (UINT d = 1; d <= 3; ++d) {
        // 99 is none of the expected bounds, so a call that reports success without writing its
        // output still fails the comparisons.
        LONG lb = 99, ub = 99;
        EXPECT_EQ(SafeArrayGetLBound(sa, d, &lb), S_OK);
        EXPECT_EQ(SafeArrayGetUBound(sa, d, &ub), S_OK);
        EXPECT_EQ(lb, lower[d - 1]) << "dimension " << d;
        EXPECT_EQ(ub, upper[d - 1]) << "dimension " << d;
    }
    // The descriptor itself keeps the last dimension first.
    EXPECT_EQ(sa->rgsabound[0].cElements, 4u);
    // In the descriptor, dimension d of n sits at rgsabound[n - d]: entry 0 is dimension 3 and
    // entry 2 is dimension 1, the reverse of the order passed to SafeArrayCreate.
    EXPECT_EQ(sa->rgsabound[0].lLbound, -1);
    EXPECT_EQ(sa->rgsabound[2].cElements, 2u);
    EXPECT_EQ(sa->rgsabound[2].lLbound, 1);
    EXPECT_EQ(SafeArrayDestroy(sa), S_OK);
}

TEST_F(SafeArrayTest, BoundsOfADimensionOutsideTheArrayAreRefused) {
    SAFEARRAY* sa = ThreeDims(VT_VARIANT);
    // Dimensions are numbered from 1, so 0 is just below the range and 4 just above it. 0xFFFFFFFF
    // is the largest UINT, which would be -1 if it were taken as signed.
    for (UINT d : {0u, 4u, 0xFFFFFFFFu}) {
        LONG bound = 77;
        EXPECT_EQ(SafeArrayGetLBound(sa, d, &bound), DISP_E_BADINDEX) << d;
        EXPECT_EQ(SafeArrayGetUBound(sa, d, &bound), DISP_E_BADINDEX) << d;
        EXPECT_EQ(bound, 77) << "nothing written";
    }
    LONG bound;
    // A null array or a null output is an invalid argument, a different code from the bad index
    // given for a dimension out of range. SafeArrayGetDim has no error to return and answers 0 for
    // null.
    EXPECT_EQ(SafeArrayGetLBound(nullptr, 1, &bound), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetUBound(nullptr, 1, &bound), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetLBound(sa, 1, nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetDim(nullptr), 0u);
    EXPECT_EQ(SafeArrayDestroy(sa), S_OK);
}

TEST_F(SafeArrayTest, NewElementsAreEmpty) {
    SAFEARRAY* sa = ThreeDims(VT_VARIANT);
    VARIANT* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(sa, reinterpret_cast<void**>(&data)), S_OK);
    // 24 is the full element count of ThreeDims, so every element is looked at through the flat
    // data pointer.
    for (int i = 0; i < 24; ++i) EXPECT_EQ(V_VT(&data[i]), VT_EMPTY) << i;
    // The access holds a lock, and the destroy on the next line would be refused while it lasted.
    EXPECT_EQ(SafeArrayUnaccessData(sa), S_OK);
    EXPECT_EQ(SafeArrayDestroy(sa), S_OK);
}

// One read by index, with dimension 1 first. The offset counts only in rows that expect S_OK; in
// refused rows it is a filler 0 that is not compared.
struct IndexRow {
    LONG index[3];
    HRESULT hr;
    long offset;  // in elements from the start of the data
};

// Each element's value is its position in the data: the element an index
// reads shows where the index lies.
TEST_F(SafeArrayTest, ElementsLieWithDimensionOneFastest) {
    // VT_I4 elements are plain 4-byte integers, so the data can be filled through a LONG pointer
    // and nothing in it needs releasing.
    SAFEARRAY* sa = ThreeDims(VT_I4);
    LONG* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(sa, reinterpret_cast<void**>(&data)), S_OK);
    for (LONG k = 0; k < 24; ++k) data[k] = k;
    ASSERT_EQ(SafeArrayUnaccessData(sa), S_OK);
    // The offset is (i1 - 1) + 2 * (i2 - 10) + 6 * (i3 + 1): (1,10,0) gives 6 and (2,12,2) gives 1
    // + 4 + 18 = 23, the last element. Each refused row steps one outside a single dimension.
    // (3,10,-1) would compute to 2, the place of (1,11,-1), so a check of the final offset alone
    // would miss it; every dimension has to be checked by itself.
    const IndexRow rows[] = {
        {{1, 10, -1}, S_OK, 0},         {{2, 10, -1}, S_OK, 1},         {{1, 11, -1}, S_OK, 2},
        {{1, 10, 0}, S_OK, 6},          {{2, 12, 2}, S_OK, 23},         {{0, 10, -1}, DISP_E_BADINDEX, 0},
        {{3, 10, -1}, DISP_E_BADINDEX, 0}, {{1, 9, -1}, DISP_E_BADINDEX, 0}, {{1, 13, -1}, DISP_E_BADINDEX, 0},
        {{1, 10, -2}, DISP_E_BADINDEX, 0}, {{1, 10, 3}, DISP_E_BADINDEX, 0},
    };
    for (const IndexRow& row : rows) {
        // The rows are const while SafeArrayGetElement takes a pointer to non-const LONG, hence
        // the copy.
        LONG index[3] = {row.index[0], row.index[1], row.index[2]};
        // The stored values run from 0 to 23, so a remaining -1 proves that a refused read wrote
        // nothing.
        LONG value = -1;
        EXPECT_EQ(SafeArrayGetElement(sa, index, &value), row.hr) << index[0] << "," << index[1] << "," << index[2];
        EXPECT_EQ(value, row.hr == S_OK ? row.offset : -1);
    }
    LONG index[3] = {1, 10, -1};
    LONG value;
    EXPECT_EQ(SafeArrayGetElement(nullptr, index, &value), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetElement(sa, nullptr, &value), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetElement(sa, index, nullptr), E_INVALIDARG);
    // Neither the successful nor the refused reads may leave a lock behind, or the destroy below
    // would fail.
    EXPECT_EQ(sa->cLocks, 0u);
    EXPECT_EQ(SafeArrayDestroy(sa), S_OK);
}

TEST_F(SafeArrayTest, ADimensionWithoutElements) {
    // Dimension 2 starts at 5 and has no elements, so its upper bound is 5 + 0 - 1 = 4.
    SAFEARRAYBOUND b[2] = {{2, 1}, {0, 5}};
    SAFEARRAY* sa = SafeArrayCreate(VT_VARIANT, 2, b);
    ASSERT_NE(sa, nullptr);
    LONG lb, ub;
    EXPECT_EQ(SafeArrayGetLBound(sa, 2, &lb), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(sa, 2, &ub), S_OK);
    EXPECT_EQ(lb, 5);
    EXPECT_EQ(ub, 4) << "one below the lower bound";
    // Both indices equal their lower bounds, the first place a non-empty array would have. It is
    // still refused because dimension 2 holds nothing.
    LONG index[2] = {1, 5};
    VARIANT element;
    VariantInit(&element);
    EXPECT_EQ(SafeArrayGetElement(sa, index, &element), DISP_E_BADINDEX);
    VARIANT array, copy;
    VariantInit(&array);
    VariantInit(&copy);
    V_VT(&array) = VT_ARRAY | VT_VARIANT;
    // The variant only borrows the array. It is never cleared, since the test destroys sa directly
    // and clearing it as well would free the array twice.
    V_ARRAY(&array) = sa;
    EXPECT_EQ(VariantCopy(&copy, &array), S_OK);
    EXPECT_EQ(SafeArrayGetDim(V_ARRAY(&copy)), 2u);
    // The copy is an array of its own, and clearing its variant is what frees it; sa is still
    // there to be destroyed next.
    EXPECT_EQ(VariantClear(&copy), S_OK);
    EXPECT_EQ(SafeArrayDestroy(sa), S_OK);
}

TEST_F(SafeArrayTest, AnEmptyDimensionEmptiesTheArrayWhateverTheOtherCounts) {
    // The first two counts multiply to 2^40 elements, and the empty dimension comes last in the
    // order given. Creation must still succeed, so the overflow of a partial product may not be
    // taken for a refusal when the whole product is zero.
    SAFEARRAYBOUND b[3] = {{0x100000u, 0}, {0x100000u, 0}, {0, 1}};
    SAFEARRAY* sa = SafeArrayCreate(VT_VARIANT, 3, b);
    ASSERT_NE(sa, nullptr) << "no element, so nothing to hold";
    LONG index[3] = {0, 0, 1};
    VARIANT element;
    VariantInit(&element);
    EXPECT_EQ(SafeArrayGetElement(sa, index, &element), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayDestroy(sa), S_OK);
}

TEST_F(SafeArrayTest, UpToAllDimensionsTheDescriptorCanCount) {
    // Every dimension has one element, so the element count stays 1 and only the number of
    // dimensions is tested. The vector has one entry more than the first call uses because the
    // last call passes 65536.
    std::vector<SAFEARRAYBOUND> bounds(65536, SAFEARRAYBOUND{1, 0});
    SAFEARRAY* sa = SafeArrayCreate(VT_VARIANT, 65535, bounds.data());
    ASSERT_NE(sa, nullptr);
    EXPECT_EQ(SafeArrayGetDim(sa), 65535u);
    EXPECT_EQ(SafeArrayDestroy(sa), S_OK);
    // The descriptor's dimension count is 16 bits wide, and 65536 cut to 16 bits would be 0. The
    // request has to be refused, not shortened.
    EXPECT_EQ(SafeArrayCreate(VT_VARIANT, 65536, bounds.data()), nullptr);
}

// A request that must give no array; the number of bounds is also the number of dimensions passed.
// A non-null wineDiffers skips the row on any Wine, and wine64Differs skips it only in a 64-bit
// build there. Both texts are for the reader and are not printed.
struct RefusedRow {
    const char* what;
    VARTYPE vt;
    std::vector<SAFEARRAYBOUND> bounds;
    const char* wineDiffers;
    // 64-bit Wine computes the byte size in 32 bits too, where a 64-bit
    // program could have the memory: what it does instead.
    const char* wine64Differs = nullptr;
};

// Arrays that cannot be made: no array rather than one of the wrong size.
TEST_F(SafeArrayTest, CreateRefusesWhatItCannotHold) {
    // The rows cover counts with the top bit set, totals too large for 32 bits and types that
    // cannot be elements. For instance, 2^16 x 2^16 elements make 2^32, which is 0 in 32 bits. A
    // count with the top bit set is refused even beside an empty dimension, whereas the 0x100000
    // counts in the test above are accepted there.
    const RefusedRow rows[] = {
        {"no dimensions", VT_VARIANT, {}, nullptr},
        {"a count of 2^32-1 (a negative count)", VT_VARIANT, {{0xFFFFFFFFu, 0}}, nullptr,
         "wraps 2^32-1 variants of 24 bytes to 4 GB - 24, makes that array and overruns it when destroyed"},
        {"a count of 2^31", VT_VARIANT, {{0x80000000u, 0}}, "wraps the byte size and makes a tiny array"},
        {"a count of 2^31 beside an empty dimension", VT_VARIANT, {{0x80000000u, 0}, {0, 0}},
         "accepts a count with the top bit set when another dimension is empty"},
        {"a negative count beside an empty dimension", VT_VARIANT, {{0xFFFFFFFFu, 5}, {0, 0}},
         "accepts a count with the top bit set when another dimension is empty"},
        {"2^16 x 2^16 elements", VT_UI1, {{0x10000u, 0}, {0x10000u, 0}}, "wraps the element count to zero"},
        {"4 GB of variants", VT_VARIANT, {{0x10000000u, 0}}, "wraps the byte size to zero"},
        {"elements of VT_EMPTY", VT_EMPTY, {{2, 0}}, nullptr},
        {"elements of VT_NULL", VT_NULL, {{2, 0}}, nullptr},
        {"elements of type 15", 15, {{2, 0}}, nullptr},
        {"elements of VT_VOID", VT_VOID, {{2, 0}}, nullptr},
    };
    for (const RefusedRow& row : rows) {
        if (row.wineDiffers && RunningOnWine()) continue;  // Wine: row.wineDiffers
        // This skip has to come before the call: the array that would be made is overrun when
        // destroyed, which could bring down the whole test program instead of failing one row.
        if (row.wine64Differs && sizeof(void*) == 8 && RunningOnWine()) continue;
        SAFEARRAYBOUND dummy = {1, 0};
        // An empty vector may have a null data pointer. The dummy bound keeps the pointer valid,
        // so the row is refused for its zero dimensions and not for a missing argument.
        SAFEARRAYBOUND* bounds = row.bounds.empty() ? &dummy : const_cast<SAFEARRAYBOUND*>(row.bounds.data());
        SAFEARRAY* sa = SafeArrayCreate(row.vt, static_cast<UINT>(row.bounds.size()), bounds);
        EXPECT_EQ(sa, nullptr) << row.what;
        // Reached only when the expectation above has failed; it keeps the unwanted array from
        // leaking.
        if (sa) SafeArrayDestroy(sa);
    }
}

TEST_F(SafeArrayTest, ElementTypesAndTheirSizes) {
    struct {
        VARTYPE vt;
        // The expected element size in bytes. Pointer-like types and VARIANT use sizeof, since
        // their size differs between 32-bit and 64-bit builds.
        UINT size;
    } const rows[] = {{VT_I1, 1},  {VT_UI1, 1},  {VT_I2, 2},           {VT_BOOL, 2},          {VT_I4, 4},
                      {VT_R4, 4},  {VT_ERROR, 4}, {VT_R8, 8},          {VT_CY, 8},            {VT_DATE, 8},
                      {VT_I8, 8},  {VT_DECIMAL, 16}, {VT_BSTR, sizeof(BSTR)}, {VT_UNKNOWN, sizeof(IUnknown*)},
                      {VT_DISPATCH, sizeof(IDispatch*)}, {VT_VARIANT, sizeof(VARIANT)}};
    for (const auto& row : rows) {
        SAFEARRAY* sa = SafeArrayCreateVector(row.vt, 0, 2);
        ASSERT_NE(sa, nullptr) << row.vt;
        EXPECT_EQ(SafeArrayGetElemsize(sa), row.size) << row.vt;
        VARTYPE vt = VT_EMPTY;
        EXPECT_EQ(SafeArrayGetVartype(sa, &vt), S_OK);
        EXPECT_EQ(vt, row.vt);
        EXPECT_EQ(SafeArrayDestroy(sa), S_OK);
    }
}

TEST_F(SafeArrayTest, VectorHasOneDimension) {
    // SafeArrayCreateVector takes the lower bound and then the count, the opposite of the order in
    // SAFEARRAYBOUND. Five elements from -3 end at -3 + 5 - 1 = 1.
    SAFEARRAY* sa = SafeArrayCreateVector(VT_VARIANT, -3, 5);
    ASSERT_NE(sa, nullptr);
    EXPECT_EQ(SafeArrayGetDim(sa), 1u);
    LONG lb, ub;
    EXPECT_EQ(SafeArrayGetLBound(sa, 1, &lb), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(sa, 1, &ub), S_OK);
    EXPECT_EQ(lb, -3);
    EXPECT_EQ(ub, 1);
    EXPECT_EQ(SafeArrayDestroy(sa), S_OK);
}

TEST_F(SafeArrayTest, LocksAreCountedAndStopDestruction) {
    SAFEARRAY* sa = ThreeDims(VT_VARIANT);
    // The refused unlock must also leave the count at zero; the two locks that follow show it by
    // bringing cLocks to exactly 2.
    EXPECT_EQ(SafeArrayUnlock(sa), E_UNEXPECTED) << "not locked";
    EXPECT_EQ(SafeArrayLock(sa), S_OK);
    EXPECT_EQ(SafeArrayLock(sa), S_OK);
    EXPECT_EQ(sa->cLocks, 2u);
    // A refused destroy must change nothing, because the holder of the lock may still be using the
    // data.
    EXPECT_EQ(SafeArrayDestroy(sa), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayGetDim(sa), 3u) << "still intact";
    EXPECT_EQ(SafeArrayUnlock(sa), S_OK);
    EXPECT_EQ(SafeArrayDestroy(sa), DISP_E_ARRAYISLOCKED) << "one lock left";
    EXPECT_EQ(SafeArrayUnlock(sa), S_OK);
    EXPECT_EQ(SafeArrayUnlock(sa), E_UNEXPECTED);

    void* data = nullptr;
    EXPECT_EQ(SafeArrayAccessData(sa, &data), S_OK);
    // Access is a lock together with the data pointer, so it needs its own matching
    // SafeArrayUnaccessData before the array can go.
    EXPECT_EQ(data, sa->pvData);
    EXPECT_EQ(SafeArrayDestroy(sa), DISP_E_ARRAYISLOCKED) << "access locks too";
    EXPECT_EQ(SafeArrayUnaccessData(sa), S_OK);
    EXPECT_EQ(SafeArrayUnaccessData(sa), E_UNEXPECTED);

    EXPECT_EQ(SafeArrayDestroy(sa), S_OK);
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
    EXPECT_EQ(SafeArrayLock(nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayUnlock(nullptr), E_INVALIDARG);
}

TEST_F(SafeArrayTest, TheLockCountHasALimit) {
    SAFEARRAY* sa = SafeArrayCreateVector(VT_I4, 0, 1);
    // The cap of 100000 lies well above the expected limit and only makes the loop end if no lock
    // is ever refused.
    int locks = 0;
    while (locks < 100000 && SafeArrayLock(sa) == S_OK) ++locks;
    EXPECT_EQ(locks, 65535);
    EXPECT_EQ(SafeArrayLock(sa), E_UNEXPECTED);
    while (SafeArrayUnlock(sa) == S_OK) --locks;
    // The count comes back to exactly 0, which shows that the lock refused at the limit was not
    // counted.
    EXPECT_EQ(locks, 0);
    EXPECT_EQ(SafeArrayDestroy(sa), S_OK);
}

// The expected counts follow one object that starts with the test's own reference: slot 0 makes 2,
// the nested copy 3 and the array of interfaces 4. Destroying the variants drops two at once, one
// of them through the nested array, and destroying the interfaces leaves 1.
TEST_F(SafeArrayTest, DestroyReleasesEveryElement) {
    CountingUnknown* obj = CountingUnknown::Create();

    // Each element is the array's own: written into its storage.
    SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 0, 3);
    VARIANT* slots = static_cast<VARIANT*>(variants->pvData);
    V_VT(&slots[0]) = VT_UNKNOWN;
    V_UNKNOWN(&slots[0]) = obj;
    obj->AddRef();
    slots[1] = TextVar(u"0");  // freed with the array (leak checker)
    // A nested array whose element holds the object too.
    SAFEARRAY* nested = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    // VariantCopy takes a reference for the copy, so no AddRef is written here, unlike for the
    // slots filled by hand.
    ASSERT_EQ(VariantCopy(static_cast<VARIANT*>(nested->pvData), &slots[0]), S_OK);
    V_VT(&slots[2]) = VT_ARRAY | VT_VARIANT;
    // The nested array now belongs to the slot and goes with the outer array; destroying it
    // separately would free it twice.
    V_ARRAY(&slots[2]) = nested;
    EXPECT_EQ(obj->refs(), 3u);

    // Only element 1 is filled, here and in the string array below. Element 0 stays null, and
    // destruction has to pass over it.
    SAFEARRAY* unknowns = SafeArrayCreateVector(VT_UNKNOWN, 0, 2);
    obj->AddRef();
    static_cast<IUnknown**>(unknowns->pvData)[1] = obj;
    EXPECT_EQ(obj->refs(), 4u);

    SAFEARRAY* strings = SafeArrayCreateVector(VT_BSTR, 0, 2);
    static_cast<BSTR*>(strings->pvData)[1] = Text16(u"1");

    EXPECT_EQ(SafeArrayDestroy(variants), S_OK);
    EXPECT_EQ(obj->refs(), 2u);
    EXPECT_EQ(SafeArrayDestroy(unknowns), S_OK);
    EXPECT_EQ(obj->refs(), 1u);
    EXPECT_EQ(SafeArrayDestroy(strings), S_OK);
    obj->Release();
}

// A descriptor over elements the caller owns, as the store keeps its own:
// made without storage, it reads bounds and addresses from what the caller
// writes into it (last dimension first, dimension 1 fastest), refuses to go
// while locked, and when destroyed leaves the storage and every element in it
// alone, so freeing such storage costs no visit of its elements.
TEST_F(SafeArrayTest, DescriptorOverElementsTheCallerOwns) {
    SAFEARRAY* sa = nullptr;
    ASSERT_EQ(SafeArrayAllocDescriptorEx(VT_VARIANT, 2, &sa), S_OK);
    ASSERT_NE(sa, nullptr);
    EXPECT_EQ(SafeArrayGetDim(sa), 2u);
    EXPECT_EQ(SafeArrayGetElemsize(sa), sizeof(VARIANT));
    EXPECT_TRUE(sa->fFeatures & FADF_HAVEVARTYPE);
    EXPECT_FALSE(sa->fFeatures & (FADF_VARIANT | FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH))
        << "elements to release are a mark of created arrays only";
    EXPECT_EQ(sa->pvData, nullptr) << "no storage of its own";
    EXPECT_EQ(sa->cLocks, 0u);
    VARTYPE vt = VT_EMPTY;
    EXPECT_EQ(SafeArrayGetVartype(sa, &vt), S_OK);
    EXPECT_EQ(vt, VT_VARIANT);

    // Dimension 1: 2 from 5; dimension 2: 3 from -1.
    VARIANT storage[6];
    for (VARIANT& v : storage) VariantInit(&v);
    // The bounds are written straight into the descriptor, so they go in reverse: entry 0 is
    // dimension 2 and entry 1 is dimension 1.
    sa->rgsabound[0].cElements = 3;
    sa->rgsabound[0].lLbound = -1;
    sa->rgsabound[1].cElements = 2;
    sa->rgsabound[1].lLbound = 5;
    sa->pvData = storage;
    LONG bound = 0;
    EXPECT_EQ(SafeArrayGetLBound(sa, 1, &bound), S_OK);
    EXPECT_EQ(bound, 5);
    EXPECT_EQ(SafeArrayGetUBound(sa, 2, &bound), S_OK);
    // Dimension 2 has 3 elements from -1, so it ends at -1 + 3 - 1 = 1.
    EXPECT_EQ(bound, 1);
    // (6, 0) lies at 1 + 2 * 1: the element read there is the one written.
    V_VT(&storage[3]) = VT_I4;
    V_I4(&storage[3]) = 42;
    LONG at[2] = {6, 0};
    VARIANT read;
    // The destination must be a valid variant before the read, since SafeArrayGetElement releases
    // whatever value it holds.
    VariantInit(&read);
    EXPECT_EQ(SafeArrayGetElement(sa, at, &read), S_OK);
    EXPECT_EQ(V_VT(&read), VT_I4);
    EXPECT_EQ(V_I4(&read), 42);
    ASSERT_EQ(SafeArrayLock(sa), S_OK);
    EXPECT_EQ(SafeArrayDestroyDescriptor(sa), DISP_E_ARRAYISLOCKED);
    ASSERT_EQ(SafeArrayUnlock(sa), S_OK);

    CountingUnknown* object = CountingUnknown::Create();
    // The integer stored here owns nothing, so the slot can be overwritten without clearing it
    // first.
    V_VT(&storage[3]) = VT_UNKNOWN;
    V_UNKNOWN(&storage[3]) = object;
    // One reference stays with the test and one belongs to the slot, which is why 2 is expected
    // once the descriptor has gone.
    object->AddRef();
    BSTR text = Text16(u"kept");
    V_VT(&storage[0]) = VT_BSTR;
    V_BSTR(&storage[0]) = text;
    EXPECT_EQ(SafeArrayDestroyDescriptor(sa), S_OK);
    EXPECT_EQ(object->refs(), 2u) << "the element was not released";
    EXPECT_EQ(V_BSTR(&storage[0]), text);
    EXPECT_EQ(Contents(text), u"kept") << "the string was not freed";
    // Releasing the elements is left to the owner of the storage: this frees the string and drops
    // the slot's reference, taking the object from 2 to 1.
    for (VARIANT& v : storage) VariantClear(&v);
    EXPECT_EQ(object->refs(), 1u);
    object->Release();
}

TEST_F(SafeArrayTest, GetCopiesVariants) {
    SAFEARRAYBOUND b[2] = {{2, 0}, {3, 1}};
    SAFEARRAY* sa = SafeArrayCreate(VT_VARIANT, 2, b);
    LONG index[2] = {1, 3};
    VARIANT* stored = static_cast<VARIANT*>(sa->pvData) + 5;  // (1,3): 1 + 2 * 2
    *stored = TextVar(u"1,3");

    VARIANT out;
    VariantInit(&out);
    ASSERT_EQ(SafeArrayGetElement(sa, index, &out), S_OK);
    ASSERT_EQ(V_VT(&out), VT_BSTR);
    EXPECT_NE(V_BSTR(&out), V_BSTR(stored)) << "a copy of its own";
    EXPECT_EQ(Contents(V_BSTR(&out)), u"1,3");
    // This frees the string copy and leaves the variant empty for the refused reads below.
    VariantClear(&out);

    // Dimension 1 runs from 0 to 1, so index 2 is one too far. Its computed offset of 2 would
    // still lie inside the data, at element (0,2).
    LONG outside[2] = {2, 1};
    EXPECT_EQ(SafeArrayGetElement(sa, outside, &out), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetElement(nullptr, index, &out), E_INVALIDARG);
    EXPECT_EQ(sa->cLocks, 0u) << "element access leaves no lock behind";
    EXPECT_EQ(SafeArrayDestroy(sa), S_OK);
}

TEST_F(SafeArrayTest, GetElementReleasesTheVariantsOldValue) {
    SKIP_ON_WINE("overwrites the destination without releasing its old value");
    CountingUnknown* obj = CountingUnknown::Create();
    // The single element is a new, empty variant, so reading it must turn the destination into
    // VT_EMPTY.
    SAFEARRAY* sa = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    VARIANT out;
    VariantInit(&out);
    V_VT(&out) = VT_UNKNOWN;
    // There is no AddRef, so the reference from Create passes to the variant and the test must not
    // release the object itself.
    V_UNKNOWN(&out) = obj;  // the variant holds the only reference
    LONG i = 0;
    ASSERT_EQ(SafeArrayGetElement(sa, &i, &out), S_OK);
    EXPECT_EQ(V_VT(&out), VT_EMPTY);
    // The object should be gone by now, so the check uses the live count; calling refs() on it
    // would touch freed memory.
    EXPECT_EQ(CountingUnknown::live(), live_) << "the only reference was the variant's";
    EXPECT_EQ(SafeArrayDestroy(sa), S_OK);
}

TEST_F(SafeArrayTest, GetOfStringsAndInterfaces) {
    CountingUnknown* obj = CountingUnknown::Create();
    SAFEARRAY* strings = SafeArrayCreateVector(VT_BSTR, 0, 1);
    LONG i = 0;
    BSTR text = Text16(u"abc");
    *static_cast<BSTR*>(strings->pvData) = text;   // the array's
    BSTR got = nullptr;
    ASSERT_EQ(SafeArrayGetElement(strings, &i, &got), S_OK);
    // The caller gets a string of its own and frees it, while the original is freed with the
    // array.
    EXPECT_NE(got, text);
    EXPECT_EQ(Contents(got), u"abc");
    SysFreeString(got);
    EXPECT_EQ(SafeArrayDestroy(strings), S_OK);

    SAFEARRAY* unknowns = SafeArrayCreateVector(VT_UNKNOWN, 0, 1);
    obj->AddRef();
    *static_cast<IUnknown**>(unknowns->pvData) = obj;   // the array's reference
    EXPECT_EQ(obj->refs(), 2u);
    IUnknown* back = nullptr;
    ASSERT_EQ(SafeArrayGetElement(unknowns, &i, &back), S_OK);
    EXPECT_EQ(back, obj);
    // The three references are the test's, the array's and the one the read added for the caller,
    // which has to be released through back.
    EXPECT_EQ(obj->refs(), 3u);
    back->Release();
    EXPECT_EQ(SafeArrayDestroy(unknowns), S_OK);
    EXPECT_EQ(obj->refs(), 1u) << "destroying releases the array's reference";
    obj->Release();
}

// An array in a variant is copied whole: every element copied as
// VariantCopy copies it, the copy unlocked, the bounds the same.
TEST_F(SafeArrayTest, CopyIsDeep) {
    CountingUnknown* obj = CountingUnknown::Create();
    SAFEARRAY* sa = ThreeDims(VT_VARIANT);
    VARIANT* data = static_cast<VARIANT*>(sa->pvData);
    // Each term is index minus lower bound, times the stride 1, 2 or 6. This gives 1 + 2 + 6 = 9
    // here and 0 + 4 + 18 = 22 for b below.
    const int a = 1 + 2 * 1 + 6 * 1;  // (2, 11, 0)
    data[a] = TextVar(u"2,11,0");
    const int b = 0 + 2 * 2 + 6 * 3;  // (1, 12, 2)
    V_VT(&data[b]) = VT_UNKNOWN;
    V_UNKNOWN(&data[b]) = obj;
    obj->AddRef();
    // The source is locked on purpose: a lock must not prevent copying, and the copy must not
    // inherit the count.
    ASSERT_EQ(SafeArrayLock(sa), S_OK);

    VARIANT array, copied;
    VariantInit(&array);
    VariantInit(&copied);
    V_VT(&array) = VT_ARRAY | VT_VARIANT;
    // The variant refers to sa without taking it over. It is not cleared, because sa is unlocked
    // and destroyed directly at the end.
    V_ARRAY(&array) = sa;
    ASSERT_EQ(VariantCopy(&copied, &array), S_OK);
    SAFEARRAY* copy = V_ARRAY(&copied);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, sa);
    EXPECT_EQ(copy->cLocks, 0u) << "the copy starts unlocked";
    // The test, the source element and the copied element each hold one reference.
    EXPECT_EQ(obj->refs(), 3u);
    for (UINT d = 1; d <= 3; ++d) {
        LONG l1, l2, u1, u2;
        SafeArrayGetLBound(sa, d, &l1);
        SafeArrayGetLBound(copy, d, &l2);
        SafeArrayGetUBound(sa, d, &u1);
        SafeArrayGetUBound(copy, d, &u2);
        EXPECT_EQ(l1, l2);
        EXPECT_EQ(u1, u2);
    }
    const VARIANT* element = static_cast<const VARIANT*>(copy->pvData) + a;
    ASSERT_EQ(V_VT(element), VT_BSTR);
    // Different pointers with equal text show that the string was duplicated; a shared pointer
    // would be freed twice, once with each array.
    EXPECT_NE(V_BSTR(element), V_BSTR(&data[a]));
    EXPECT_EQ(Contents(V_BSTR(element)), u"2,11,0");

    // Clearing the variant destroys the copied array and releases its element, while the source
    // keeps its own reference and its lock.
    EXPECT_EQ(VariantClear(&copied), S_OK);
    EXPECT_EQ(obj->refs(), 2u);
    EXPECT_EQ(SafeArrayUnlock(sa), S_OK);
    EXPECT_EQ(SafeArrayDestroy(sa), S_OK);
    EXPECT_EQ(obj->refs(), 1u);
    obj->Release();
}

}  // namespace
