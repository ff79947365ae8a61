// Self-registration of the built module in the registry of a Wine prefix of
// the build tree (a 32-bit program sees the 32-bit view, a 64-bit one the
// 64-bit view). The tests share that
// registry with the script tests; ctest serialises them, and this program
// leaves the registration as it found it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <olectl.h>

#include "object/guids.h"
#include "server/built_module.h"
#include "server/registry_dump.h"

namespace {

using namespace server_tests;

const std::string ClassText = "{D5A2D211-C5B4-4F59-B3D9-1CA9B4A48C1C}";
const std::string LibraryText = "{B6ECBE73-08C9-4910-9F9F-0BB07C3B9375}";
const std::string InterfaceText = "{2C4ED794-5108-452D-9102-DF0B6F37DE26}";
const std::string ClassKey = "CLSID\\" + ClassText;
const std::string ProgId = "Plexum.Plexum";
const std::string VersionedProgId = "Plexum.Plexum.1";
const std::string LibraryKey = "TypeLib\\" + LibraryText;
const std::string InterfaceKey = "Interface\\" + InterfaceText;

std::string ServerDump() {
    return Dump({ClassKey, ProgId, VersionedProgId, LibraryKey, InterfaceKey});
}

class Registration : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        module_ = new BuiltModule();
        wasRegistered_ = KeyExists(ClassKey + "\\InprocServer32");
    }
    static void TearDownTestSuite() {
        if (module_->loaded()) {
            module_->unregisterServer();
            if (wasRegistered_) module_->registerServer();
        }
        delete module_;
    }
    void SetUp() override {
        ASSERT_TRUE(module_->loaded());
        ASSERT_EQ(module_->unregisterServer(), S_OK);
        RemoveTree(ClassKey);
        RemoveTree(ProgId);
        RemoveTree(VersionedProgId);
        clean = ServerDump();
    }
    void TearDown() override {
        module_->unregisterServer();
        RemoveTree(ClassKey);
        RemoveTree(ProgId);
        RemoveTree(VersionedProgId);
    }

    static BuiltModule& module() { return *module_; }
    void ExpectText(const std::string& key, const char* name, const std::string& text) {
        const RegistryValue value = ReadValue(key, name);
        ASSERT_TRUE(value.present) << key << " " << (name ? name : "(default)");
        EXPECT_EQ(value.type, static_cast<DWORD>(REG_SZ)) << key;
        EXPECT_EQ(value.text, text) << key << " " << (name ? name : "(default)");
        EXPECT_EQ(value.size, text.size() + 1) << key << ": the stored size counts the zero";
        // As stored: UTF-16 with its zero, the bytes the ANSI functions wrote.
        const WideValue stored = ReadValueW(Wide(key), name ? Wide(name).c_str() : nullptr);
        EXPECT_EQ(stored.text, Wide(text)) << key;
        EXPECT_EQ(stored.size, (text.size() + 1) * sizeof(wchar_t)) << key;
    }
    void ExpectAllEntries() {
        ExpectText(ClassKey, nullptr, "Plexum Object");
        ExpectText(ClassKey + "\\InprocServer32", nullptr, module().FileName());
        ExpectText(ClassKey + "\\InprocServer32", "ThreadingModel", "Apartment");
        ExpectText(ProgId, nullptr, "Plexum Object");
        ExpectText(ProgId + "\\CLSID", nullptr, ClassText);
        ExpectText(ProgId + "\\CurVer", nullptr, VersionedProgId);
        ExpectText(VersionedProgId, nullptr, "Plexum Object");
        ExpectText(VersionedProgId + "\\CLSID", nullptr, ClassText);
        EXPECT_TRUE(KeyExists(ClassKey + "\\Control"));
        EXPECT_EQ(ValueCount(ClassKey + "\\Control"), 0u) << "the Control key is empty";
        EXPECT_TRUE(Subkeys(ClassKey + "\\Control").empty());
        ExpectText(ClassKey + "\\VersionIndependentProgID", nullptr, ProgId);
        ExpectText(ClassKey + "\\ProgID", nullptr, VersionedProgId);
        ExpectText(ClassKey + "\\TypeLib", nullptr, LibraryText);
    }

    std::string clean;

