// Per-user registration through DllInstall with the command line "user", in
// the build tree's Wine prefix: the entries machine-wide registration writes,
// byte for byte, below HKEY_CURRENT_USER\Software\Classes and nothing
// machine-wide; removal of exactly those; E_INVALIDARG for any other
// command line. Both registry views are read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <olectl.h>

#include "server/built_module.h"
#include "server/module_copy.h"
#include "server/registry_dump.h"

namespace {

using namespace server_tests;

using InstallFunction = HRESULT(STDAPICALLTYPE*)(BOOL, LPCWSTR);

const std::string ClassKey = "CLSID\\{D5A2D211-C5B4-4F59-B3D9-1CA9B4A48C1C}";
const std::string ProgId = "Plexum.Plexum";
const std::string VersionedProgId = "Plexum.Plexum.1";
const std::string LibraryKey = "TypeLib\\{B6ECBE73-08C9-4910-9F9F-0BB07C3B9375}";
const std::string InterfaceKey = "Interface\\{2C4ED794-5108-452D-9102-DF0B6F37DE26}";
// The second library, PlexumArrays 1.1 (the module's resource 2), and its
// interfaces IPlexumArrays and IPlexumArrays2.
const std::string ArraysLibraryKey = "TypeLib\\{6D378204-005B-4C98-B888-85720534CD53}";
const std::string ArraysInterfaceKey = "Interface\\{499419CA-7024-4B69-BF0A-1844228B36F7}";
const std::string Arrays2InterfaceKey = "Interface\\{E589D9D3-F89A-417A-A7DE-69A7B4808C29}";
// Dump walks these in order and writes a "missing" line for an absent key, so two dumps compare
// absence as well as content. A key the module starts to write has to be added here, or the
// before/after comparisons cannot notice it.
const std::vector<std::string> ServerKeys = {ClassKey,         ProgId,           VersionedProgId,
                                             LibraryKey,       InterfaceKey,     ArraysLibraryKey,
                                             ArraysInterfaceKey, Arrays2InterfaceKey};
// The module's own registry view (this program is built for the module's
// processor) and the other one.
constexpr REGSAM OwnView = sizeof(void*) == 8 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
constexpr REGSAM OtherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
// Built from LibraryKey, which has to stay defined above it: namespace-scope strings of one source
// file are initialised in the order of their definitions. A 64-bit build gets "...\1.0\409\win64",
// a 32-bit one "...\1.0\409\win32".
const std::string LibraryPathKey = LibraryKey + (sizeof(void*) == 8 ? "\\1.0\\409\\win64" : "\\1.0\\409\\win32");

// The loaded module and the user's classes key are shared by the whole suite, while each test gets
// a fresh fixture object with its own baseline dumps. SetUp first clears both kinds of
// registration and then takes the baselines; a test registers, compares against them, and TearDown
// clears again.
class PerUser : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        module_ = new BuiltModule();
        // Has to be read before the first SetUp, which unregisters the module; TearDownTestSuite
        // relies on it to put the registration back.
        wasRegistered_ = KeyExists(ClassKey + "\\InprocServer32");
        // Opens the key, or creates it in a profile that has none yet. A failure leaves the handle
        // empty, which SetUp reports in each test.
        RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        userClasses_.put(), nullptr);
    }
    static void TearDownTestSuite() {
        if (module_->loaded()) {
            module_->unregisterServer();
            if (wasRegistered_) module_->registerServer();
        }
        // Closed here by hand because the handle is static and would otherwise stay open until the
        // program ends.
        userClasses_.reset();
        delete module_;
    }
    void SetUp() override {
        ASSERT_TRUE(module_->loaded());
        install = reinterpret_cast<InstallFunction>(
            reinterpret_cast<void*>(GetProcAddress(module_->handle(), "DllInstall")));
        ASSERT_NE(install, nullptr);
        ASSERT_TRUE(userClasses_);
        // Both kinds of registration are taken away first, since an earlier run may have left
        // either one behind.
        ASSERT_EQ(module_->unregisterServer(), S_OK);
        ASSERT_EQ(install(FALSE, L"user"), S_OK);
        // Unregistering may leave keys on purpose: the class key stays beside a 16-bit server's
        // "InprocServer". The class and ProgID trees are therefore removed by hand, in all four
        // roots.
        for (const Root& root : AllRoots())
            for (const std::string& key : {ClassKey, ProgId, VersionedProgId}) RemoveTree(key, root);
        // The baselines are whatever is left after the cleaning, not necessarily nothing: library
        // and interface keys that outlast it are part of both sides of a later comparison.
        machineClean = Machine();
        userClean = User();
    }
    // Results are ignored because a test can stop at any assertion, with or without a registration
    // in place. The removal by hand also takes keys a test made itself, such as a volatile ProgID
    // key.
    void TearDown() override {
        install(FALSE, L"user");
        module_->unregisterServer();
        for (const Root& root : AllRoots())
            for (const std::string& key : {ClassKey, ProgId, VersionedProgId}) RemoveTree(key, root);
    }

    // The Root only borrows the handle, so it must not be used after TearDownTestSuite has closed
    // it.
    static Root UserView(REGSAM view) { return Root{userClasses_.get(), view}; }
    static Root MachineView(REGSAM view) { return Root{HKEY_CLASSES_ROOT, view}; }
    // Where both user views share one content, the second removal finds nothing and RemoveTree
    // simply returns.
    static std::vector<Root> AllRoots() {
        return {UserView(OwnView), UserView(OtherView), MachineView(OwnView), MachineView(OtherView)};
    }
    // Both views of the machine's classes, and of the user's.
    static std::string Machine() {
        // The dump does not name its view; position tells them apart, the module's own view first.
        return Dump(ServerKeys, MachineView(OwnView)) + Dump(ServerKeys, MachineView(OtherView));
    }
    static std::string User() {
        return Dump(ServerKeys, UserView(OwnView)) + Dump(ServerKeys, UserView(OtherView));
    }
    // Whether the user's classes key has one content for both views (Wine
    // shares it; the platform keeps the class keys of the two views apart).
    static bool UserViewsShared() {
        // Written through one view and looked up through the other. The id is not among
        // ServerKeys, so the probe cannot show up in a dump, and it is removed before returning.
        const std::string probe = "CLSID\\{D5A2D211-0000-0000-0000-00000000C0DE}";
        if (!MakeKey(probe, nullptr, 0, UserView(OwnView))) return false;
        const bool shared = KeyExists(probe, UserView(OtherView));
        RemoveTree(probe, UserView(OwnView));
        return shared;
    }

    BuiltModule& module() { return *module_; }
    InstallFunction install = nullptr;
    std::string machineClean;
    std::string userClean;

