// The class factory and the unloading rule of the built module, driven the way
// the component runtime drives them: through the module's own exports.
#include <gtest/gtest.h>

#include "object/guids.h"
#include "platform/raii.h"
#include "server/built_module.h"
#include "support/counting_unknown.h"

namespace {

using server_tests::BuiltModule;
using testing_support::CountingUnknown;

// {0D4A37E1-6C55-4F0B-9A4E-5B7C1E2F3A90}: no class of this server.
const CLSID OtherClass = {0x0d4a37e1, 0x6c55, 0x4f0b, {0x9a, 0x4e, 0x5b, 0x7c, 0x1e, 0x2f, 0x3a, 0x90}};

// A recognizable value that is not null, put into out-pointers before a call. It tells "left
// alone" from "set to null" and is only compared, not dereferenced.
void* const Untouched = reinterpret_cast<void*>(0x5a5a5a5a);

// Brackets each test with the same question, whether the module can unload. A test that forgets a
// Release or leaves a lock fails in its own TearDown, and SetUp stops a test that would start from
// a count other than zero, so the S_FALSE and S_OK checks in between can be put down to the test's
// own steps.
class Factory : public ::testing::Test {
protected:
    void SetUp() override {
        // SUCCEEDED also accepts S_FALSE, the answer when COM is already initialized on this
        // thread. That answer too has to be balanced by the CoUninitialize in TearDown.
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        ASSERT_TRUE(module.loaded());
        ASSERT_EQ(module.canUnloadNow(), S_OK) << "every test starts with nothing alive";
    }
    void TearDown() override {
        EXPECT_EQ(module.canUnloadNow(), S_OK) << "a test left something alive";
        CoUninitialize();
    }

    // Hands the caller a reference it must release. A failure is recorded but does not end the
    // test, so callers check for null before they use the pointer.
    IClassFactory* NewFactory() {
        void* factory = nullptr;
        EXPECT_EQ(module.getClassObject(CLSID_Plexum, IID_IClassFactory, &factory), S_OK);
        return static_cast<IClassFactory*>(factory);
    }

