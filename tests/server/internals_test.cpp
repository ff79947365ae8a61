// The factory's and registration's own operations, linked into the test
// program: the lookup, the create failures, the table of the class's
// registry entries, key-tree removal, and registration of module paths that do not fit, are
// missing, carry no type library, or are of the longest length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "object/guids.h"
#include "object/module.h"
#include "object/plexum.h"
#include "server/built_module.h"
#include "server/class_entries.h"
#include "server/factory.h"
#include "server/module_copy.h"
#include "server/object_table.h"
#include "server/registration.h"
#include "server/registration_keys.h"
#include "server/registry_dump.h"

// These tests call the server's inner functions directly, with the test program itself attached as
// the server for the whole run. The registry tests work on real keys under HKEY_CLASSES_ROOT: they
// take a dump, make changes, and compare a second dump after the undo, refusal or unregistration.
// Others swap a field of PlexumObjectInfo or the ServerHeap global to force a failure. Those are
// shared by all tests in the process, so each value has to be put back before the next test runs.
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
// Registered during static initialisation, so the attach happens before the first test and the
// detach after the last. The test framework owns the object and deletes it.
const auto* const serverState = ::testing::AddGlobalTestEnvironment(new ServerState);

// The table of the class's entries, printed as `reg query /s` prints the
// class key and the two ProgIDs, is the list of entries the script tests
// expect (tests/scripts/registered-entries.txt) byte for byte.
std::string ReadFile(const char* path) {
    std::string text;
    // A file that cannot be opened gives an empty text, which the caller checks for. Binary mode
    // keeps the line ends as they are for the byte comparison.
    if (FILE* file = std::fopen(path, "rb")) {
        char buffer[4096];
        for (size_t got; (got = std::fread(buffer, 1, sizeof(buffer), file)) > 0;) text.append(buffer, got);
        std::fclose(file);
    }
    return text;
}

TEST(ClassEntries, AreTheExpectedEntries) {
    // The module path is a marker text, so the printed entries do not depend on where the module
    // was built.
    const ClassEntries entries(PlexumObjectInfo, ServerLibraryName, *ServerLibraryId, L"@MODULE@");
    ASSERT_TRUE(entries.ok());
    std::string printed;
    for (const wchar_t* root : {entries.ClassKey(), entries.ProgId(), entries.VersionedProgId()}) {
        const std::wstring base(root);
        std::vector<std::wstring> keys;
        for (int i = 0; i < ClassEntries::Count; ++i) {
            const std::wstring key = entries[i].key;
            // The backslash matters: a bare prefix test would count Plexum.Plexum.1 as part of
            // Plexum.Plexum. Several entries can share one key, so a key is listed only once.
            if ((key == base || key.rfind(base + L"\\", 0) == 0) &&
                std::find(keys.begin(), keys.end(), key) == keys.end())
                keys.push_back(key);
        }
        // Sorting puts a key before its subkeys, since a text sorts before any longer text that
        // begins with it.
        std::sort(keys.begin(), keys.end());
        printed += "\n";
        for (const std::wstring& key : keys) {
            printed += "HKEY_CLASSES_ROOT\\" + Utf8(key) + "\n";
            for (int i = 0; i < ClassEntries::Count; ++i) {
                const ClassEntries::Entry entry = entries[i];
                // An entry without data stands for a key with no value to print; its key line has
                // been printed already.
                if (entry.key != key || !entry.data) continue;
                printed += "    " + (entry.valueName ? Utf8(entry.valueName) : std::string("(Default)")) +
                           "    REG_SZ    " + Utf8(entry.data) + "\n";
            }
            printed += "\n";
        }
    }
    const std::string expected = ReadFile(PLEXUM_REGISTERED_ENTRIES);
    ASSERT_FALSE(expected.empty()) << PLEXUM_REGISTERED_ENTRIES;
    EXPECT_EQ(printed, expected);
}

TEST(ClassEntries, RefuseATextThatDoesNotFit) {
    // A text of RegistryTextSize characters leaves no room for the terminating null. Starting one
    // character later gives the longest path that fits.
    const std::wstring path(RegistryTextSize, L'x');
    EXPECT_FALSE(ClassEntries(PlexumObjectInfo, ServerLibraryName, *ServerLibraryId, path.c_str()).ok());
    EXPECT_TRUE(ClassEntries(PlexumObjectInfo, ServerLibraryName, *ServerLibraryId, path.c_str() + 1).ok());
}

