// The built module's file: its PE header (the machine of its bitness), its
// export table (the component runtime and registration tools find the five
// functions by name, older clients by ordinal), its imports (system DLLs
// only) and its version resource.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "object/about_text.h"
#include "server/built_module.h"

namespace {

// Reads the built DLL from disk as plain bytes, walks its PE structures without the loader's help,
// and compares what it finds with fixed expectations. A PeFile holds the bytes, and its Read fills
// an ExportTable with copies of what it finds, so the table stays usable after the PeFile is gone.
// Read must locate the section table before it can follow an address inside the image, since such
// addresses go through that table. The version resource is read through the Windows version
// functions instead, and the last test loads the module and asks the loader itself.
struct Export {
    std::string name;
    uint32_t ordinal;
};

struct ExportTable {
    WORD machine = 0;
    WORD optionalMagic = 0;
    std::vector<std::string> imports;  // the DLLs named by the import directory
    std::string moduleName;
    uint32_t base = 0;
    uint32_t functionCount = 0;
    std::vector<Export> exports;  // in the order of the name table
};

class PeFile {
public:
    // A file that cannot be opened leaves bytes_ empty; Read then reports "no DOS header", so the
    // constructor needs no error of its own.
    explicit PeFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Fills the table in file order and stops at the first structure that does not fit, with the
    // reason in error. On failure the table keeps whatever was read before that point, so callers
    // check the result first.
    bool Read(ExportTable& table, std::string& error) const {
        const auto* dos = At<IMAGE_DOS_HEADER>(0);
        if (!dos || dos->e_magic != IMAGE_DOS_SIGNATURE) return Fail(error, "no DOS header");
        // The file header and the optional header's magic sit at the same
        // place in both kinds; the data directories do not.
        const auto* nt = At<IMAGE_NT_HEADERS32>(dos->e_lfanew);
        if (!nt || nt->Signature != IMAGE_NT_SIGNATURE) return Fail(error, "no NT headers");
        table.machine = nt->FileHeader.Machine;
        table.optionalMagic = nt->OptionalHeader.Magic;
        if (!(nt->FileHeader.Characteristics & IMAGE_FILE_DLL)) return Fail(error, "not a DLL");
        const IMAGE_DATA_DIRECTORY* directories = nullptr;
        // The 64-bit optional header has wider fields ahead of the data directories, so they start
        // at a different offset. The magic decides which layout to read them through.
        if (table.optionalMagic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
            directories = nt->OptionalHeader.DataDirectory;
        } else if (table.optionalMagic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
            const auto* nt64 = At<IMAGE_NT_HEADERS64>(dos->e_lfanew);
            if (!nt64) return Fail(error, "truncated 64-bit headers");
            directories = nt64->OptionalHeader.DataDirectory;
        } else {
            return Fail(error, "unknown optional header");
        }
        // The section table follows the optional header, whose real size is given by the file
        // header and not by sizeof. Both members must be set before the first AtRva or StringAt
        // below, because OffsetOf searches them.
        sections_ = reinterpret_cast<const IMAGE_SECTION_HEADER*>(
            reinterpret_cast<const char*>(&nt->OptionalHeader) + nt->FileHeader.SizeOfOptionalHeader);
        sectionCount_ = nt->FileHeader.NumberOfSections;

        const IMAGE_DATA_DIRECTORY& imports = directories[IMAGE_DIRECTORY_ENTRY_IMPORT];
        // The import directory is an array without a count: it ends at a descriptor whose Name is
        // zero. A zero directory address means no imports, and the loop body is then not entered.
        for (DWORD at = imports.VirtualAddress; imports.VirtualAddress; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
            const auto* descriptor = AtRva<IMAGE_IMPORT_DESCRIPTOR>(at);
            if (!descriptor) return Fail(error, "import directory outside the file");
            if (!descriptor->Name) break;
            table.imports.push_back(StringAt(descriptor->Name));
        }

        const IMAGE_DATA_DIRECTORY& directory = directories[IMAGE_DIRECTORY_ENTRY_EXPORT];
        const auto* exports = AtRva<IMAGE_EXPORT_DIRECTORY>(directory.VirtualAddress);
        // An export directory address of zero means that the module exports nothing.
        if (!directory.VirtualAddress || !exports) return Fail(error, "no export directory");

        table.moduleName = StringAt(exports->Name);
        table.base = exports->Base;
        table.functionCount = exports->NumberOfFunctions;
        for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
            // Two parallel arrays describe the named exports: 4-byte addresses of the names and
            // 2-byte indexes into the function table. The index counts from zero, so the base is
            // added to get the ordinal: index 4 with base 1 is ordinal 5.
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
    // A pointer into the file's bytes, or null when a whole T does not fit there. With a 100-byte
    // file and a 64-byte T, offset 36 is the last one accepted.
    template <typename T>
    const T* At(size_t offset) const {
        if (offset + sizeof(T) > bytes_.size()) return nullptr;
        return reinterpret_cast<const T*>(bytes_.data() + offset);
    }
    // File offset of a relative virtual address, through the section table.
    size_t OffsetOf(DWORD rva) const {
        for (unsigned i = 0; i < sectionCount_; ++i) {
            const IMAGE_SECTION_HEADER& s = sections_[i];
            // A section whose virtual size is zero is measured by its size in the file instead.
            const DWORD size = s.Misc.VirtualSize ? s.Misc.VirtualSize : s.SizeOfRawData;
            // For a section at address 0x2000 with size 0x500 and file position 0x800, address
            // 0x2010 becomes offset 0x810.
            if (rva >= s.VirtualAddress && rva < s.VirtualAddress + size)
                return rva - s.VirtualAddress + s.PointerToRawData;
        }
        // An address in no section gives the end of the file as its offset. At then returns null
        // and StringAt an empty string, so neither needs a separate error value.
        return bytes_.size();
    }
    template <typename T>
    const T* AtRva(DWORD rva) const {
        return At<T>(OffsetOf(rva));
    }
    // Copies up to the terminating zero or the end of the file, whichever comes first. A bad
    // address shows up as an empty name in the comparison, not as a failed Read.
    std::string StringAt(DWORD rva) const {
        std::string text;
        for (size_t at = OffsetOf(rva); at < bytes_.size() && bytes_[at]; ++at) text += bytes_[at];
        return text;
    }

    std::vector<char> bytes_;
    // Found by Read, which is const, hence mutable. The pointer leads into bytes_, so it is valid
    // only as long as those bytes stay where they are.
    mutable const IMAGE_SECTION_HEADER* sections_ = nullptr;
    mutable unsigned sectionCount_ = 0;
};

// Names come in the order of the name table, which is sorted, so DllInstall is third here although
// its ordinal is 5.
TEST(ModuleExports, FiveFunctionsByNameWithOrdinalsOneToFive) {
    ExportTable table;
    std::string error;
    ASSERT_TRUE(PeFile(server_tests::BuiltModulePath()).Read(table, error)) << error;

    EXPECT_EQ(table.moduleName, server_tests::BuiltModuleName());
    EXPECT_EQ(table.base, 1u);
    // This counts the slots of the function table, so it also notices a function exported by
    // ordinal alone, which the list of names would not show.
    EXPECT_EQ(table.functionCount, 5u) << "nothing but the five functions is exported";
    // The four of the first release keep their ordinals; DllInstall came later.
    const Export expected[] = {
        {"DllCanUnloadNow", 1},
        {"DllGetClassObject", 2},
        {"DllInstall", 5},
        {"DllRegisterServer", 3},
        {"DllUnregisterServer", 4},
    };
    // Must stop the test on a mismatch, because the loop below indexes both lists by the same i.
    ASSERT_EQ(table.exports.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(table.exports[i].name, expected[i].name) << "undecorated, in name order";
        EXPECT_EQ(table.exports[i].ordinal, expected[i].ordinal) << expected[i].name;
    }
}

TEST(ModuleFile, MachineOfTheHostsBitness) {
    ExportTable table;
    std::string error;
    ASSERT_TRUE(PeFile(server_tests::BuiltModulePath()).Read(table, error)) << error;
    // The pointer size of the test program decides which machine is expected: an in-process server
    // loads only into a process of its own bitness.
    if (sizeof(void*) == 8) {
        EXPECT_EQ(table.machine, IMAGE_FILE_MACHINE_AMD64);
        EXPECT_EQ(table.optionalMagic, IMAGE_NT_OPTIONAL_HDR64_MAGIC);
    } else {
        EXPECT_EQ(table.machine, IMAGE_FILE_MACHINE_I386);
        EXPECT_EQ(table.optionalMagic, IMAGE_NT_OPTIONAL_HDR32_MAGIC);
    }
}

// A stock Windows has these; a module that needs a compiler's runtime DLL
// (libstdc++, libgcc, winpthread) does not load on a user's machine.
TEST(ModuleFile, ImportsSystemDllsOnly) {
    ExportTable table;
    std::string error;
    ASSERT_TRUE(PeFile(server_tests::BuiltModulePath()).Read(table, error)) << error;
    const std::vector<std::string> system = {"advapi32.dll", "kernel32.dll", "msvcrt.dll",
                                             "ole32.dll",    "oleaut32.dll", "user32.dll"};
    // Without this check a module with no import list at all would pass the loop below.
    EXPECT_FALSE(table.imports.empty());
    for (std::string name : table.imports) {
        // The case of a DLL name in the import table is up to the linker and means nothing to the
        // loader, so KERNEL32.dll and kernel32.dll must compare equal. The loop changes its own
        // copy of the name.
        for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        EXPECT_NE(std::find(system.begin(), system.end(), name), system.end()) << name;
    }
}

// Looks up one string of the version block under a fixed language and code page. A string that is
// not there comes back as "<missing>", which then appears in the failed comparison.
std::string VersionText(const std::vector<char>& block, const char* name) {
    char* text = nullptr;
    UINT length = 0;
    const std::string key = std::string("\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueA(block.data(), key.c_str(), reinterpret_cast<void**>(&text), &length) || !text)
        return "<missing>";
    // The reported length may include the terminating zero, which would make the std::string
    // unequal to the expected text. A length of 4 for "1.0" gives 3 characters; a length of 0
    // gives an empty string.
    return std::string(text, length && text[length - 1] == 0 ? length - 1 : length);
}

// What Explorer's Details page shows, and the About box's copyright line.
TEST(ModuleFile, VersionResource) {
    const std::string path = server_tests::BuiltModulePath();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    // A size of zero is how the function reports that there is nothing to read, so the test ends
    // before it makes an empty block.
    ASSERT_GT(size, 0u) << "no version resource";
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    // Checked before the other fields are used, as proof that the pointer leads to a fixed version
    // structure.
    ASSERT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
    EXPECT_EQ(fixed->dwFileVersionMS, fixed->dwProductVersionMS);
    EXPECT_EQ(fixed->dwFileVersionLS, fixed->dwProductVersionLS);
    const std::string version = PLEXUM_VERSION_TEXT;  // major.minor
    // The high word of the upper half is the major number and the low word the minor one:
    // 0x00020005 reads as "2.5".
    const std::string fixedText =
        std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS));
    EXPECT_EQ(fixedText, version);

