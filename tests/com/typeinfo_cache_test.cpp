// The type information of the object's interfaces: loaded once, by the
// first call of any object that needs it, kept with its library while
// objects come and go, released at module detach (ReleaseTypeInfo, which
// each test runs first, as if the module had been loaded again).
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "server_environment.h"
#include "support/late_bound.h"

namespace {

using namespace com_testing;
using testing_support::LateAnswer;
using testing_support::LateCall;

// What is loaded for IPlexum, or null.
const InterfaceTypeInfo* Loaded() { return CachedTypeInfo(Interface::Plexum); }

// The type information loaded for IPlexum, or null.
ITypeInfo* Cached() { return Loaded() ? Loaded()->typeInfo : nullptr; }

// The library unregistered, whatever the script tests have registered in the
// prefix meanwhile: this process sees an empty key as HKEY_CLASSES_ROOT, so
// every load comes from the module's own file.
class UnregisteredLibrary : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\PlexumTestEmptyClasses",
                                                 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                                                 nullptr, &empty_, nullptr));
        ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_CLASSES_ROOT, empty_));
        BSTR path = nullptr;
        ASSERT_NE(S_OK, QueryPathOfRegTypeLib(LIBID_PlexumObject, 1, 0, 0, &path));
    }
    void TearDown() override {
        RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
        RegCloseKey(empty_);
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\PlexumTestEmptyClasses");
    }

private:
    HKEY empty_ = nullptr;
};

::testing::Environment* const unregisteredLibrary =
    ::testing::AddGlobalTestEnvironment(new UnregisteredLibrary);

class TypeInfoCacheTest : public ::testing::Test {
protected:
    // Every test starts as after a module detach: no live object, nothing
    // loaded.
    void SetUp() override {
        ReleaseTypeInfo();
        ASSERT_EQ(nullptr, Loaded());
    }
};

TEST_F(TypeInfoCacheTest, NothingIsLoadedUntilNeeded) {
    com_ptr<IPlexum> a = NewPlexum();
    ASSERT_TRUE(a);
    LONG count = 0;
    a->get_Count(1, &count);
    EXPECT_EQ(nullptr, Loaded());
}

TEST_F(TypeInfoCacheTest, CountAndIndex) {
    com_ptr<IPlexum> a = NewPlexum();
    ASSERT_TRUE(a);
    UINT count = 7;
    EXPECT_EQ(S_OK, a->GetTypeInfoCount(&count));
    EXPECT_EQ(1u, count);
    EXPECT_EQ(E_INVALIDARG, a->GetTypeInfoCount(nullptr));

    ITypeInfo* untouched = reinterpret_cast<ITypeInfo*>(0x1234);
    EXPECT_EQ(DISP_E_BADINDEX, a->GetTypeInfo(1, 0, &untouched));
    EXPECT_EQ(reinterpret_cast<ITypeInfo*>(0x1234), untouched);
    EXPECT_EQ(DISP_E_BADINDEX, a->GetTypeInfo(1, 0, nullptr));
    EXPECT_EQ(E_POINTER, a->GetTypeInfo(0, 0, nullptr));
    EXPECT_EQ(nullptr, Loaded()) << "refused calls load nothing";
}

TEST_F(TypeInfoCacheTest, InterfaceFormWhateverTheLocale) {
    com_ptr<IPlexum> a = NewPlexum();
    ASSERT_TRUE(a);
    com_ptr<ITypeInfo> first, second;
    ASSERT_EQ(S_OK, a->GetTypeInfo(0, 0, first.put()));
    ASSERT_EQ(S_OK, a->GetTypeInfo(0, 0x407, second.put()));
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(first.get(), Cached());
    TYPEATTR* ta = nullptr;
    ASSERT_EQ(S_OK, first->GetTypeAttr(&ta));
    EXPECT_EQ(TKIND_INTERFACE, ta->typekind);
    EXPECT_TRUE(IsEqualGUID(IID_IPlexum, ta->guid));
    first->ReleaseTypeAttr(ta);
}

