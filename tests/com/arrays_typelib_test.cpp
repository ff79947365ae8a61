// The module's two type libraries: PlexumObject (resource 1) byte for byte
// as clients have always read it, and PlexumArrays (resource 2) with the
// interface IPlexumArrays, its members and identifiers.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/raii.h"
#include "plexum_arrays_h.h"
#include "server/built_module.h"

namespace {

using platform::com_ptr;
using platform::unique_bstr;

// Each char becomes one wchar_t with no code page conversion, so only ASCII text comes through
// intact.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A file of the source tree as Wine's programs see it: on drive Z:.
std::string SourceFile(std::string path) {
    // Only an absolute Unix path needs the drive. A relative or empty one comes back unchanged,
    // while "/src/a.tlb" becomes "Z:\src\a.tlb".
    if (path.empty() || path[0] != '/') return path;
    for (char& c : path)
        if (c == '/') c = '\\';
    return "Z:" + path;
}

// Returns a copy of the TYPELIB resource, so the bytes outlive the module handle. A resource that
// is not found or cannot be locked gives an empty vector.
std::vector<unsigned char> Resource(HMODULE module, int id) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), L"TYPELIB");
    if (!found) return {};
    HGLOBAL loaded = LoadResource(module, found);
    const auto* bytes = static_cast<const unsigned char*>(LockResource(loaded));
    return bytes ? std::vector<unsigned char>(bytes, bytes + SizeofResource(module, found))
                 : std::vector<unsigned char>{};
}

TEST(ModuleLibraries, TheFirstLibraryIsTheOneClientsKnow) {
    // Mapping the module as a data file is enough to read resources and runs none of its code.
    HMODULE module = LoadLibraryExA(server_tests::BuiltModulePath().c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    const std::vector<unsigned char> carried = Resource(module, 1);
    FreeLibrary(module);
    std::ifstream golden(SourceFile(PLEXUM_GOLDEN_TLB), std::ios::binary);
    ASSERT_TRUE(golden) << PLEXUM_GOLDEN_TLB;
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<unsigned char> known((std::istreambuf_iterator<char>(golden)),
                                           std::istreambuf_iterator<char>());
    // An empty reference would equal the empty vector Resource returns for an absent resource, and
    // the comparison below would then pass without comparing anything.
    ASSERT_FALSE(known.empty());
    // Comparing inside EXPECT_TRUE keeps a failure from printing both byte vectors; the sizes are
    // given instead.
    EXPECT_TRUE(carried == known) << "resource TYPELIB 1 differs from PlexumObject 1.0 ("
                                  << carried.size() << " bytes, known " << known.size() << ")";
}

TEST(ModuleLibraries, TheSecondLibraryDescribesIPlexumArrays) {
    com_ptr<ITypeLib> lib;
    // The "\2" after the file name selects the TYPELIB resource with that identifier. Without it
    // the loader takes the first library of the module.
    const std::wstring path = Wide(server_tests::BuiltModulePath()) + L"\\2";
    // REGKIND_NONE loads the library without writing to the registry.
    ASSERT_EQ(LoadTypeLibEx(path.c_str(), REGKIND_NONE, lib.put()), S_OK);
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualGUID(attr->guid, LIBID_PlexumArrays));
    EXPECT_EQ(attr->wMajorVerNum, 1);
    EXPECT_EQ(attr->wMinorVerNum, 0);
    EXPECT_EQ(attr->lcid, 0x409u);
    // The expected system kind follows the bitness of the test program itself, so the module under
    // test has to be built for the same one.
    EXPECT_EQ(attr->syskind, sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32);
    lib->ReleaseTLibAttr(attr);
    unique_bstr name;
    // Index -1 asks for the documentation of the library itself instead of one of its types.
    ASSERT_EQ(lib->GetDocumentation(-1, name.put(), nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(std::wstring(name.get()), L"PlexumArrays");
    EXPECT_EQ(lib->GetTypeInfoCount(), 1u) << "one interface, no class";

    com_ptr<ITypeInfo> dispatchForm;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(IID_IPlexumArrays, dispatchForm.put()), S_OK);
    TYPEATTR* type = nullptr;
    ASSERT_EQ(dispatchForm->GetTypeAttr(&type), S_OK);
    EXPECT_EQ(type->typekind, TKIND_DISPATCH);
    EXPECT_TRUE(type->wTypeFlags & TYPEFLAG_FDUAL);
    EXPECT_FALSE(type->wTypeFlags & TYPEFLAG_FHIDDEN) << "early binding names it";
    dispatchForm->ReleaseTypeAttr(type);

    HREFTYPE ref = 0;
    // For a dual interface, index -1 leads from the dispatch form to the function table form. Only
    // that form lists the interface's own functions without the inherited ones, which is why three
    // are expected below.
    ASSERT_EQ(dispatchForm->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref), S_OK);
    com_ptr<ITypeInfo> interfaceForm;
    ASSERT_EQ(dispatchForm->GetRefTypeInfo(ref, interfaceForm.put()), S_OK);
    ASSERT_EQ(interfaceForm->GetTypeAttr(&type), S_OK);
    // This stops the test on a mismatch because the loop below indexes both the functions and the
    // three rows of the table.
    ASSERT_EQ(type->cFuncs, 3);
    interfaceForm->ReleaseTypeAttr(type);

    struct Member {
        const wchar_t* name;
        MEMBERID id;
        INVOKEKIND kind;
        SHORT params;
        bool restricted;
    };
    // The rows stand in function table order. In this form a property's return value counts as a
    // parameter, which is the 1 of ToArray and _NewEnum.
    const Member members[] = {
        {L"ToArray", 201, INVOKE_PROPERTYGET, 1, false},
        {L"FromArray", 202, INVOKE_FUNC, 1, false},
        {L"_NewEnum", DISPID_NEWENUM, INVOKE_PROPERTYGET, 1, true},
    };
    // IPlexum's identifiers, which these must never take.
    const MEMBERID taken[] = {0, -552, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113};
    // The position k also fixes the slot: member 2 is expected at (7 + 2) * 8 = 72 bytes in a
    // 64-bit build and at 36 in a 32-bit one.
    for (UINT k = 0; k < 3; ++k) {
        FUNCDESC* f = nullptr;
        ASSERT_EQ(interfaceForm->GetFuncDesc(k, &f), S_OK);
        unique_bstr fname;
        interfaceForm->GetDocumentation(f->memid, fname.put(), nullptr, nullptr, nullptr);
        SCOPED_TRACE(testing::Message() << "member " << k);
        EXPECT_EQ(std::wstring(fname.get()), members[k].name);
        EXPECT_EQ(f->memid, members[k].id);
        EXPECT_EQ(f->invkind, members[k].kind);
        EXPECT_EQ(f->cParams, members[k].params);
        EXPECT_EQ((f->wFuncFlags & FUNCFLAG_FRESTRICTED) != 0, members[k].restricted);
        // After IDispatch's seven slots, in order.
        EXPECT_EQ(f->oVft, static_cast<SHORT>((7 + k) * sizeof(void*)));
        for (MEMBERID id : taken) EXPECT_NE(f->memid, id);
        interfaceForm->ReleaseFuncDesc(f);
    }
}

}  // namespace