    BuiltModule module;
};

TEST_F(Factory, FreshModuleCanUnload) { EXPECT_EQ(module.canUnloadNow(), S_OK); }

// Asks for the factory under four interfaces. Besides the result code, each round checks that the
// usage count rises with a factory and is back afterwards, whether the request was granted or
// refused.
TEST_F(Factory, ClassObjectByInterface) {
    struct Case {
        const IID* iid;
        const char* name;
        HRESULT expected;
    };
    const Case cases[] = {
        {&IID_IClassFactory, "IClassFactory", S_OK},
        {&IID_IUnknown, "IUnknown", S_OK},
        {&IID_IDispatch, "IDispatch", E_NOINTERFACE},
        {&IID_IPlexum, "IPlexum", E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        // Set anew for each case, so that a null found after a refusal was written by the call and
        // is not left from the round before.
        void* factory = Untouched;
        EXPECT_EQ(module.getClassObject(CLSID_Plexum, *c.iid, &factory), c.expected) << c.name;
        if (c.expected == S_OK) {
            ASSERT_NE(factory, nullptr) << c.name;
            EXPECT_EQ(module.canUnloadNow(), S_FALSE) << c.name << ": the factory counts";
            // Release returns the new count; zero shows that no extra reference was left over from
            // making the factory.
            EXPECT_EQ(static_cast<IUnknown*>(factory)->Release(), 0u) << c.name << ": the caller's is the only reference";
        } else {
            EXPECT_EQ(factory, nullptr) << c.name;
        }
        EXPECT_EQ(module.canUnloadNow(), S_OK) << c.name << ": usage count back where it was";
    }
}

TEST_F(Factory, RefusedBeforeAnyFactoryIsMade) {
    EXPECT_EQ(module.getClassObject(CLSID_Plexum, IID_IClassFactory, nullptr), E_INVALIDARG);

    // The list includes identifiers that the server does know, but as an interface and as a
    // library: only a class identifier may open the way to a factory.
    const CLSID* refused[] = {&OtherClass, &IID_IPlexum, &LIBID_PlexumObject, &GUID_NULL};
    for (const CLSID* clsid : refused) {
        void* factory = Untouched;
        EXPECT_EQ(module.getClassObject(*clsid, IID_IClassFactory, &factory), CLASS_E_CLASSNOTAVAILABLE);
        // A refused class leaves the pointer alone, while a refused interface, as in the test
        // above, sets it to null. The two refusals differ here and callers can tell them apart.
        EXPECT_EQ(factory, Untouched) << "*ppv is left as it was";
    }
}

TEST_F(Factory, EveryCallMakesItsOwnFactory) {
    IClassFactory* first = NewFactory();
    IClassFactory* second = NewFactory();
    ASSERT_TRUE(first && second);
    // The addresses can be compared only because both factories are alive; memory of a released
    // one could be used again for the next.
    EXPECT_NE(first, second);

    EXPECT_EQ(first->AddRef(), 2u);
    EXPECT_EQ(first->Release(), 1u);
    EXPECT_EQ(first->Release(), 0u);
    EXPECT_EQ(module.canUnloadNow(), S_FALSE) << "the second factory still lives";
    EXPECT_EQ(second->Release(), 0u);
}

TEST_F(Factory, QueryInterfaceOfTheFactory) {
    IClassFactory* factory = NewFactory();
    ASSERT_NE(factory, nullptr);
    void* face = Untouched;
    EXPECT_EQ(factory->QueryInterface(IID_IUnknown, &face), S_OK);
    EXPECT_EQ(face, static_cast<void*>(factory)) << "one object behind both faces";
    // The count falls from 2 to 1: QueryInterface added a reference to the same object that the
    // factory pointer holds.
    EXPECT_EQ(static_cast<IUnknown*>(face)->Release(), 1u);

    face = Untouched;
    EXPECT_EQ(factory->QueryInterface(IID_IDispatch, &face), E_NOINTERFACE);
    EXPECT_EQ(face, nullptr);
    EXPECT_EQ(factory->Release(), 0u) << "a refused QueryInterface adds no reference";
}

// Locks belong to the module, not to the factory they were made through: each factory here is
// released while locks remain, and a later one takes them back. The count goes from 2 to 1 to 0,
// and the module may unload only at 0.
TEST_F(Factory, LockServerCountsLocksAndUnlocks) {
    IClassFactory* factory = NewFactory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(module.canUnloadNow(), S_FALSE) << "two locks";

    factory = NewFactory();
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(module.canUnloadNow(), S_FALSE) << "one lock left";

    factory = NewFactory();
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(module.canUnloadNow(), S_OK);
}

// LockServer(FALSE) is accepted without a lock before it and takes the count to -1. Unloading is
// allowed at exactly zero, so the module stays until LockServer(TRUE) brings the count back from
// -1 to 0.
TEST_F(Factory, UnlockWithoutLockIsTheCallersToBalance) {
    IClassFactory* factory = NewFactory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(module.canUnloadNow(), S_FALSE) << "a count below zero keeps the module";

    factory = NewFactory();
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(module.canUnloadNow(), S_OK);
}

TEST_F(Factory, ObjectKeepsTheModuleLoaded) {
    IClassFactory* factory = NewFactory();
    ASSERT_NE(factory, nullptr);
    IPlexum* plexum = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPlexum, reinterpret_cast<void**>(&plexum)), S_OK);
    ASSERT_NE(plexum, nullptr);
    // The factory goes first, so that the S_FALSE below can come only from the object.
    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(module.canUnloadNow(), S_FALSE) << "the object lives";