private:
    static BuiltModule* module_;
    static bool wasRegistered_;
    static unique_hkey userClasses_;
};
BuiltModule* PerUser::module_ = nullptr;
bool PerUser::wasRegistered_ = false;
unique_hkey PerUser::userClasses_;

TEST_F(PerUser, WritesTheMachineWideEntriesForTheUserOnly) {
    ASSERT_EQ(install(TRUE, L"user"), S_OK);
    EXPECT_EQ(Machine(), machineClean) << "nothing machine-wide";
    // Taken while the user's registration exists; they are compared only after it has been removed
    // and the machine-wide one written.
    const std::string userOwn = Dump(ServerKeys, UserView(OwnView));
    const std::string userOther = Dump(ServerKeys, UserView(OtherView));
    ASSERT_EQ(install(FALSE, L"user"), S_OK);
    EXPECT_EQ(User(), userClean) << "removal takes exactly the user's entries";

    // The same module registered machine-wide: the twelve entries and the
    // platform's own type library entries, compared byte for byte.
    ASSERT_EQ(module().registerServer(), S_OK);
    const std::string machineOwn = Dump(ServerKeys, MachineView(OwnView));
    const std::string machineOther = Dump(ServerKeys, MachineView(OtherView));
    EXPECT_EQ(userOwn, machineOwn);
    // Equal dumps alone would also result if both registrations had written nothing. A subkey's
    // heading appears only when its parent was there to be walked, so these searches show that
    // real entries were compared.
    EXPECT_NE(userOwn.find("[" + ClassKey + "\\InprocServer32]"), std::string::npos) << userOwn;
    EXPECT_NE(userOwn.find("[" + LibraryPathKey + "]"), std::string::npos) << userOwn;
    const std::string arraysPathKey = ArraysLibraryKey + (sizeof(void*) == 8 ? "\\1.1\\409\\win64" : "\\1.1\\409\\win32");
    EXPECT_NE(userOwn.find("[" + arraysPathKey + "]"), std::string::npos) << userOwn;
    EXPECT_NE(userOwn.find("[" + Arrays2InterfaceKey + "\\TypeLib]"), std::string::npos) << userOwn;
    if (UserViewsShared())
        EXPECT_EQ(userOther, userOwn) << "Wine shows the user's classes alike in both views";
    else
        EXPECT_EQ(userOther, machineOther) << "the class in the module's view only, the interface in both";
}