private:
    static BuiltModule* module_;
    static bool wasRegistered_;
};

BuiltModule* Registration::module_ = nullptr;
bool Registration::wasRegistered_ = false;

TEST_F(Registration, StartsFromNothing) {
    for (const std::string& key : {ClassKey, ProgId, VersionedProgId, LibraryKey})
        EXPECT_NE(clean.find("[" + key + "] missing"), std::string::npos) << clean;
}

TEST_F(Registration, WritesTheTwelveEntries) {
    ASSERT_EQ(module().registerServer(), S_OK);
    ExpectAllEntries();
    const std::vector<std::string> classSubkeys = {"Control", "InprocServer32", "ProgID", "TypeLib",
                                                   "VersionIndependentProgID"};
    EXPECT_EQ(Subkeys(ClassKey), classSubkeys) << "nothing but the entries of an automation object";
    EXPECT_EQ(ValueCount(ClassKey + "\\InprocServer32"), 2u);
    EXPECT_EQ(Subkeys(ProgId), (std::vector<std::string>{"CLSID", "CurVer"}));
    EXPECT_EQ(Subkeys(VersionedProgId), (std::vector<std::string>{"CLSID"}));
}

TEST_F(Registration, RegistersTheTypeLibraryWithoutHelpDirectory) {
    ASSERT_EQ(module().registerServer(), S_OK);
    ASSERT_TRUE(KeyExists(LibraryKey + "\\1.0"));
    ExpectText(LibraryKey + "\\1.0", nullptr, "Quor Plexum Object");

    BSTR path = nullptr;
    ASSERT_EQ(QueryPathOfRegTypeLib(LIBID_PlexumObject, 1, 0, 0x409, &path), S_OK);
    const std::wstring registered(path, SysStringLen(path));
    SysFreeString(path);
    const std::string narrow = BuiltModuleName();
    const std::wstring name(narrow.begin(), narrow.end());
    ASSERT_GE(registered.size(), name.size());
    EXPECT_EQ(registered.substr(registered.size() - name.size()), name) << "the module's own resource";

    // Given no help directory, the platform may record the library's own
    // directory; the Windows help directory would mean one was passed.
    const RegistryValue help = ReadValue(LibraryKey + "\\1.0\\HELPDIR");
    std::string moduleDirectory = module().FileName();
    moduleDirectory.resize(moduleDirectory.rfind('\\'));
    EXPECT_TRUE(!help.present || help.text.empty() || help.text == moduleDirectory) << help.text;
    EXPECT_EQ(help.text.find("HELP"), std::string::npos) << help.text;
}

TEST_F(Registration, UnregisterRestoresTheRegistry) {
    ASSERT_EQ(module().registerServer(), S_OK);
    ASSERT_NE(ServerDump(), clean);
    EXPECT_EQ(module().unregisterServer(), S_OK);
    EXPECT_EQ(ServerDump(), clean);
    EXPECT_EQ(module().unregisterServer(), S_OK) << "again, with nothing registered";
    EXPECT_EQ(ServerDump(), clean);
}

TEST_F(Registration, UnregisterOfANeverRegisteredModuleTouchesNothing) {
    // Somebody else's ProgID of the same name stays: our class key is not
    // there, so nothing of this name is ours.
    ASSERT_TRUE(MakeKey(ProgId, "Another Object"));
    ASSERT_TRUE(MakeKey(ProgId + "\\CLSID", "{00000000-0000-0000-0000-000000000001}"));
    const std::string before = ServerDump();
    EXPECT_EQ(module().unregisterServer(), S_OK);
    EXPECT_EQ(ServerDump(), before);
}

TEST_F(Registration, RegisteringTwiceLeavesTheSameEntries) {
    ASSERT_EQ(module().registerServer(), S_OK);
    const std::string once = ServerDump();
    // The class key is written anew: what else was in it goes.
    ASSERT_TRUE(MakeKey(ClassKey + "\\Stray\\Deeper", "left over"));
    ASSERT_EQ(module().registerServer(), S_OK);
    EXPECT_EQ(ServerDump(), once);
    ExpectAllEntries();
}

