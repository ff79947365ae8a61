// Arguments given by value belong to the caller: no late-bound call of the
// built module writes, releases or frees one, whatever the member and
// whether the call succeeds. Only a by-reference argument is written (Get's
// element into a variable). Each row gives an object and a string by value
// where a member takes a VARIANT, and checks that both come back exactly as
// given, the object with its count. Run with Wine's heap checking: a string
// freed under the caller shows as a ":heap:" line.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "object/guids.h"
#include "plexum_arrays_h.h"
#include "platform/raii.h"
#include "server/built_module.h"
#include "support/counting_unknown.h"
#include "support/variants.h"

namespace {

using platform::com_ptr;
using server_tests::BuiltModule;
using namespace testing_support;

constexpr DISPID Value = DISPID_VALUE;
constexpr DISPID Set = 102;
constexpr DISPID Get = 112;
constexpr DISPID ReDim = 105;
constexpr DISPID FromArray = 202;

struct Row {
    const char* what;
    DISPID id;
    WORD flags;
    // The call's arguments as the caller writes them; `given` is the
    // by-value argument under test, put where the row says.
    std::function<std::vector<VARIANT>(const VARIANT& given)> arguments;
    bool put;   // the last argument is named DISPID_PROPERTYPUT
};

// The caller's own argument, the same bits.
VARIANT Copy(const VARIANT& v) { return v; }

const Row rows[] = {
    {"Get into a value", Get, DISPATCH_METHOD,
     [](const VARIANT& g) { return std::vector<VARIANT>{Copy(g), I4(0)}; }, false},
    {"Get into a value, of the string element", Get, DISPATCH_METHOD,
     [](const VARIANT& g) { return std::vector<VARIANT>{Copy(g), I4(1)}; }, false},
    {"Get into a value, outside the bounds", Get, DISPATCH_METHOD,
     [](const VARIANT& g) { return std::vector<VARIANT>{Copy(g), I4(7)}; }, false},
    {"Get into a value, without indices", Get, DISPATCH_METHOD,
     [](const VARIANT& g) { return std::vector<VARIANT>{Copy(g)}; }, false},
    {"Set of the value", Set, DISPATCH_METHOD,
     [](const VARIANT& g) { return std::vector<VARIANT>{Copy(g), I4(2)}; }, false},
    {"Set with the value as an index", Set, DISPATCH_METHOD,
     [](const VARIANT& g) { return std::vector<VARIANT>{I4(5), Copy(g)}; }, false},
    {"ReDim with the value as a bound", ReDim, DISPATCH_METHOD,
     [](const VARIANT& g) { return std::vector<VARIANT>{I4(0), Copy(g)}; }, false},
    {"Value read with the value as an index", Value, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
     [](const VARIANT& g) { return std::vector<VARIANT>{I4(0), Copy(g)}; }, false},
    {"Value write of the value", Value, DISPATCH_PROPERTYPUT,
     [](const VARIANT& g) { return std::vector<VARIANT>{I4(2), Copy(g)}; }, true},
    {"FromArray of the value", FromArray, DISPATCH_METHOD,
     [](const VARIANT& g) { return std::vector<VARIANT>{Copy(g)}; }, false},
};

// A new object of the built module, 0..3: an object, a string, a number, a
// number.
class ByValueArguments : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        ASSERT_TRUE(module.loaded());
        ASSERT_EQ(S_OK, module.getClassObject(CLSID_Plexum, IID_IClassFactory, factory.put_void()));
        element = CountingUnknown::Create();
    }
    void TearDown() override {
        factory.reset();
        EXPECT_EQ(1u, element->refs());
        element->Release();
        CoUninitialize();
    }

    com_ptr<IPlexum> Fresh() {
        com_ptr<IPlexum> plexum;
        EXPECT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IPlexum, plexum.put_void()));
        if (!plexum) return plexum;
        unique_safearray bounds(IntList({0, 3}));
        SAFEARRAY* b = bounds.get();
        EXPECT_EQ(S_OK, plexum->ReDim(&b));
        const VARIANT m = Missing();
        const VARIANT values[] = {Unk(element), Str("one"), I4(2), I4(3)};
        for (LONG k = 0; k < 4; ++k) {
            unique_variant value = Owned(values[k]);
            EXPECT_EQ(S_OK, plexum->put_Value(k, m, m, m, m, m, m, m, m, m, *value.get()));
        }
        return plexum;
    }

    // Calls the row on a new object with `given` by value, checks that the
    // caller's argument list holds it as it was, bit for bit, and lets the
    // object go (with whatever it kept).
    void CallWith(const Row& row, const VARIANT& given) {
        com_ptr<IPlexum> plexum = Fresh();
        ASSERT_TRUE(plexum);
        std::vector<VARIANT> args = row.arguments(given);
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        size_t at = reversed.size();
        for (size_t k = 0; k < reversed.size(); ++k)
            if (std::memcmp(&reversed[k], &given, sizeof given) == 0) at = k;
        ASSERT_LT(at, reversed.size());
        DISPID put = DISPID_PROPERTYPUT;
        DISPPARAMS params = {reversed.data(), row.put ? &put : nullptr,
                             static_cast<UINT>(reversed.size()), row.put ? 1u : 0u};
        unique_variant result;
        EXCEPINFO info = {};
        plexum->Invoke(row.id, IID_NULL, 0, row.flags, &params, row.put ? nullptr : result.get(),
                       &info, nullptr);
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
        EXPECT_EQ(0, std::memcmp(&reversed[at], &given, sizeof given))
            << "the caller's argument was written";
        // The integers beside it own nothing.
    }

    BuiltModule module;
    com_ptr<IClassFactory> factory;
    CountingUnknown* element = nullptr;
};

TEST_F(ByValueArguments, AnObjectKeepsItsCount) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CountingUnknown* object = CountingUnknown::Create();
        VARIANT given = Unk(object);   // the caller's reference: 2
        CallWith(row, given);
        EXPECT_EQ(2u, object->refs()) << "the caller's reference released";
        VariantClear(&given);
        EXPECT_EQ(1u, object->refs());
        object->Release();
    }
}

TEST_F(ByValueArguments, AStringStaysIntact) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        unique_variant given = Owned(Str("1"));
        CallWith(row, *given.get());
        EXPECT_EQ("1", BstrToString(V_BSTR(given.get()))) << "the caller's string freed";
    }
}

}  // namespace
