// The late-bound door moves whole arrays without a second copy, against the
// built module: the most task-allocator bytes a late-bound ToArray, Slice or
// FromArray holds at once are the early-bound call's. The platform's type
// information copies the value a call answers: ToArray and Slice through
// it would hold the array twice. (It copies a by-value argument too, but
// FromArray's reaches it by reference when it is left to it.) Read with a
// malloc spy.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "module_suite.h"
#include "plexum_arrays_h.h"
#include "support/counting_malloc_spy.h"
#include "support/variants.h"

namespace {

using platform::com_ptr;
using server_tests::NewPlexum;
using namespace testing_support;

constexpr DISPID DispidToArray = 201;
constexpr DISPID DispidFromArray = 202;
constexpr DISPID DispidSlice = 208;
constexpr ULONG Side = 200;

CountingMallocSpy spy;

class DoorCopies : public server_tests::ModuleSuite {
protected:
    static void SetUpTestSuite() {
        ModuleSuite::SetUpTestSuite();
        registered = SUCCEEDED(CoRegisterMallocSpy(&spy));
    }
    static void TearDownTestSuite() {
        if (registered) CoRevokeMallocSpy();
        ModuleSuite::TearDownTestSuite();
    }

    // The peak bytes `work` holds above what was live before it.
    static long long PeakOf(const std::function<void()>& work) {
        const long long before = spy.live;
        spy.peak = spy.live;
        work();
        return spy.peak - before;
    }

    static inline bool registered = false;
};

// A Side x Side VT_VARIANT array of Doubles.
SAFEARRAY* Numbers() {
    SAFEARRAYBOUND bounds[2] = {{Side, 1}, {Side, 1}};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    if (!array) return nullptr;
    VARIANT* items = static_cast<VARIANT*>(array->pvData);
    for (ULONG k = 0; k < Side * Side; ++k) items[k] = R8(k + 0.5);
    return array;
}

HRESULT Invoke(IDispatch* d, DISPID id, WORD flags, std::vector<VARIANT> lastFirst, VARIANT* result) {
    DISPPARAMS params = {lastFirst.empty() ? nullptr : lastFirst.data(), nullptr,
                         static_cast<UINT>(lastFirst.size()), 0};
    return d->Invoke(id, IID_NULL, 0, flags, &params, result, nullptr, nullptr);
}

TEST_F(DoorCopies, LateBoundCallsHoldTheArrayOnce) {
    ASSERT_TRUE(registered) << "the runtime refused the malloc spy";
    unique_safearray source(Numbers());
    ASSERT_TRUE(source);
    com_ptr<IPlexum> p = NewPlexum();
    com_ptr<IPlexumArrays2> arrays;
    ASSERT_EQ(S_OK, p->QueryInterface(IID_IPlexumArrays2, arrays.put_void()));
    VARIANT given;
    V_VT(&given) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(&given) = source.get();
    ASSERT_EQ(S_OK, arrays->FromArray(given));

    struct Pair {
        const char* what;
        std::function<HRESULT()> early, late;
    };
    auto answered = [](const std::function<HRESULT(VARIANT*)>& call) {
        return [call] {
            unique_variant result;
            const HRESULT hr = call(result.get());
            return SUCCEEDED(hr) && V_VT(result.get()) != (VT_ARRAY | VT_VARIANT) ? E_FAIL : hr;
        };
    };
    const Pair pairs[] = {
        {"ToArray", answered([&](VARIANT* r) { return arrays->get_ToArray(r); }),
         answered([&](VARIANT* r) {
             return Invoke(arrays.get(), DispidToArray, DISPATCH_PROPERTYGET, {}, r);
         })},
        {"Slice of every row", answered([&](VARIANT* r) { return arrays->Slice(1, 1, Side, r); }),
         answered([&](VARIANT* r) {
             return Invoke(arrays.get(), DispidSlice, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                           {I4(Side), I4(1), I4(1)}, r);
         })},
        {"FromArray by value", [&] { return arrays->FromArray(given); },
         [&] { return Invoke(arrays.get(), DispidFromArray, DISPATCH_METHOD, {given}, nullptr); }},
    };
    const long long bytes = static_cast<long long>(Side) * Side * sizeof(VARIANT);
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.what);
        HRESULT early = E_FAIL, late = E_FAIL;
        const long long earlyPeak = PeakOf([&] { early = pair.early(); });
        const long long latePeak = PeakOf([&] { late = pair.late(); });
        ASSERT_EQ(S_OK, early);
        ASSERT_EQ(S_OK, late);
        // The early-bound call holds one array: the spy sees it.
        EXPECT_GE(earlyPeak, bytes);
        EXPECT_LT(latePeak, earlyPeak + bytes / 4) << "a second copy of the array";
    }
}

}  // namespace
