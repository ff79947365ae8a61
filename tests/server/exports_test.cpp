// The export table of the built module, read from its file: the component
// runtime and registration tools find the five functions by name, and older
// clients by ordinal.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "server/built_module.h"

namespace {

struct Export {
    std::string name;
    uint32_t ordinal;
};

struct ExportTable {
    std::string moduleName;
    uint32_t base = 0;
    uint32_t functionCount = 0;
    std::vector<Export> exports;  // in the order of the name table
};

class PeFile {
public:
    explicit PeFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    bool Read(ExportTable& table, std::string& error) const {
        const auto* dos = At<IMAGE_DOS_HEADER>(0);
        if (!dos || dos->e_magic != IMAGE_DOS_SIGNATURE) return Fail(error, "no DOS header");
        const auto* nt = At<IMAGE_NT_HEADERS32>(dos->e_lfanew);
        if (!nt || nt->Signature != IMAGE_NT_SIGNATURE) return Fail(error, "no NT headers");
        if (nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC)
            return Fail(error, "not a 32-bit module");
        if (!(nt->FileHeader.Characteristics & IMAGE_FILE_DLL)) return Fail(error, "not a DLL");
        sections_ = reinterpret_cast<const IMAGE_SECTION_HEADER*>(
            reinterpret_cast<const char*>(&nt->OptionalHeader) + nt->FileHeader.SizeOfOptionalHeader);
        sectionCount_ = nt->FileHeader.NumberOfSections;

        const IMAGE_DATA_DIRECTORY& directory =
            nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
        const auto* exports = AtRva<IMAGE_EXPORT_DIRECTORY>(directory.VirtualAddress);
        if (!directory.VirtualAddress || !exports) return Fail(error, "no export directory");

        table.moduleName = StringAt(exports->Name);
        table.base = exports->Base;
        table.functionCount = exports->NumberOfFunctions;
        for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
            const auto* nameRva = AtRva<DWORD>(exports->AddressOfNames + 4 * i);
            const auto* index = AtRva<WORD>(exports->AddressOfNameOrdinals + 2 * i);
            if (!nameRva || !index) return Fail(error, "export name table outside the file");
            table.exports.push_back({StringAt(*nameRva), exports->Base + *index});
        }
        return true;
    }

private:
    static bool Fail(std::string& error, const char* what) {
        error = what;
        return false;
    }
    template <typename T>
    const T* At(size_t offset) const {
        if (offset + sizeof(T) > bytes_.size()) return nullptr;
        return reinterpret_cast<const T*>(bytes_.data() + offset);
    }
    // File offset of a relative virtual address, through the section table.
    size_t OffsetOf(DWORD rva) const {
        for (unsigned i = 0; i < sectionCount_; ++i) {
            const IMAGE_SECTION_HEADER& s = sections_[i];
            const DWORD size = s.Misc.VirtualSize ? s.Misc.VirtualSize : s.SizeOfRawData;
            if (rva >= s.VirtualAddress && rva < s.VirtualAddress + size)
                return rva - s.VirtualAddress + s.PointerToRawData;
        }
        return bytes_.size();
    }
    template <typename T>
    const T* AtRva(DWORD rva) const {
        return At<T>(OffsetOf(rva));
    }
    std::string StringAt(DWORD rva) const {
        std::string text;
        for (size_t at = OffsetOf(rva); at < bytes_.size() && bytes_[at]; ++at) text += bytes_[at];
        return text;
    }

    std::vector<char> bytes_;
    mutable const IMAGE_SECTION_HEADER* sections_ = nullptr;
    mutable unsigned sectionCount_ = 0;
};

TEST(ModuleExports, FiveFunctionsByNameWithOrdinalsOneToFive) {
    ExportTable table;
    std::string error;
    ASSERT_TRUE(PeFile(server_tests::BuiltModulePath()).Read(table, error)) << error;

    EXPECT_EQ(table.moduleName, "Plexum32.dll");
    EXPECT_EQ(table.base, 1u);
    EXPECT_EQ(table.functionCount, 5u) << "nothing but the five functions is exported";
    // The four of the first release keep their ordinals; DllInstall came later.
    const Export expected[] = {
        {"DllCanUnloadNow", 1},
        {"DllGetClassObject", 2},
        {"DllInstall", 5},
        {"DllRegisterServer", 3},
        {"DllUnregisterServer", 4},
    };
    ASSERT_EQ(table.exports.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(table.exports[i].name, expected[i].name) << "undecorated, in name order";
        EXPECT_EQ(table.exports[i].ordinal, expected[i].ordinal) << expected[i].name;
    }
}

TEST(ModuleExports, LoaderFindsEachByNameAndByOrdinal) {
    server_tests::BuiltModule module;
    ASSERT_TRUE(module.loaded());
    const char* names[] = {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                           "DllUnregisterServer", "DllInstall"};
    for (WORD ordinal = 1; ordinal <= 5; ++ordinal) {
        const FARPROC byName = GetProcAddress(module.handle(), names[ordinal - 1]);
        const FARPROC byOrdinal = GetProcAddress(module.handle(), MAKEINTRESOURCEA(ordinal));
        EXPECT_NE(byName, nullptr) << names[ordinal - 1];
        EXPECT_EQ(byName, byOrdinal) << names[ordinal - 1];
    }
    EXPECT_EQ(GetProcAddress(module.handle(), "DllMain"), nullptr) << "the entry point is not exported";
}

}  // namespace
