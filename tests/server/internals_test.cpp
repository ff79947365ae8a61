// The factory's and registration's own operations, linked into the test
// program: the lookup, the create failures, GUID and help-directory texts,
// key-tree removal, and registration of module paths that do not fit, are
// missing, carry no type library, or are of the longest length.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "object/guids.h"
#include "object/module.h"
#include "object/plexum.h"
#include "server/built_module.h"
#include "server/factory.h"
#include "server/module_copy.h"
#include "server/object_table.h"
#include "server/registration.h"
#include "server/registry_dump.h"

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);

namespace {

using namespace server_tests;

const std::string ClassKey = "CLSID\\{D5A2D211-C5B4-4F59-B3D9-1CA9B4A48C1C}";
const std::string LibraryKey = "TypeLib\\{B6ECBE73-08C9-4910-9F9F-0BB07C3B9375}";

class ServerState : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(ServerProcessAttach(GetModuleHandleA(nullptr))); }
    void TearDown() override { ServerProcessDetach(); }
};
const auto* const serverState = ::testing::AddGlobalTestEnvironment(new ServerState);

TEST(GuidToText, UpperCaseWithinBraces) {
    struct Case {
        GUID guid;
        const char* text;
    };
    const Case cases[] = {
        {{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}, "{00000000-0000-0000-0000-000000000000}"},
        {{0xffffffff, 0xffff, 0xffff, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
         "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"},
        {{0x0000abcd, 0x00ef, 0x0a0b, {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}},
         "{0000ABCD-00EF-0A0B-0123-456789ABCDEF}"},
        {CLSID_Plexum, "{D5A2D211-C5B4-4F59-B3D9-1CA9B4A48C1C}"},
        {LIBID_PlexumObject, "{B6ECBE73-08C9-4910-9F9F-0BB07C3B9375}"},
    };
    for (const Case& c : cases) {
        char text[GuidTextSize + 8];
        std::memset(text, '#', sizeof(text));
        EXPECT_EQ(GuidToText(c.guid, text), 38) << c.text;
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(text[GuidTextSize], '#') << "nothing written past the 39 characters";
    }
}

TEST(HelpDirectory, WritesOnlyWhatFits) {
    char windows[MAX_PATH];
    const int length = static_cast<int>(GetWindowsDirectoryA(windows, MAX_PATH));
    ASSERT_GT(length, 0);
    const std::string full = std::string(windows) + "\\HELP";
    const int total = length + 5;

    char buffer[MAX_PATH];
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(HelpDirectory(buffer, 0), 0);
    EXPECT_EQ(buffer[0], '#') << "a size of 0 writes nothing";

    EXPECT_EQ(HelpDirectory(buffer, total + 1), total);
    EXPECT_EQ(std::string(buffer), full) << "fits with its zero";

    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(HelpDirectory(buffer, total), total) << "no room for the zero: the length needed";
    EXPECT_EQ(std::string(buffer), windows) << "the Windows directory alone";

    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_GE(HelpDirectory(buffer, 3), total) << "too small for the Windows directory: the length needed";
    EXPECT_EQ(buffer[3], '#') << "nothing written past the size";
}

TEST(DeleteKeyTree, RemovesEveryLevel) {
    RemoveTree("PlexumTests.DeleteKeyTree");
    std::string deep = "PlexumTests.DeleteKeyTree";
    for (int level = 0; level < 20; ++level) {
        deep += "\\" + std::to_string(level);
        for (int sibling = 0; sibling < 4; ++sibling)
            ASSERT_TRUE(MakeKey(deep + "-" + std::to_string(sibling), "value"));
    }
    ASSERT_TRUE(MakeKey("PlexumTests.DeleteKeyTree.Neighbour", "stays"));

    EXPECT_TRUE(DeleteKeyTree(HKEY_CLASSES_ROOT, "PlexumTests.DeleteKeyTree"));
    EXPECT_FALSE(KeyExists("PlexumTests.DeleteKeyTree"));
    EXPECT_TRUE(KeyExists("PlexumTests.DeleteKeyTree.Neighbour")) << "a key with the same prefix";
    EXPECT_FALSE(DeleteKeyTree(HKEY_CLASSES_ROOT, "PlexumTests.DeleteKeyTree")) << "nothing to delete";
    RemoveTree("PlexumTests.DeleteKeyTree.Neighbour");
}

// Writes that are taken back: values in keys that were there get their old
// contents (or go, when they had none), keys that were created go.
TEST(RegistryChanges, UndoLeavesTheTreeAsItWas) {
    const std::string base = "PlexumTests.RegistryChanges";
    RemoveTree(base);
    ASSERT_TRUE(MakeKey(base, "old default"));
    ASSERT_TRUE(MakeKey(base + "\\Kept", nullptr));
    const std::string before = Dump({base});

    std::unique_ptr<RegistryChanges> changes(new RegistryChanges(HKEY_CLASSES_ROOT));
    ASSERT_TRUE(changes);
    const std::wstring key = Wide(base);
    EXPECT_TRUE(changes->Write(key.c_str(), nullptr, L"new default"));
    EXPECT_TRUE(changes->Write(key.c_str(), L"Named", L"new"));
    EXPECT_TRUE(changes->Write((key + L"\\Kept").c_str(), nullptr, L"\u0416\u0443\u043a"));
    EXPECT_TRUE(changes->Write((key + L"\\New\\Deeper\\Deepest").c_str(), nullptr, L"deep"));
    EXPECT_TRUE(changes->Write((key + L"\\New\\Empty").c_str(), nullptr, nullptr));
    EXPECT_TRUE(changes->Write(key.c_str(), nullptr, L"newer default")) << "a second change of one value";
    const WideValue written = ReadValueW(key + L"\\Kept");
    EXPECT_EQ(written.text, L"\u0416\u0443\u043a");
    EXPECT_EQ(written.size, 4 * sizeof(wchar_t));
    ASSERT_NE(Dump({base}), before);

    changes->Undo();
    EXPECT_EQ(Dump({base}), before);
    changes->Undo();
    EXPECT_EQ(Dump({base}), before) << "nothing is taken back twice";
    RemoveTree(base);
}

TEST(RegistryChanges, RefusesAChangeItCouldNotTakeBack) {
    const std::string base = "PlexumTests.RegistryChangesFull";
    RemoveTree(base);
    std::unique_ptr<RegistryChanges> changes(new RegistryChanges(HKEY_CLASSES_ROOT));
    ASSERT_TRUE(changes);
    int written = 0;
    while (written < 1000 &&
           changes->Write(Wide(base + "\\" + std::to_string(written)).c_str(), nullptr, L"x"))
        ++written;
    EXPECT_EQ(written, 63) << "the base key and 63 below it fill the record";
    EXPECT_FALSE(KeyExists(base + "\\63")) << "the refused key is not created";
    changes->Undo();
    EXPECT_FALSE(KeyExists(base));
}

TEST(FindObject, MatchesTheWholeClassIdentifier) {
    EXPECT_EQ(FindObject(CLSID_Plexum), PlexumObjectIndex);
    GUID nearly = CLSID_Plexum;
    nearly.Data4[7] ^= 1;
    EXPECT_EQ(FindObject(nearly), -1) << "the last byte counts";
    EXPECT_EQ(FindObject(GUID_NULL), -1);

    // An entry without a class identifier is passed over.
    const CLSID* clsid = PlexumObjectInfo.clsid;
    PlexumObjectInfo.clsid = nullptr;
    EXPECT_EQ(FindObject(CLSID_Plexum), -1);
    EXPECT_EQ(FindObject(GUID_NULL), -1);
    PlexumObjectInfo.clsid = clsid;
}

IUnknown* CreateNothing(IUnknown*) { return nullptr; }

TEST(CreateObject, NoObjectIsOutOfMemory) {
    const CreateFunction create = PlexumObjectInfo.create;
    PlexumObjectInfo.create = CreateNothing;
    void* object = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(CreateObject(nullptr, PlexumObjectIndex, &object, IID_IUnknown), E_OUTOFMEMORY);
    EXPECT_EQ(object, reinterpret_cast<void*>(0x1234));

    IClassFactory* factory = nullptr;
    ASSERT_EQ(DllGetClassObject(CLSID_Plexum, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, &object), E_OUTOFMEMORY);
    EXPECT_EQ(factory->Release(), 0u);
    PlexumObjectInfo.create = create;
    EXPECT_EQ(ServerUsageCount, 0);
}

TEST(DllGetClassObject, NoMemoryForTheFactory) {
    // A heap that cannot grow, filled up.
    HANDLE full = HeapCreate(HEAP_NO_SERIALIZE, 0, 64 * 1024);
    ASSERT_NE(full, nullptr);
    while (HeapAlloc(full, 0, 16)) {
    }
    const HANDLE heap = ServerHeap;
    ServerHeap = full;
    void* factory = reinterpret_cast<void*>(0x1234);
    const HRESULT hr = DllGetClassObject(CLSID_Plexum, IID_IClassFactory, &factory);
    ServerHeap = heap;
    HeapDestroy(full);
    EXPECT_EQ(hr, E_OUTOFMEMORY);
    EXPECT_EQ(factory, reinterpret_cast<void*>(0x1234)) << "*ppv is left as it was";
    EXPECT_EQ(ServerUsageCount, 0);
}

// Registration of a module file at a path the test chooses, through the
// same function DllRegisterServer calls with the module's own path.
class ModulePath : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        module_ = new BuiltModule();
        wasRegistered_ = KeyExists(ClassKey + "\\InprocServer32");
    }
    static void TearDownTestSuite() {
        if (wasRegistered_ && module_->loaded()) module_->registerServer();
        delete module_;
    }
    void SetUp() override {
        ASSERT_TRUE(module_->loaded());
        module_->unregisterServer();
        clean = ServerKeys();
    }
    void TearDown() override { module_->unregisterServer(); }
    static std::string ServerKeys() {
        return Dump({ClassKey, "Plexum.Plexum", "Plexum.Plexum.1", LibraryKey});
    }
    std::string clean;