// A class also registered for a 16-bit in-process server ("InprocServer"
// below the class key) shares its class key with that server: unregistration
// removes only "InprocServer32" and keeps the rest of the key and both
// ProgIDs; registration replaces only "InprocServer32" before it writes.
TEST_F(Registration, SixteenBitServerKeepsTheClassKey) {
    ASSERT_EQ(module().registerServer(), S_OK);
    ASSERT_TRUE(MakeKey(ClassKey + "\\InprocServer", "plexum16.dll"));
    ASSERT_TRUE(MakeKey(ClassKey + "\\InprocServer32\\Stray", "left over"));
    ASSERT_TRUE(MakeKey(ClassKey + "\\Other", "the 16-bit server's"));

    EXPECT_EQ(module().unregisterServer(), S_OK);
    EXPECT_FALSE(KeyExists(ClassKey + "\\InprocServer32"));
    EXPECT_EQ(Subkeys(ClassKey), (std::vector<std::string>{"Control", "InprocServer", "Other", "ProgID",
                                                           "TypeLib", "VersionIndependentProgID"}));
    ExpectText(ClassKey, nullptr, "Plexum Object");
    ExpectText(ProgId + "\\CLSID", nullptr, ClassText);
    ExpectText(VersionedProgId + "\\CLSID", nullptr, ClassText);
    EXPECT_FALSE(KeyExists(LibraryKey + "\\1.0")) << "the type library goes all the same";

    // Registration replaces only our server entry: what was left in it goes,
    // the 16-bit server's keys stay.
    ASSERT_TRUE(MakeKey(ClassKey + "\\InprocServer32\\Stray", "left over"));
    ASSERT_EQ(module().registerServer(), S_OK);
    ExpectText(ClassKey + "\\InprocServer", nullptr, "plexum16.dll");
    ExpectText(ClassKey + "\\Other", nullptr, "the 16-bit server's");
    EXPECT_FALSE(KeyExists(ClassKey + "\\InprocServer32\\Stray"));
    EXPECT_EQ(ValueCount(ClassKey + "\\InprocServer32"), 2u);
    ExpectAllEntries();

    // Without the 16-bit server the class key is ours whole again.
    RemoveTree(ClassKey + "\\InprocServer");
    EXPECT_EQ(module().unregisterServer(), S_OK);
    EXPECT_FALSE(KeyExists(ClassKey));
    EXPECT_FALSE(KeyExists(ProgId));
    EXPECT_FALSE(KeyExists(VersionedProgId));
}

TEST_F(Registration, MissingIndependentProgIdKeepsTheVersionedOne) {
    ASSERT_EQ(module().registerServer(), S_OK);
    RemoveTree(ProgId);
    EXPECT_EQ(module().unregisterServer(), S_OK);
    EXPECT_FALSE(KeyExists(ClassKey));
    EXPECT_TRUE(KeyExists(VersionedProgId + "\\CLSID"));
}

// The module of the other bitness, registered side by side, keeps its class
// key in the other registry view but shares the ProgIDs with this one: they
// stay while it is registered, so that its hosts still find the class.
TEST_F(Registration, OtherBitnessStillRegisteredKeepsTheProgIds) {
    const REGSAM otherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    const std::string otherServer = "Software\\Classes\\" + ClassKey + "\\InprocServer32";
    ASSERT_EQ(module().registerServer(), S_OK);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, otherServer.c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS | otherView, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // Writing the other view left this one's entry as it was.
    ExpectText(ClassKey + "\\InprocServer32", nullptr, module().FileName());

    EXPECT_EQ(module().unregisterServer(), S_OK);
    EXPECT_FALSE(KeyExists(ClassKey + "\\InprocServer32")) << "this view's class goes";
    EXPECT_TRUE(KeyExists(ProgId + "\\CLSID"));
    EXPECT_TRUE(KeyExists(VersionedProgId + "\\CLSID"));

    HKEY classes = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID", 0, KEY_ALL_ACCESS | otherView,
                            &classes),
              ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeA(classes, ClassText.c_str()), ERROR_SUCCESS);
    RegCloseKey(classes);
    // With the other module gone, unregistration removes the ProgIDs again.
    ASSERT_EQ(module().registerServer(), S_OK);
    EXPECT_EQ(module().unregisterServer(), S_OK);
    EXPECT_FALSE(KeyExists(ProgId));
    EXPECT_FALSE(KeyExists(VersionedProgId));
}