    // A working object: the caller's reference is its only one.
    SAFEARRAY* bounds = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    ASSERT_NE(bounds, nullptr);
    VARIANT* pair = nullptr;
    ASSERT_EQ(SafeArrayAccessData(bounds, reinterpret_cast<void**>(&pair)), S_OK);
    // Two numbers, 1 and 3, are passed to ReDim as an array of VARIANTs. The expected count for
    // dimension 1 is 3.
    V_VT(&pair[0]) = VT_I4;
    V_I4(&pair[0]) = 1;
    V_VT(&pair[1]) = VT_I4;
    V_I4(&pair[1]) = 3;
    // Ends the access begun above. SafeArrayDestroy refuses an array that is still locked, so the
    // pair must not be left out.
    SafeArrayUnaccessData(bounds);
    EXPECT_EQ(plexum->ReDim(&bounds), S_OK);
    // Destroyed before the count is read, so the answer must come from what the object keeps
    // itself.
    SafeArrayDestroy(bounds);
    LONG count = 0;
    EXPECT_EQ(plexum->get_Count(1, &count), S_OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(plexum->Release(), 0u);
}

TEST_F(Factory, CreateInstanceWithoutOuter) {
    IClassFactory* factory = NewFactory();
    ASSERT_NE(factory, nullptr);
    struct Case {
        const IID* iid;
        const char* name;
        HRESULT expected;
    };
    // The first three are faces of the object. IClassFactory is one of the factory only, and
    // asking for it shows that the request goes to the new object.
    const Case cases[] = {
        {&IID_IUnknown, "IUnknown", S_OK},
        {&IID_IDispatch, "IDispatch", S_OK},
        {&IID_IPlexum, "IPlexum", S_OK},
        {&IID_IClassFactory, "IClassFactory", E_NOINTERFACE},
        {&IID_IPersist, "IPersist", E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        void* object = Untouched;
        EXPECT_EQ(factory->CreateInstance(nullptr, *c.iid, &object), c.expected) << c.name;
        if (c.expected == S_OK) {
            ASSERT_NE(object, nullptr);
            // Zero here means that creation and the inner QueryInterface together left one
            // reference, the caller's.
            EXPECT_EQ(static_cast<IUnknown*>(object)->Release(), 0u) << c.name;
        } else {
            EXPECT_EQ(object, nullptr) << c.name;
        }
    }
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPlexum, nullptr), E_INVALIDARG);
    EXPECT_EQ(factory->Release(), 0u);
    // TearDown: no object survives a refused interface.
}

// An object made for an outer one is handed out only as IUnknown, because that is the inner
// object's own, non-delegating unknown. Any other interface would pass its reference counting on
// to the outer object, and the creator would have no hold on the inner one.
TEST_F(Factory, AggregationOnlyThroughIUnknown) {
    IClassFactory* factory = NewFactory();
    ASSERT_NE(factory, nullptr);
    CountingUnknown* outer = CountingUnknown::Create();

    IUnknown* inner = nullptr;
    ASSERT_EQ(factory->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
    ASSERT_NE(inner, nullptr);
    EXPECT_NE(static_cast<void*>(inner), static_cast<void*>(outer));
    EXPECT_EQ(outer->refs(), 1u) << "the outer object gets no reference";
    EXPECT_EQ(inner->AddRef(), 2u) << "the non-delegating unknown starts with a count of 1";
    EXPECT_EQ(inner->Release(), 1u);

    void* refused = Untouched;
    EXPECT_EQ(factory->CreateInstance(outer, IID_IPlexum, &refused), E_INVALIDARG);
    EXPECT_EQ(refused, Untouched) << "*ppv is left as it was";
    refused = Untouched;
    EXPECT_EQ(factory->CreateInstance(outer, IID_IDispatch, &refused), E_INVALIDARG);
    EXPECT_EQ(refused, Untouched);
    // Refused requests also leave the outer object's count alone.
    EXPECT_EQ(outer->refs(), 1u);

    // Once the factory is gone, the inner object is the only thing that can hold the module, which
    // gives the next two checks on the usage count their meaning.
    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(module.canUnloadNow(), S_FALSE) << "the aggregated object lives";
    EXPECT_EQ(inner->Release(), 0u);
    EXPECT_EQ(module.canUnloadNow(), S_OK) << "the refused aggregates did not survive";
    // Released last: the inner object refers to the outer one without holding a reference, so the
    // outer one has to outlive it.
    EXPECT_EQ(outer->Release(), 0u);
    EXPECT_EQ(CountingUnknown::live(), 0);
}

}  // namespace