// One load serves every object of the class: the type information stays
// when the object whose call loaded it goes (it no longer follows that
// object), and goes only with the module.
TEST_F(TypeInfoCacheTest, OneLoadServesEveryObjectUntilDetach) {
    com_ptr<IPlexum> a = NewPlexum();
    com_ptr<IPlexum> b = NewPlexum();
    ASSERT_TRUE(a && b);

    LPOLESTR name = const_cast<LPOLESTR>(L"Count");
    DISPID id = 0;
    ASSERT_EQ(S_OK, a->GetIDsOfNames(IID_NULL, &name, 1, 0, &id));
    EXPECT_EQ(101, id);
    const InterfaceTypeInfo* const loaded = Loaded();
    ASSERT_NE(nullptr, loaded);
    ITypeInfo* const cached = Cached();
    ASSERT_NE(nullptr, cached);

    com_ptr<ITypeInfo> seenByB;
    ASSERT_EQ(S_OK, b->GetTypeInfo(0, 0, seenByB.put()));
    EXPECT_EQ(cached, seenByB.get());
    seenByB.reset();

    // The object that loaded it goes: b's calls use the same load.
    a.reset();
    EXPECT_EQ(loaded, Loaded());
    const LateAnswer autoReDim = LateCall(b.get(), 113, DISPATCH_PROPERTYGET);
    EXPECT_EQ(S_OK, autoReDim.hr);
    EXPECT_EQ(VT_BOOL, V_VT(autoReDim.result.get()));
    EXPECT_EQ(1, V_BOOL(autoReDim.result.get()));
    EXPECT_EQ(loaded, Loaded());
    EXPECT_EQ(cached, Cached());

    // No object left: still loaded, until the module's detach releases it.
    b.reset();
    EXPECT_EQ(loaded, Loaded());
    ReleaseTypeInfo();
    EXPECT_EQ(nullptr, Loaded());

    // The next object's call loads it again.
    com_ptr<IPlexum> c = NewPlexum();
    ASSERT_TRUE(c);
    EXPECT_EQ(S_OK, LateCall(c.get(), 113, DISPATCH_PROPERTYGET).hr);
    EXPECT_NE(nullptr, Cached());
}

// A reference handed out stays good after the class has let go of it.
TEST_F(TypeInfoCacheTest, HandedOutReferenceOutlivesTheRelease) {
    com_ptr<IPlexum> a = NewPlexum();
    ASSERT_TRUE(a);
    com_ptr<ITypeInfo> info;
    ASSERT_EQ(S_OK, a->GetTypeInfo(0, 0, info.put()));
    a.reset();
    ReleaseTypeInfo();
    EXPECT_EQ(nullptr, Loaded());
    TYPEATTR* ta = nullptr;
    ASSERT_EQ(S_OK, info->GetTypeAttr(&ta));
    EXPECT_EQ(17, ta->cFuncs);
    info->ReleaseTypeAttr(ta);
}

// The library stays with the type information that came from it, one
// reference of the cache's own, until the detach gives back both: loading
// the type information again never meets a library that is being freed.
TEST_F(TypeInfoCacheTest, TheLibraryStaysWithTheTypeInformation) {
    com_ptr<ITypeLib> first;
    {
        com_ptr<IPlexum> a = NewPlexum();
        ASSERT_TRUE(a);
        com_ptr<ITypeInfo> info;
        ASSERT_EQ(S_OK, a->GetTypeInfo(0, 0, info.put()));
        UINT index = 0;
        ASSERT_EQ(S_OK, info->GetContainingTypeLib(first.put(), &index));
    }
    // This test's, the cache's, and the type information's, which counts in
    // its library.
    first->AddRef();
    EXPECT_EQ(3u, first->Release());
    ReleaseTypeInfo();
    EXPECT_EQ(nullptr, Loaded()) << "released as at detach";
    first->AddRef();
    EXPECT_EQ(1u, first->Release()) << "the library went with the type information";

    com_ptr<IPlexum> b = NewPlexum();
    ASSERT_TRUE(b);
    com_ptr<ITypeInfo> again;
    ASSERT_EQ(S_OK, b->GetTypeInfo(0, 0, again.put()));
    EXPECT_NE(nullptr, Loaded());
}