TEST(RemoveKeyTree, RemovesEveryLevel) {
    // Clears what an interrupted earlier run may have left behind.
    RemoveTree("PlexumTests.DeleteKeyTree");
    std::string deep = "PlexumTests.DeleteKeyTree";
    for (int level = 0; level < 20; ++level) {
        // Each level adds one step to the path and four leaf keys beside it, such as "\0-0" to
        // "\0-3" and then "\0\1-0" to "\0\1-3". The removal therefore has to handle both depth and
        // several children per key.
        deep += "\\" + std::to_string(level);
        for (int sibling = 0; sibling < 4; ++sibling)
            ASSERT_TRUE(MakeKey(deep + "-" + std::to_string(sibling), "value"));
    }
    ASSERT_TRUE(MakeKey("PlexumTests.DeleteKeyTree.Neighbour", "stays"));

    EXPECT_TRUE(RemoveKeyTree(HKEY_CLASSES_ROOT, L"PlexumTests.DeleteKeyTree"));
    EXPECT_FALSE(KeyExists("PlexumTests.DeleteKeyTree"));
    EXPECT_TRUE(KeyExists("PlexumTests.DeleteKeyTree.Neighbour")) << "a key with the same prefix";
    EXPECT_FALSE(RemoveKeyTree(HKEY_CLASSES_ROOT, L"PlexumTests.DeleteKeyTree")) << "nothing to delete";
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
    // The writes cover the different cases to undo: a replaced value, a new value in an old key, a
    // value where the default was unset, a chain of new keys, and a new key without a value.
    EXPECT_TRUE(changes->Write(key.c_str(), nullptr, L"new default"));
    EXPECT_TRUE(changes->Write(key.c_str(), L"Named", L"new"));
    EXPECT_TRUE(changes->Write((key + L"\\Kept").c_str(), nullptr, L"\u0416\u0443\u043a"));
    EXPECT_TRUE(changes->Write((key + L"\\New\\Deeper\\Deepest").c_str(), nullptr, L"deep"));
    EXPECT_TRUE(changes->Write((key + L"\\New\\Empty").c_str(), nullptr, nullptr));
    // Undo has to bring back "old default" here, not the "new default" that this second write
    // replaces.
    EXPECT_TRUE(changes->Write(key.c_str(), nullptr, L"newer default")) << "a second change of one value";
    const WideValue written = ReadValueW(key + L"\\Kept");
    EXPECT_EQ(written.text, L"\u0416\u0443\u043a");
    // The size counts bytes with the terminating null: three letters and the null are four
    // characters.
    EXPECT_EQ(written.size, 4 * sizeof(wchar_t));
    // Without a visible change at this point, the equal dumps after Undo would prove nothing.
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
    // The limit of 1000 ends the loop if no write is ever refused.
    while (written < 1000 &&
           changes->Write(Wide(base + "\\" + std::to_string(written)).c_str(), nullptr, L"x"))
        ++written;
    // The first write creates two keys, the base and "\0", and each later one a single key. Names
    // 0 to 62 succeed, which makes 64 created keys, and name 63 is refused.
    EXPECT_EQ(written, 63) << "the base key and 63 below it fill the record";
    EXPECT_FALSE(KeyExists(base + "\\63")) << "the refused key is not created";
    changes->Undo();
    EXPECT_FALSE(KeyExists(base));
}

TEST(FindObject, MatchesTheWholeClassIdentifier) {
    EXPECT_EQ(FindObject(CLSID_Plexum), &PlexumObjectInfo);
    GUID nearly = CLSID_Plexum;
    nearly.Data4[7] ^= 1;
    EXPECT_EQ(FindObject(nearly), nullptr) << "the last byte counts";
    EXPECT_EQ(FindObject(GUID_NULL), nullptr);

    // An entry without a class identifier is passed over.
    const CLSID* clsid = PlexumObjectInfo.clsid;
    // With the entry's identifier null, even a lookup of the all-zero GUID must not match it. The
    // pointer is restored below because later tests look the class up again.
    PlexumObjectInfo.clsid = nullptr;
    EXPECT_EQ(FindObject(CLSID_Plexum), nullptr);
    EXPECT_EQ(FindObject(GUID_NULL), nullptr);
    PlexumObjectInfo.clsid = clsid;
}

IUnknown* CreateNothing(IUnknown*) { return nullptr; }

