// For Each through the built module: an enumerator handed out by Invoke keeps
// the module loaded (DllCanUnloadNow answers S_FALSE) and its array object
// alive after the client let the object go, until its own last release.
#include <gtest/gtest.h>

#include "object/guids.h"
#include "platform/raii.h"
#include "server/built_module.h"
#include "support/late_bound.h"

namespace {

using platform::com_ptr;
using platform::unique_variant;
using server_tests::BuiltModule;

// Each test builds a small array object through the module's own class factory, without any
// registration, and takes its enumerator by a late-bound call. It then drops references one at a
// time and asks canUnloadNow after the steps that matter. That answer covers the whole module, so
// SetUp and TearDown both require that nothing is alive, and one test's leftover cannot pass for
// another's.
class EnumeratorModule : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        ASSERT_TRUE(module.loaded());
        ASSERT_EQ(S_OK, module.canUnloadNow()) << "every test starts with nothing alive";
    }
    void TearDown() override {
        EXPECT_EQ(S_OK, module.canUnloadNow()) << "a test left something alive";
        CoUninitialize();
    }

    // A Plexum of two elements, 10 and 20, made through the module's factory,
    // which is released before the object is handed out.
    com_ptr<IPlexum> NewTwoElements() {
        com_ptr<IClassFactory> factory;
        EXPECT_EQ(S_OK, module.getClassObject(CLSID_Plexum, IID_IClassFactory, factory.put_void()));
        com_ptr<IPlexum> p;
        // A helper that returns a value cannot use the ASSERT macros, so it returns an empty
        // pointer and the tests assert on that.
        if (!factory) return p;
        EXPECT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IPlexum, p.put_void()));
        if (!p) return p;
        // The two variants hold 1 and 2, the lower and upper bound of a single dimension.
        SAFEARRAY* bounds = SafeArrayCreateVector(VT_VARIANT, 0, 2);
        for (LONG k = 0; k < 2; ++k) {
            VARIANT b;
            VariantInit(&b);
            V_VT(&b) = VT_I4;
            V_I4(&b) = k + 1;
            SafeArrayPutElement(bounds, &k, &b);
        }
        EXPECT_EQ(S_OK, p->ReDim(&bounds));
        SafeArrayDestroy(bounds);
        VARIANT m;   // an omitted index
        VariantInit(&m);
        V_VT(&m) = VT_ERROR;
        V_ERROR(&m) = DISP_E_PARAMNOTFOUND;
        // put_Value takes ten indices and then the value; the nine after the first are marked as
        // omitted.
        for (LONG i = 1; i <= 2; ++i) {
            VARIANT v;
            VariantInit(&v);
            V_VT(&v) = VT_I4;
            V_I4(&v) = 10 * i;
            EXPECT_EQ(S_OK, p->put_Value(i, m, m, m, m, m, m, m, m, m, v));
        }
        return p;
    }

    com_ptr<IEnumVARIANT> EnumeratorOf(IDispatch* d) {
        // Both flags are passed together because a caller may reach the enumerator as a method or
        // as a property.
        const testing_support::LateAnswer a =
            testing_support::LateCall(d, DISPID_NEWENUM, DISPATCH_METHOD | DISPATCH_PROPERTYGET);
        EXPECT_EQ(S_OK, a.hr);
        com_ptr<IEnumVARIANT> e;
        // QueryInterface takes a reference for e, so the enumerator outlives the call's result,
        // which releases its own on return.
        if (V_VT(a.result.get()) == VT_UNKNOWN) {
            EXPECT_EQ(S_OK, V_UNKNOWN(a.result.get())->QueryInterface(IID_IEnumVARIANT, e.put_void()));
        }
        return e;
    }

    // As a member, the module is freed only after TearDown, so its code is still loaded during the
    // last check and CoUninitialize.
    BuiltModule module;
};

// Returns -1 when no number was delivered; hr tells the end of the walk from a failure. The
// fetched count may be null because only one item is asked for.
LONG NextNumber(IEnumVARIANT* e, HRESULT* hr) {
    unique_variant v;
    *hr = e->Next(1, v.get(), nullptr);
    return V_VT(v.get()) == VT_I4 ? V_I4(v.get()) : -1;
}

TEST_F(EnumeratorModule, KeepsTheModuleAndTheObject) {
    com_ptr<IPlexum> p = NewTwoElements();
    ASSERT_TRUE(p);
    com_ptr<IEnumVARIANT> e = EnumeratorOf(p.get());
    ASSERT_TRUE(e);
    p.reset();
    EXPECT_EQ(S_FALSE, module.canUnloadNow()) << "the enumerator lives";

    HRESULT hr = E_FAIL;
    EXPECT_EQ(10, NextNumber(e.get(), &hr));
    EXPECT_EQ(S_OK, hr);
    // The clone is taken after 10 was read and keeps that position, so its first item is 20 and
    // its second call finds the end.
    com_ptr<IEnumVARIANT> clone;
    ASSERT_EQ(S_OK, e->Clone(clone.put()));
    e.reset();
    EXPECT_EQ(S_FALSE, module.canUnloadNow()) << "the clone lives";
    EXPECT_EQ(20, NextNumber(clone.get(), &hr));
    NextNumber(clone.get(), &hr);
    EXPECT_EQ(S_FALSE, hr);
    clone.reset();
    EXPECT_EQ(S_OK, module.canUnloadNow()) << "the last enumerator took the object with it";
}

TEST_F(EnumeratorModule, ObjectReleasedBeforeTheWalkStarts) {
    com_ptr<IPlexum> p = NewTwoElements();
    ASSERT_TRUE(p);
    com_ptr<IDispatch> d;
    ASSERT_EQ(S_OK, p->QueryInterface(IID_IDispatch, d.put_void()));
    // From here d holds the object alone, and once d is reset only the enumerator does.
    p.reset();
    com_ptr<IEnumVARIANT> e = EnumeratorOf(d.get());
    d.reset();
    ASSERT_TRUE(e);
    EXPECT_EQ(S_FALSE, module.canUnloadNow());
    VARIANT got[3];
    ULONG fetched = 0;
    // Asking for three of two elements delivers both and answers S_FALSE, so the count has to be
    // read from fetched. The items are plain integers and need no clearing.
    EXPECT_EQ(S_FALSE, e->Next(3, got, &fetched));
    ASSERT_EQ(2u, fetched);
    EXPECT_EQ(10, V_I4(&got[0]));
    EXPECT_EQ(20, V_I4(&got[1]));
    e.reset();
    EXPECT_EQ(S_OK, module.canUnloadNow());
}

}  // namespace