// One cache serves both interfaces, each loaded by the first call that needs
// it: IPlexumArrays2's type information (library 1.1) by the arrays face's
// GetTypeInfo, asked for as IPlexumArrays or IPlexumArrays2, or by a
// call of one of its members, which goes to the interface whose member table
// has the identifier; IPlexum's calls never load the second library.
TEST_F(TypeInfoCacheTest, OneCacheForBothInterfaces) {
    com_ptr<IPlexum> a = NewPlexum();
    ASSERT_TRUE(a);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    EXPECT_EQ(S_OK, a->Invoke(103, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr));
    EXPECT_NE(nullptr, Loaded());
    EXPECT_EQ(nullptr, CachedTypeInfo(Interface::Arrays2));

    com_ptr<IPlexumArrays> arrays;
    ASSERT_EQ(S_OK, a->QueryInterface(IID_IPlexumArrays, arrays.put_void()));
    com_ptr<ITypeInfo> info;
    ASSERT_EQ(S_OK, arrays->GetTypeInfo(0, 0, info.put()));
    const InterfaceTypeInfo* second = CachedTypeInfo(Interface::Arrays2);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(second->typeInfo, info.get());
    TYPEATTR* ta = nullptr;
    ASSERT_EQ(S_OK, info->GetTypeAttr(&ta));
    EXPECT_TRUE(IsEqualGUID(IID_IPlexumArrays2, ta->guid));
    EXPECT_EQ(TKIND_INTERFACE, ta->typekind);
    info->ReleaseTypeAttr(ta);
    com_ptr<IPlexumArrays2> arrays2;
    ASSERT_EQ(S_OK, a->QueryInterface(IID_IPlexumArrays2, arrays2.put_void()));
    EXPECT_EQ(static_cast<void*>(arrays.get()), static_cast<void*>(arrays2.get())) << "one face";
    com_ptr<ITypeInfo> again;
    ASSERT_EQ(S_OK, arrays2->GetTypeInfo(0, 0, again.put()));
    EXPECT_EQ(info.get(), again.get());
    // Disjoint tables: each identifier routes to one interface; the
    // derived interface's table holds its base's members too.
    for (DISPID id : {201, 202, 203, 204, 205, 206, 207, 208, 209, 210}) {
        EXPECT_TRUE(second->members.Has(id)) << id;
        EXPECT_FALSE(Loaded()->members.Has(id)) << id;
    }
    EXPECT_TRUE(Loaded()->members.Has(112));
    EXPECT_FALSE(second->members.Has(112));

    ReleaseTypeInfo();
    EXPECT_EQ(nullptr, Loaded());
    EXPECT_EQ(nullptr, CachedTypeInfo(Interface::Arrays2));
    // A call of the second interface through the object's IDispatch loads
    // it again (and IPlexum's, whose table is asked first).
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(DISP_E_EXCEPTION, a->Invoke(201, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result,
                                          nullptr, nullptr))
        << "no store: the member's own answer";
    EXPECT_NE(nullptr, Loaded());
    EXPECT_NE(nullptr, CachedTypeInfo(Interface::Arrays2));
}

TEST_F(TypeInfoCacheTest, WrongIidLoadsNothing) {
    com_ptr<IPlexum> a = NewPlexum();
    ASSERT_TRUE(a);
    LPOLESTR name = const_cast<LPOLESTR>(L"Count");
    DISPID id = 12345;
    EXPECT_EQ(E_INVALIDARG, a->GetIDsOfNames(IID_IPlexum, &name, 1, 0, &id));
    EXPECT_EQ(12345, id);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(E_INVALIDARG, a->Invoke(113, IID_IDispatch, 0, DISPATCH_PROPERTYGET, &none, &result,
                                      nullptr, nullptr));
    EXPECT_EQ(VT_EMPTY, V_VT(&result));
    EXPECT_EQ(nullptr, Loaded());
}