TEST_F(PerUser, LeavesAMachineWideRegistrationAlone) {
    ASSERT_EQ(module().registerServer(), S_OK);
    // This snapshot contains the registration itself, unlike machineClean, so a user removal that
    // took machine-wide keys with it would show.
    const std::string machine = Machine();
    ASSERT_EQ(install(TRUE, L"user"), S_OK);
    EXPECT_EQ(Machine(), machine);
    ASSERT_EQ(install(FALSE, L"user"), S_OK);
    EXPECT_EQ(Machine(), machine);
    EXPECT_EQ(User(), userClean);
    EXPECT_EQ(install(FALSE, L"user"), S_OK) << "again, with nothing registered for the user";
    EXPECT_EQ(User(), userClean);
}

// A class also registered for a 16-bit server keeps its class key and its
// ProgIDs for the user too: only "InprocServer32" is removed, and replaced
// when the module is registered again.
TEST_F(PerUser, SixteenBitServerKeepsTheClassKey) {
    const Root user = UserView(OwnView);
    ASSERT_EQ(install(TRUE, L"user"), S_OK);
    ASSERT_TRUE(MakeKey(ClassKey + "\\InprocServer", "plexum16.dll", 0, user));
    ASSERT_TRUE(MakeKey(ClassKey + "\\InprocServer32\\Stray", "left over", 0, user));
    // Kept to check that registering again restores the same path after the key has been removed.
    const std::string serverPath = ReadValue(ClassKey + "\\InprocServer32", nullptr, user).text;

    ASSERT_EQ(install(FALSE, L"user"), S_OK);
    EXPECT_FALSE(KeyExists(ClassKey + "\\InprocServer32", user));
    // Subkeys returns sorted names, so the list is exact: an extra subkey fails as well as a lost
    // one.
    EXPECT_EQ(Subkeys(ClassKey, user), (std::vector<std::string>{"Control", "InprocServer", "ProgID", "TypeLib",
                                                                 "VersionIndependentProgID"}));
    EXPECT_TRUE(KeyExists(ProgId + "\\CLSID", user));
    EXPECT_TRUE(KeyExists(VersionedProgId + "\\CLSID", user));
    EXPECT_FALSE(KeyExists(LibraryKey, user)) << "the type library goes all the same";
    EXPECT_EQ(Machine(), machineClean);

    ASSERT_EQ(install(TRUE, L"user"), S_OK);
    EXPECT_EQ(ReadValue(ClassKey + "\\InprocServer", nullptr, user).text, "plexum16.dll");
    EXPECT_FALSE(KeyExists(ClassKey + "\\InprocServer32\\Stray", user));
    EXPECT_EQ(ReadValue(ClassKey + "\\InprocServer32", nullptr, user).text, serverPath);
    EXPECT_EQ(ReadValue(ClassKey + "\\InprocServer32", "ThreadingModel", user).text, "Apartment");
    // The two values are the default one with the path and "ThreadingModel"; anything else would
    // be a leftover.
    EXPECT_EQ(ValueCount(ClassKey + "\\InprocServer32", user), 2u);
    EXPECT_EQ(ReadValue(ClassKey + "\\ProgID", nullptr, user).text, VersionedProgId);
    EXPECT_EQ(Machine(), machineClean);

    RemoveTree(ClassKey + "\\InprocServer", user);
    ASSERT_EQ(install(FALSE, L"user"), S_OK);
    EXPECT_EQ(User(), userClean) << "without the 16-bit server the class goes whole";
}