TEST(CreateObject, NoObjectIsOutOfMemory) {
    const CreateFunction create = PlexumObjectInfo.create;
    PlexumObjectInfo.create = CreateNothing;
    // A recognisable non-null pointer shows whether a failed call wrote to its output.
    void* object = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(CreateObject(nullptr, PlexumObjectInfo, &object, IID_IUnknown), E_OUTOFMEMORY);
    EXPECT_EQ(object, reinterpret_cast<void*>(0x1234));

    IClassFactory* factory = nullptr;
    ASSERT_EQ(DllGetClassObject(CLSID_Plexum, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, &object), E_OUTOFMEMORY);
    // A count of zero means the failed creation left no reference on the factory.
    EXPECT_EQ(factory->Release(), 0u);
    PlexumObjectInfo.create = create;
    // Neither failed creation, nor the factory that has now gone, may leave the server counted as
    // in use.
    EXPECT_EQ(ServerUsageCount, 0);
}

TEST(DllGetClassObject, NoMemoryForTheFactory) {
    // A heap that cannot grow, filled up.
    HANDLE full = HeapCreate(HEAP_NO_SERIALIZE, 0, 64 * 1024);
    ASSERT_NE(full, nullptr);
    // Taking small blocks until one is refused leaves no room for the factory's own allocation.
    while (HeapAlloc(full, 0, 16)) {
    }
    const HANDLE heap = ServerHeap;
    ServerHeap = full;
    void* factory = reinterpret_cast<void*>(0x1234);
    const HRESULT hr = DllGetClassObject(CLSID_Plexum, IID_IClassFactory, &factory);
    // The full heap is in place for this single call only. The real one is restored before the
    // checks and before the full heap is destroyed, so nothing later allocates from a heap that is
    // gone.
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
        // The tests below unregister the server, so its state at the start is remembered and a
        // registration that was there is made again at the end of the suite.
        wasRegistered_ = KeyExists(ClassKey + "\\InprocServer32");
    }
    static void TearDownTestSuite() {
        if (wasRegistered_ && module_->loaded()) module_->registerServer();
        delete module_;
    }
    void SetUp() override {
        ASSERT_TRUE(module_->loaded());
        // Unregistering first makes the dump that follows the state without the server, which each
        // test must find again after a refused or undone registration.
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
    // The length includes the backslash before the name. For 259 characters and the default name
    // the directory must have 246: the loop stops at 243 and the resize adds "xxx" to the last
    // part. A length too short for the starting directory and the name would cut the directory
    // instead.
    const size_t nameLength = wcslen(name) + 1;
    while (directory.size() + nameLength + 4 <= length) directory += L"\\dir";
    directory.resize(length - nameLength, L'x');
    return directory + L"\\" + name;
}

TEST_F(ModulePath, ThatDoesNotFitWritesNothing) {
    // MAX_PATH is 260 with the terminating null, so 260 characters is the first length that does
    // not fit and 259 the longest that does.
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
    // Any failure code will do, because the two files fail for different reasons; what counts is
    // that the keys are unchanged.
    for (const std::wstring& path : paths) {
        EXPECT_TRUE(FAILED(RegisterServerAt(path.c_str(), RegistrationScope::Machine)));
        EXPECT_EQ(ServerKeys(), clean);
    }
}

TEST_F(ModulePath, OfTheLongestLengthIsRegisteredWhole) {
    const std::wstring path = PathOfLength(259);
    ASSERT_EQ(path.size(), 259u);
    // The type library is loaded from the file at this path, so the copy has to exist before
    // registration and stay until the server is unregistered.
    const ModuleCopy copy(path);
    ASSERT_TRUE(copy.copied());
    ASSERT_EQ(RegisterServerAt(path.c_str(), RegistrationScope::Machine), S_OK);
    const WideValue server = ReadValueW(Wide(ClassKey + "\\InprocServer32"));
    EXPECT_EQ(server.text, path);
    // The stored size is (259 + 1) characters of two bytes, 520 bytes, so neither the path's end
    // nor its null was cut off.
    EXPECT_EQ(server.size, (path.size() + 1) * sizeof(wchar_t));
    EXPECT_EQ(ReadValue("Plexum.Plexum.1\\CLSID").text, "{D5A2D211-C5B4-4F59-B3D9-1CA9B4A48C1C}");
    EXPECT_EQ(UnregisterServerAt(path.c_str(), RegistrationScope::Machine), S_OK);
    EXPECT_EQ(ServerKeys(), clean);
}

}  // namespace
