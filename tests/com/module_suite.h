// Suites of tests against the built module, loaded once per suite, for
// tests that must see whether any object of it is alive. That is read from
// the module itself: DllCanUnloadNow answers S_FALSE while any object of it
// lives. Each test starts with none and must end with none, and with no
// client hook left.
#pragma once

#include <gtest/gtest.h>

#include "object/guids.h"
#include "platform/raii.h"
#include "server/built_module.h"
#include "support/client_hooks.h"

namespace server_tests {

class ModuleSuite : public ::testing::Test {
public:
    static bool ObjectsAlive() { return module_->canUnloadNow() != S_OK; }

    // A new object from the module's own class object, as the runtime makes
    // one; null when it cannot.
    static platform::com_ptr<IPlexum> NewPlexum() {
        platform::com_ptr<IClassFactory> factory;
        platform::com_ptr<IPlexum> p;
        if (FAILED(module_->getClassObject(CLSID_Plexum, IID_IClassFactory, factory.put_void()))) return p;
        factory->CreateInstance(nullptr, IID_IPlexum, p.put_void());
        return p;
    }

protected:
    static void SetUpTestSuite() {
        CoInitialize(nullptr);
        module_ = new BuiltModule;
    }
    static void TearDownTestSuite() {
        delete module_;
        module_ = nullptr;
        CoUninitialize();
    }
    void SetUp() override {
        ASSERT_TRUE(module_->loaded());
        ASSERT_FALSE(ObjectsAlive());
    }
    void TearDown() override {
        EXPECT_FALSE(ObjectsAlive()) << "an object of the module is left";
        EXPECT_EQ(0, client_hooks::Alive()) << "a hook is left";
    }

private:
    static inline BuiltModule* module_ = nullptr;
};

inline bool ObjectsAlive() { return ModuleSuite::ObjectsAlive(); }
inline platform::com_ptr<IPlexum> NewPlexum() { return ModuleSuite::NewPlexum(); }

}  // namespace server_tests