private:
    static BuiltModule* module_;
    static bool wasRegistered_;
};
BuiltModule* ModulePath::module_ = nullptr;
bool ModulePath::wasRegistered_ = false;

// "C:\plx-long\dir\dir\...\xx.dll" of exactly `length` characters.
std::wstring PathOfLength(size_t length, const wchar_t* name = L"Plexum32.dll") {
    std::wstring directory = L"C:\\plx-long";
    const size_t nameLength = wcslen(name) + 1;
    while (directory.size() + nameLength + 4 <= length) directory += L"\\dir";
    directory.resize(length - nameLength, L'x');
    return directory + L"\\" + name;
}

TEST_F(ModulePath, ThatDoesNotFitWritesNothing) {
    for (size_t length : {260u, 261u, 400u}) {
        const std::wstring path = PathOfLength(length);
        ASSERT_EQ(path.size(), length);
        EXPECT_EQ(RegisterServerAt(path.c_str(), RegistrationScope::Machine),
                  HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE))
            << length;
        EXPECT_EQ(ServerKeys(), clean) << length;
    }
}

TEST_F(ModulePath, ThatIsMissingWritesNothing) {
    EXPECT_EQ(RegisterServerAt(nullptr, RegistrationScope::Machine), E_INVALIDARG);
    EXPECT_EQ(RegisterServerAt(L"", RegistrationScope::Machine), E_INVALIDARG);
    EXPECT_EQ(ServerKeys(), clean);
}

