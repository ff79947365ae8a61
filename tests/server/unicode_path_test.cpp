// The module installed in folders whose names lie outside the ANSI code page
// (Cyrillic, CJK, emoji) or hold spaces, in the build tree's Wine prefix:
// regsvr32 registers it there, VBScript and JScript create and call it
// late-bound, and unregistration leaves the registry as it was. The
// registry is read with the wide functions, so the path is compared whole.
#include <gtest/gtest.h>

#include <string>

#include "server/module_copy.h"
#include "server/registry_dump.h"

namespace {

using namespace server_tests;

const std::string ClassKey = "CLSID\\{D5A2D211-C5B4-4F59-B3D9-1CA9B4A48C1C}";
const std::string LibraryKey = "TypeLib\\{B6ECBE73-08C9-4910-9F9F-0BB07C3B9375}";
const std::string InterfaceKey = "Interface\\{2C4ED794-5108-452D-9102-DF0B6F37DE26}";
const GUID LibraryId = {0xB6ECBE73, 0x08C9, 0x4910, {0x9F, 0x9F, 0x0B, 0xB0, 0x7C, 0x3B, 0x93, 0x75}};

constexpr SYSKIND ModuleSystem = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;

std::string ServerDump() {
    return Dump({ClassKey, "Plexum.Plexum", "Plexum.Plexum.1", LibraryKey, InterfaceKey});
}

// Runs a program of the prefix and answers its exit code (-1: it did not run
// or did not end within a minute).
long RunProgram(const std::wstring& commandLine, const std::wstring& directory = L"") {
    std::wstring line = commandLine;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                        directory.empty() ? nullptr : directory.c_str(), &startup, &process))
        return -1;
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<long>(code);
}

// The script host exits 0 when a script dies of an error (a failed
// CreateObject among them), so a script reports success with 7.
constexpr long ScriptPassed = 7;
const char VbScript[] =
    "Set o = CreateObject(\"Plexum.Plexum\")\r\n"
    "o.ReDim 1, 3\r\n"
    "o(2) = \"two\"\r\n"
    "If o(2) = \"two\" And o.Count(1) = 3 Then WScript.Quit 7\r\n"
    "WScript.Quit 1\r\n";
const char JScript[] =
    "var o = new ActiveXObject(\"Plexum.Plexum\");\r\n"
    "o.ReDim(1, 3);\r\n"
    "o.Set(\"two\", 2);\r\n"
    "WScript.Quit(o.Value(2) == \"two\" && o.UpperBound(1) == 3 ? 7 : 1);\r\n";

class UnicodePath : public ::testing::TestWithParam<const wchar_t*> {
protected:
    static void SetUpTestSuite() {
        BuiltModule module;
        ASSERT_TRUE(module.loaded());
        wasRegistered_ = KeyExists(ClassKey + "\\InprocServer32");
        module.unregisterServer();
    }
    static void TearDownTestSuite() {
        BuiltModule module;
        if (wasRegistered_ && module.loaded()) module.registerServer();
    }
    // A case that stopped half way leaves nothing to the next one.
    void TearDown() override {
        for (const char* key : {ClassKey.c_str(), "Plexum.Plexum", "Plexum.Plexum.1"}) RemoveTree(key);
        UnRegisterTypeLib(LibraryId, 1, 0, 0x409, ModuleSystem);
    }

private:
    static bool wasRegistered_;
};
bool UnicodePath::wasRegistered_ = false;

TEST_P(UnicodePath, RegistersCreatesAndUnregisters) {
    ModuleCopy copy(GetParam());
    ASSERT_TRUE(copy.copied()) << Utf8(copy.path());
    ASSERT_TRUE(copy.AddFile(L"create.vbs", VbScript));
    ASSERT_TRUE(copy.AddFile(L"create.js", JScript));
    const std::string before = ServerDump();
    const std::wstring quoted = L"\"" + copy.path() + L"\"";

    ASSERT_EQ(RunProgram(L"regsvr32 /s " + quoted), 0);
    const WideValue server = ReadValueW(Wide(ClassKey + "\\InprocServer32"));
    EXPECT_EQ(server.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(Utf8(server.text), Utf8(copy.path())) << "the class's server is the module's own path";
    EXPECT_EQ(server.size, (copy.path().size() + 1) * sizeof(wchar_t));
    BSTR library = nullptr;
    ASSERT_EQ(QueryPathOfRegTypeLib(LibraryId, 1, 0, 0x409, &library), S_OK);
    const std::wstring libraryPath(library, SysStringLen(library));
    SysFreeString(library);
    EXPECT_EQ(Utf8(libraryPath), Utf8(copy.path())) << "the type library is registered by the same path";

    // VBScript with the library registered; JScript with it unregistered,
    // when late binding loads it from the module's own file.
    EXPECT_EQ(RunProgram(L"cscript //nologo create.vbs", copy.directory()), ScriptPassed);
    ASSERT_EQ(UnRegisterTypeLib(LibraryId, 1, 0, 0x409, ModuleSystem), S_OK);
    EXPECT_EQ(RunProgram(L"cscript //nologo create.js", copy.directory()), ScriptPassed);

    EXPECT_EQ(RunProgram(L"regsvr32 /s /u " + quoted), 0);
    EXPECT_EQ(ServerDump(), before) << "unregistration leaves the registry as it was";
}

INSTANTIATE_TEST_SUITE_P(Folders, UnicodePath,
                         ::testing::Values(L"C:\\plx\\Жук\\Plexum32.dll",
                                           L"C:\\日本語\\Plexum32.dll",
                                           L"C:\\plx\\🐞 Käfer\\Plexum32.dll",
                                           L"C:\\plx\\with some spaces\\Plexum32.dll"));

}  // namespace