// With the library not registered the module's own file serves it; a module
// without the resource makes the loading fail, caching nothing, and the next
// call succeeds once the cause is gone.
TEST_F(TypeInfoCacheTest, FailedLoadingCachesNothing) {
    com_ptr<IPlexum> a = NewPlexum();
    ASSERT_TRUE(a);
    const HINSTANCE own = ServerModule;
    ServerModule = GetModuleHandleW(L"kernel32.dll");
    ASSERT_NE(nullptr, ServerModule);
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(0x1234);
    const HRESULT failed = a->GetTypeInfo(0, 0, &info);
    ServerModule = own;
    EXPECT_TRUE(FAILED(failed));
    EXPECT_EQ(nullptr, info);
    EXPECT_EQ(nullptr, Loaded());

    LPOLESTR name = const_cast<LPOLESTR>(L"Value");
    DISPID id = 12345;
    EXPECT_EQ(failed, [&] {
        ServerModule = GetModuleHandleW(L"kernel32.dll");
        const HRESULT hr = a->GetIDsOfNames(IID_NULL, &name, 1, 0, &id);
        ServerModule = own;
        return hr;
    }());

    ASSERT_EQ(S_OK, a->GetTypeInfo(0, 0, &info));
    EXPECT_NE(nullptr, info);
    info->Release();
    EXPECT_NE(nullptr, Loaded());
}

// The class's record and member table come from the server's heap: with
// none left, the first late-bound call answers E_OUTOFMEMORY and loads
// nothing; the next call with memory loads them.
TEST_F(TypeInfoCacheTest, NoMemoryForTheMemberTable) {
    com_ptr<IPlexum> a = NewPlexum();
    ASSERT_TRUE(a);
    {
        ExhaustedServerHeap exhausted;
        ASSERT_TRUE(exhausted);
        EXPECT_EQ(E_OUTOFMEMORY, LateCall(a.get(), 103, DISPATCH_METHOD).hr);
        ITypeInfo* info = reinterpret_cast<ITypeInfo*>(0x1234);
        EXPECT_EQ(E_OUTOFMEMORY, a->GetTypeInfo(0, 0, &info));
        EXPECT_EQ(nullptr, info);
    }
    EXPECT_EQ(nullptr, Loaded());
    EXPECT_EQ(S_OK, LateCall(a.get(), 103, DISPATCH_METHOD).hr);
    EXPECT_NE(nullptr, Loaded());
}

// Objects of several apartments load the type information at once: it is
// loaded once, and every object sees that one.
TEST_F(TypeInfoCacheTest, ManyThreadsLoadOnce) {
    constexpr int threads = 8;
    std::vector<std::thread> workers;
    std::vector<ITypeInfo*> seen(threads, nullptr);
    std::vector<IPlexum*> objects(threads, nullptr);
    std::vector<const InterfaceTypeInfo*> loads(threads, nullptr);
    for (int i = 0; i < threads; ++i) objects[i] = NewPlexum().detach();
    for (int i = 0; i < threads; ++i) {
        workers.emplace_back([&, i] {
            CoInitialize(nullptr);
            objects[i]->GetTypeInfo(0, 0, &seen[i]);
            loads[i] = Loaded();
            CoUninitialize();
        });
    }
    for (auto& w : workers) w.join();
    for (int i = 0; i < threads; ++i) {
        ASSERT_NE(nullptr, seen[i]);
        EXPECT_EQ(Cached(), seen[i]);
        EXPECT_EQ(Loaded(), loads[i]) << "a second load replaced the first";
        seen[i]->Release();
    }
    for (IPlexum* p : objects) p->Release();
}

}  // namespace