TEST_F(Registration, ClassKeyWithDeepSubkeysIsRemovedWhole) {
    ASSERT_EQ(module().registerServer(), S_OK);
    std::string deep = ClassKey;
    for (int level = 0; level < 12; ++level) {
        deep += "\\level" + std::to_string(level);
        for (int sibling = 0; sibling < 3; ++sibling)
            ASSERT_TRUE(MakeKey(deep + "\\sibling" + std::to_string(sibling), "x"));
    }
    EXPECT_EQ(module().unregisterServer(), S_OK);
    EXPECT_FALSE(KeyExists(ClassKey));
    EXPECT_FALSE(KeyExists(ProgId));
    EXPECT_FALSE(KeyExists(VersionedProgId));
}

// A registration that cannot write an entry answers SELFREG_E_CLASS and
// takes back what it wrote: no class is left pointing anywhere, keys that
// were there keep their contents, and the type library is not registered.
// The key that cannot be written is a volatile ProgID key, which refuses
// lasting subkeys (Wine does not enforce a read-only security descriptor on
// a key for the prefix's user, so that cannot serve).
TEST_F(Registration, AFailedRegistrationLeavesTheRegistryAsItWas) {
    struct Case {
        const char* what;
        bool registeredBefore;     // an earlier registration of the class
        const char* progIdText;    // the volatile ProgID key's text, or none
    };
    const Case cases[] = {
        {"nothing registered, an empty ProgID key", false, nullptr},
        {"nothing registered, another object's ProgID key", false, "Another Object"},
        {"registered before", true, "Plexum Object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.registeredBefore) {
            ASSERT_EQ(module().registerServer(), S_OK);
        }
        RemoveTree(ProgId);
        ASSERT_TRUE(MakeKey(ProgId, c.progIdText, REG_OPTION_VOLATILE));
        const std::vector<std::string> others = {ProgId, LibraryKey, InterfaceKey};
        const std::string before = Dump(others);

        EXPECT_EQ(module().registerServer(), SELFREG_E_CLASS);
        // Every registration replaces the class key: an earlier one's goes
        // too, so no class is left pointing at any file, and neither is a
        // ProgID naming it that unregistration could no longer find.
        EXPECT_FALSE(KeyExists(ClassKey));
        EXPECT_FALSE(KeyExists(VersionedProgId));
        EXPECT_EQ(Dump(others), before) << "every other key as it was";
        const RegistryValue text = ReadValue(ProgId);
        EXPECT_EQ(text.present, c.progIdText != nullptr);
        if (c.progIdText) {
            EXPECT_EQ(text.text, c.progIdText);
        }

        EXPECT_EQ(module().unregisterServer(), S_OK);
        RemoveTree(ProgId);
        EXPECT_EQ(ServerDump(), clean);
    }
}

// The type library's registration fails when its key is volatile; the
// object entries written before go again.
TEST_F(Registration, AFailedTypeLibraryRegistrationTakesBackTheClass) {
    ASSERT_TRUE(MakeKey(LibraryKey, nullptr, REG_OPTION_VOLATILE));
    const HRESULT hr = module().registerServer();
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    std::printf("type library registration under a volatile key answers 0x%08lX\n",
                static_cast<unsigned long>(hr));
    EXPECT_NE(hr, SELFREG_E_CLASS) << "the object entries were written";
    EXPECT_FALSE(KeyExists(ClassKey));
    EXPECT_FALSE(KeyExists(ProgId));
    EXPECT_FALSE(KeyExists(VersionedProgId));
    EXPECT_FALSE(KeyExists(LibraryKey + "\\1.0"));
    RemoveTree(LibraryKey);
    EXPECT_EQ(ServerDump(), clean);
}

}  // namespace