TEST_F(ModulePath, WithoutATypeLibraryWritesNothing) {
    // The library is loaded before anything is written: a file that is not
    // there, and a module that carries no library.
    wchar_t system[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
    const std::wstring paths[] = {L"C:\\plx-missing\\Plexum32.dll",
                                  std::wstring(system) + L"\\kernel32.dll"};
    for (const std::wstring& path : paths) {
        EXPECT_TRUE(FAILED(RegisterServerAt(path.c_str(), RegistrationScope::Machine)));
        EXPECT_EQ(ServerKeys(), clean);
    }
}

TEST_F(ModulePath, OfTheLongestLengthIsRegisteredWhole) {
    const std::wstring path = PathOfLength(259);
    ASSERT_EQ(path.size(), 259u);
    const ModuleCopy copy(path);
    ASSERT_TRUE(copy.copied());
    ASSERT_EQ(RegisterServerAt(path.c_str(), RegistrationScope::Machine), S_OK);
    const WideValue server = ReadValueW(Wide(ClassKey + "\\InprocServer32"));
    EXPECT_EQ(server.text, path);
    EXPECT_EQ(server.size, (path.size() + 1) * sizeof(wchar_t));
    EXPECT_EQ(ReadValue("Plexum.Plexum.1\\CLSID").text, "{D5A2D211-C5B4-4F59-B3D9-1CA9B4A48C1C}");
    EXPECT_EQ(UnregisterServerAt(path.c_str(), RegistrationScope::Machine), S_OK);
    EXPECT_EQ(ServerKeys(), clean);
}

}  // namespace