    EXPECT_EQ(VersionText(block, "FileVersion"), version);
    EXPECT_EQ(VersionText(block, "ProductVersion"), version);
    EXPECT_EQ(VersionText(block, "ProductName"), "Plexum");
    EXPECT_EQ(VersionText(block, "OriginalFilename"), server_tests::BuiltModuleName());
    EXPECT_EQ(VersionText(block, "LegalCopyright"), PLEXUM_COPYRIGHT);
    const std::string description = VersionText(block, "FileDescription");
    // The description names the bitness, so the expected text follows the test program's own
    // pointer size.
    EXPECT_EQ(description, std::string(PLEXUM_ABOUT_TITLE) + (sizeof(void*) == 8 ? " (64-bit)" : " (32-bit)"));
}

TEST(ModuleExports, LoaderFindsEachByNameAndByOrdinal) {
    server_tests::BuiltModule module;
    ASSERT_TRUE(module.loaded());
    // Listed by ordinal, not by name, so that names[ordinal - 1] is the function of that ordinal.
    const char* names[] = {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                           "DllUnregisterServer", "DllInstall"};
    for (WORD ordinal = 1; ordinal <= 5; ++ordinal) {
        const FARPROC byName = GetProcAddress(module.handle(), names[ordinal - 1]);
        // GetProcAddress takes an ordinal in place of the name pointer, which is what the macro
        // makes of the number. Equal addresses show that both ways lead to one function.
        const FARPROC byOrdinal = GetProcAddress(module.handle(), MAKEINTRESOURCEA(ordinal));
        EXPECT_NE(byName, nullptr) << names[ordinal - 1];
        EXPECT_EQ(byName, byOrdinal) << names[ordinal - 1];
    }
    EXPECT_EQ(GetProcAddress(module.handle(), "DllMain"), nullptr) << "the entry point is not exported";
}

}  // namespace
