// The built module gives back what its classes loaded when it is unloaded:
// the class's type information (read once, kept while the module is loaded)
// and the type library it keeps go at process detach, however many objects
// came and went before.
#include <gtest/gtest.h>

#include "platform/raii.h"
#include "server/built_module.h"
#include "object/guids.h"
#include "support/late_bound.h"
#include "support/variants.h"

namespace {

using platform::com_ptr;
using namespace testing_support;

ULONG RefCount(IUnknown* p) {
    p->AddRef();
    return p->Release();
}

class Apartment {
public:
    Apartment() { CoInitialize(nullptr); }
    ~Apartment() { CoUninitialize(); }
};

TEST(ModuleDetach, TheTypeInformationGoesWithTheModule) {
    Apartment apartment;
    com_ptr<ITypeLib> library;
    ULONG whileLoaded = 0;
    {
        server_tests::BuiltModule module;
        ASSERT_TRUE(module.loaded());
        for (int object = 0; object < 3; ++object) {
            com_ptr<IClassFactory> factory;
            ASSERT_EQ(S_OK, module.getClassObject(CLSID_Plexum, IID_IClassFactory,
                                                  factory.put_void()));
            com_ptr<IPlexum> p;
            ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IPlexum, p.put_void()));
            // A late-bound call of each kind: a vararg method and a read.
            EXPECT_EQ(S_OK, LateCall(p.get(), 105, DISPATCH_METHOD, {I4(1), I4(1)}).hr);
            const LateAnswer count = LateCall(p.get(), 101, DISPATCH_PROPERTYGET, {I4(1)});
            EXPECT_EQ(S_OK, count.hr);
            EXPECT_EQ(1, V_I4(count.result.get()));
            if (!library) {
                com_ptr<ITypeInfo> info;
                ASSERT_EQ(S_OK, p->GetTypeInfo(0, 0, info.put()));
                UINT index = 0;
                ASSERT_EQ(S_OK, info->GetContainingTypeLib(library.put(), &index));
            }
        }
        EXPECT_EQ(S_OK, module.canUnloadNow());
        whileLoaded = RefCount(library.get());
    }
    ASSERT_EQ(nullptr, GetModuleHandleA(server_tests::BuiltModuleName())) << "still loaded";
    EXPECT_EQ(1u, RefCount(library.get())) << "only this test's reference is left";
    // The module held two, with no object alive: the library it keeps, and
    // the class's type information, which counts in its library.
    EXPECT_EQ(3u, whileLoaded);
}

}  // namespace
