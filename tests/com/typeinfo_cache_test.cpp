// The type information cache of the Plexum record: loaded once per class by
// the first object that needs it, held while that object lives, loaded again
// by the next object after it goes. The library it comes from stays loaded
// with the module.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "server_environment.h"

namespace {

using namespace com_testing;

bool Holds(IPlexum* p) { return Plexum::FromIPlexum(p)->HoldsTypeInfo(); }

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
    // Every test starts with no live object, so the cache is empty.
    void SetUp() override {
        ASSERT_EQ(nullptr, PlexumObjectInfo.typeInfo);
        ASSERT_EQ(0, PlexumObjectInfo.typeInfoUsers);
    }
    void TearDown() override {
        EXPECT_EQ(nullptr, PlexumObjectInfo.typeInfo);
        EXPECT_EQ(0, PlexumObjectInfo.typeInfoUsers);
    }
};

TEST_F(TypeInfoCacheTest, NothingIsLoadedUntilNeeded) {
    com_ptr<IPlexum> a = NewPlexum();
    ASSERT_TRUE(a);
    LONG count = 0;
    a->get_Count(1, &count);
    EXPECT_EQ(nullptr, PlexumObjectInfo.typeInfo);
    EXPECT_FALSE(Holds(a.get()));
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
    EXPECT_EQ(nullptr, PlexumObjectInfo.typeInfo) << "refused calls load nothing";
}

TEST_F(TypeInfoCacheTest, InterfaceFormWhateverTheLocale) {
    com_ptr<IPlexum> a = NewPlexum();
    ASSERT_TRUE(a);
    com_ptr<ITypeInfo> first, second;
    ASSERT_EQ(S_OK, a->GetTypeInfo(0, 0, first.put()));
    ASSERT_EQ(S_OK, a->GetTypeInfo(0, 0x407, second.put()));
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(first.get(), PlexumObjectInfo.typeInfo);
    TYPEATTR* ta = nullptr;
    ASSERT_EQ(S_OK, first->GetTypeAttr(&ta));
    EXPECT_EQ(TKIND_INTERFACE, ta->typekind);
    EXPECT_TRUE(IsEqualGUID(IID_IPlexum, ta->guid));
    first->ReleaseTypeAttr(ta);
    EXPECT_EQ(1, PlexumObjectInfo.typeInfoUsers);
    EXPECT_TRUE(Holds(a.get()));
}

// The holder is the object whose call filled the cache; the second object
// uses it uncounted and becomes the holder once it has to load it again.
TEST_F(TypeInfoCacheTest, HolderRules) {
    com_ptr<IPlexum> a = NewPlexum();
    com_ptr<IPlexum> b = NewPlexum();
    ASSERT_TRUE(a && b);

    LPOLESTR name = const_cast<LPOLESTR>(L"Count");
    DISPID id = 0;
    ASSERT_EQ(S_OK, a->GetIDsOfNames(IID_NULL, &name, 1, 0, &id));
    EXPECT_EQ(101, id);
    EXPECT_TRUE(Holds(a.get()));
    ITypeInfo* cached = PlexumObjectInfo.typeInfo;
    ASSERT_NE(nullptr, cached);

    com_ptr<ITypeInfo> seenByB;
    ASSERT_EQ(S_OK, b->GetTypeInfo(0, 0, seenByB.put()));
    EXPECT_EQ(cached, seenByB.get());
    EXPECT_FALSE(Holds(b.get()));
    EXPECT_EQ(1, PlexumObjectInfo.typeInfoUsers);
    seenByB.reset();

    // The holder goes: the cache is released although b still lives.
    a.reset();
    EXPECT_EQ(nullptr, PlexumObjectInfo.typeInfo);
    EXPECT_EQ(0, PlexumObjectInfo.typeInfoUsers);

    // b's next dispatched call loads it again.
    VARIANT result;
    VariantInit(&result);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    EXPECT_EQ(S_OK, b->Invoke(113, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr,
                              nullptr));
    EXPECT_EQ(VT_BOOL, V_VT(&result));
    EXPECT_EQ(1, V_BOOL(&result));
    EXPECT_TRUE(Holds(b.get()));
    EXPECT_EQ(1, PlexumObjectInfo.typeInfoUsers);
    EXPECT_NE(nullptr, PlexumObjectInfo.typeInfo);
}