TEST_F(PerUser, AnyOtherCommandLineIsInvalid) {
    // Near misses of the accepted word: cut short, lengthened, padded with a space, prefixed or
    // combined. With ten lines, each for installing and removing, the loop makes twenty calls.
    const wchar_t* lines[] = {nullptr, L"", L"machine", L"users", L"use", L" user", L"user ",
                              L"/user", L"user,machine", L"i:user"};
    for (const wchar_t* line : lines) {
        for (BOOL installing : {TRUE, FALSE}) {
            EXPECT_EQ(install(installing, line), E_INVALIDARG)
                << (line ? Utf8(line, wcslen(line)) : std::string("(null)")) << " " << installing;
        }
    }
    EXPECT_EQ(Machine(), machineClean);
    EXPECT_EQ(User(), userClean);
    // The word itself in any letter case, as command lines are read.
    EXPECT_EQ(install(TRUE, L"USER"), S_OK);
    // Shows that the differently cased word really registered something, so that the removal after
    // it has something to take back.
    EXPECT_TRUE(KeyExists(ClassKey + "\\InprocServer32", UserView(OwnView)));
    EXPECT_EQ(install(FALSE, L"User"), S_OK);
    EXPECT_EQ(User(), userClean);
}

TEST_F(PerUser, AFailureTakesBackWhatWasWritten) {
    // A volatile ProgID key refuses lasting subkeys.
    ASSERT_TRUE(MakeKey(ProgId, "Another Object", REG_OPTION_VOLATILE, UserView(OwnView)));
    // Taken after the foreign ProgID key was made, so the rollback must leave that key and its
    // text in place too.
    const std::string before = User();
    EXPECT_EQ(install(TRUE, L"user"), SELFREG_E_CLASS);
    EXPECT_EQ(User(), before);
    EXPECT_EQ(Machine(), machineClean);
    RemoveTree(ProgId, UserView(OwnView));
    EXPECT_EQ(User(), userClean);
}

TEST_F(PerUser, FromAProfileFolderNamedOutsideTheAnsiCodePage) {
    // Where per-user installs live: below a profile whose name the ANSI code
    // page cannot hold.
    const ModuleCopy copy(L"C:\\users\\Жук 日本\\AppData\\Local\\Plexum\\Plexum32.dll");
    ASSERT_TRUE(copy.copied());
    // Loaded from the copy's full path and called through its own DllInstall, because the
    // fixture's install belongs to the module in the build tree and the paths checked below are
    // the copy's.
    const HMODULE module = LoadLibraryW(copy.path().c_str());
    ASSERT_NE(module, nullptr);
    const auto installCopy = reinterpret_cast<InstallFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllInstall")));
    ASSERT_NE(installCopy, nullptr);

    EXPECT_EQ(installCopy(TRUE, L"user"), S_OK);
    const Root user = UserView(OwnView);
    const WideValue server = ReadValueW(Wide(ClassKey + "\\InprocServer32"), nullptr, user);
    EXPECT_EQ(Utf8(server.text), Utf8(copy.path()));
    // The stored size counts bytes with the closing zero: this path has 49 characters, so (49 + 1)
    // * 2 = 100. A path converted through the ANSI code page would already differ in its text.
    EXPECT_EQ(server.size, (copy.path().size() + 1) * sizeof(wchar_t));
    EXPECT_EQ(Utf8(ReadValueW(Wide(LibraryPathKey), nullptr, user).text), Utf8(copy.path()));
    EXPECT_EQ(Utf8(ReadValueW(Wide(LibraryKey + "\\1.0\\HELPDIR"), nullptr, user).text), Utf8(copy.directory()));
    EXPECT_EQ(Machine(), machineClean);
    EXPECT_EQ(installCopy(FALSE, L"user"), S_OK);
    EXPECT_EQ(User(), userClean);
    // Has to come before the end of the scope, where the copy's destructor deletes the file:
    // Windows does not delete a module's file while it is loaded.
    FreeLibrary(module);
}

}  // namespace