// A reference handed out stays good after the cache has let go of it.
TEST_F(TypeInfoCacheTest, HandedOutReferenceOutlivesTheHolder) {
    com_ptr<IPlexum> a = NewPlexum();
    ASSERT_TRUE(a);
    com_ptr<ITypeInfo> info;
    ASSERT_EQ(S_OK, a->GetTypeInfo(0, 0, info.put()));
    a.reset();
    EXPECT_EQ(nullptr, PlexumObjectInfo.typeInfo);
    TYPEATTR* ta = nullptr;
    ASSERT_EQ(S_OK, info->GetTypeAttr(&ta));
    EXPECT_EQ(17, ta->cFuncs);
    info->ReleaseTypeAttr(ta);
}

// The cache goes with its holder, the library stays: loading the type
// information again finds the library the module keeps, never one that is
// being freed.
TEST_F(TypeInfoCacheTest, TheLibraryStaysWithTheModule) {
    com_ptr<ITypeLib> first;
    {
        com_ptr<IPlexum> a = NewPlexum();
        ASSERT_TRUE(a);
        com_ptr<ITypeInfo> info;
        ASSERT_EQ(S_OK, a->GetTypeInfo(0, 0, info.put()));
        UINT index = 0;
        ASSERT_EQ(S_OK, info->GetContainingTypeLib(first.put(), &index));
    }
    EXPECT_EQ(nullptr, PlexumObjectInfo.typeInfo) << "the holder is gone";
    {
        ServerLockHolder lock;
        EXPECT_EQ(first.get(), ServerKeptTypeLibrary());
    }
    // One reference of the module's own besides this test's.
    first->AddRef();
    EXPECT_EQ(2u, first->Release());

    com_ptr<IPlexum> b = NewPlexum();
    ASSERT_TRUE(b);
    com_ptr<ITypeInfo> again;
    ASSERT_EQ(S_OK, b->GetTypeInfo(0, 0, again.put()));
    com_ptr<ITypeLib> second;
    UINT index = 0;
    ASSERT_EQ(S_OK, again->GetContainingTypeLib(second.put(), &index));
    EXPECT_EQ(first.get(), second.get()) << "the kept library, loaded again";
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
    EXPECT_EQ(nullptr, PlexumObjectInfo.typeInfo);
    EXPECT_FALSE(Holds(a.get()));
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
    EXPECT_EQ(nullptr, PlexumObjectInfo.typeInfo);
    EXPECT_EQ(0, PlexumObjectInfo.typeInfoUsers);
    EXPECT_FALSE(Holds(a.get()));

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
    EXPECT_TRUE(Holds(a.get()));
}

// Objects of several apartments load the cache at once: it is filled once and
// counts exactly one holder.
TEST_F(TypeInfoCacheTest, ManyThreadsLoadOnce) {
    constexpr int threads = 8;
    std::vector<std::thread> workers;
    std::vector<ITypeInfo*> seen(threads, nullptr);
    std::vector<IPlexum*> objects(threads, nullptr);
    for (int i = 0; i < threads; ++i) objects[i] = NewPlexum().detach();
    for (int i = 0; i < threads; ++i) {
        workers.emplace_back([&, i] {
            CoInitialize(nullptr);
            objects[i]->GetTypeInfo(0, 0, &seen[i]);
            CoUninitialize();
        });
    }
    for (auto& w : workers) w.join();
    int holders = 0;
    for (int i = 0; i < threads; ++i) {
        ASSERT_NE(nullptr, seen[i]);
        EXPECT_EQ(PlexumObjectInfo.typeInfo, seen[i]);
        seen[i]->Release();
        holders += Holds(objects[i]) ? 1 : 0;
    }
    EXPECT_EQ(1, holders);
    EXPECT_EQ(1, PlexumObjectInfo.typeInfoUsers);
    for (IPlexum* p : objects) p->Release();
}

}  // namespace
