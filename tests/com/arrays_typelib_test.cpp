// The module's two type libraries: PlexumObject (resource 1) byte for byte
// as clients have always read it, and PlexumArrays 1.1 (resource 2) with the
// interface IPlexumArrays as it shipped in 1.0, and IPlexumArrays2 derived
// from it, their members, identifiers and argument orders.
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

// Widens byte by byte with no code page, so a module path comes through right only if it is plain
// ASCII.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A file of the source tree as Wine's programs see it: on drive Z:.
std::string SourceFile(std::string path) {
    // An empty path, or one that does not start with a slash, is returned as it is. "/src/a.tlb"
    // becomes "Z:\src\a.tlb".
    if (path.empty() || path[0] != '/') return path;
    for (char& c : path)
        if (c == '/') c = '\\';
    return "Z:" + path;
}

// Copies the bytes out, so the result outlives the module. A resource that is not found and one
// that cannot be locked both come back as an empty vector.
std::vector<unsigned char> Resource(HMODULE module, int id) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), L"TYPELIB");
    if (!found) return {};
    HGLOBAL loaded = LoadResource(module, found);
    const auto* bytes = static_cast<const unsigned char*>(LockResource(loaded));
    return bytes ? std::vector<unsigned char>(bytes, bytes + SizeofResource(module, found))
                 : std::vector<unsigned char>{};
}

TEST(ModuleLibraries, TheFirstLibraryIsTheOneClientsKnow) {
    // Mapping the module as a data file is enough for the resource functions and runs none of its
    // start-up code.
    HMODULE module = LoadLibraryExA(server_tests::BuiltModulePath().c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    const std::vector<unsigned char> carried = Resource(module, 1);
    // Safe to let go here only because Resource returned a copy; a pointer from LockResource would
    // now dangle.
    FreeLibrary(module);
    // Text mode would turn CR LF pairs into LF and stop at a 0x1A byte, and the comparison would
    // fail on an equal library.
    std::ifstream golden(SourceFile(PLEXUM_GOLDEN_TLB), std::ios::binary);
    ASSERT_TRUE(golden) << PLEXUM_GOLDEN_TLB;
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    const std::vector<unsigned char> known((std::istreambuf_iterator<char>(golden)),
                                           std::istreambuf_iterator<char>());
    // Without this check an empty golden file would equal the empty vector that stands for a
    // missing resource, and the test would pass on nothing.
    ASSERT_FALSE(known.empty());
    EXPECT_TRUE(carried == known) << "resource TYPELIB 1 differs from PlexumObject 1.0 ("
                                  << carried.size() << " bytes, known " << known.size() << ")";
}

TEST(ModuleLibraries, TheSecondLibraryDescribesIPlexumArrays) {
    com_ptr<ITypeLib> lib;
    // LoadTypeLibEx takes a trailing "\2" as the number of the TYPELIB resource. Without it the
    // module's first library would be loaded.
    const std::wstring path = Wide(server_tests::BuiltModulePath()) + L"\\2";
    // REGKIND_NONE keeps the load from registering the library on the machine that runs the tests.
    ASSERT_EQ(LoadTypeLibEx(path.c_str(), REGKIND_NONE, lib.put()), S_OK);
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualGUID(attr->guid, LIBID_PlexumArrays));
    EXPECT_EQ(attr->wMajorVerNum, 1);
    EXPECT_EQ(attr->wMinorVerNum, 1);
    EXPECT_EQ(attr->lcid, 0x409u);
    // The expected value follows the bitness of the test program, so the library must be built for
    // the same one.
    EXPECT_EQ(attr->syskind, sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32);
    lib->ReleaseTLibAttr(attr);
    unique_bstr name;
    // Index -1 asks for the name of the library itself; 0 and up would name its types.
    ASSERT_EQ(lib->GetDocumentation(-1, name.put(), nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(std::wstring(name.get()), L"PlexumArrays");
    EXPECT_EQ(lib->GetTypeInfoCount(), 2u) << "two interfaces, no class";

    com_ptr<ITypeInfo> dispatchForm;
    // For a dual interface the library hands out the dispatch form here, hence TKIND_DISPATCH
    // below. The function-table form has to be reached through it.
    ASSERT_EQ(lib->GetTypeInfoOfGuid(IID_IPlexumArrays, dispatchForm.put()), S_OK);
    TYPEATTR* type = nullptr;
    ASSERT_EQ(dispatchForm->GetTypeAttr(&type), S_OK);
    EXPECT_EQ(type->typekind, TKIND_DISPATCH);
    EXPECT_TRUE(type->wTypeFlags & TYPEFLAG_FDUAL);
    EXPECT_FALSE(type->wTypeFlags & TYPEFLAG_FHIDDEN) << "early binding names it";
    dispatchForm->ReleaseTypeAttr(type);

    HREFTYPE ref = 0;
    // On the dispatch form of a dual interface, index -1 leads to the function-table form, whose
    // descriptions carry the slot offsets checked below.
    ASSERT_EQ(dispatchForm->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref), S_OK);
    com_ptr<ITypeInfo> interfaceForm;
    ASSERT_EQ(dispatchForm->GetRefTypeInfo(ref, interfaceForm.put()), S_OK);
    ASSERT_EQ(interfaceForm->GetTypeAttr(&type), S_OK);
    ASSERT_EQ(type->cFuncs, 3);
    interfaceForm->ReleaseTypeAttr(type);

    struct Member {
        const wchar_t* name;
        MEMBERID id;
        INVOKEKIND kind;
        // In the function-table form the return value counts as a parameter, which gives the
        // property ToArray its 1.
        SHORT params;
        bool restricted;
    };
    const Member members[] = {
        {L"ToArray", 201, INVOKE_PROPERTYGET, 1, false},
        {L"FromArray", 202, INVOKE_FUNC, 1, false},
        {L"_NewEnum", DISPID_NEWENUM, INVOKE_PROPERTYGET, 1, true},
    };
    // IPlexum's identifiers, which these must never take.
    const MEMBERID taken[] = {0, -552, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113};
    // Functions are fetched by position, so the rows of members must stand in the interface's
    // order. Slot 7 is the first after IUnknown's three and IDispatch's four: with 8-byte pointers
    // ToArray is at offset 56 and _NewEnum at 72.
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

// The successor: dual, derived from IPlexumArrays, its members after the
// three of IPlexumArrays with the names and argument orders scripts spell.
TEST(ModuleLibraries, TheSecondLibraryDescribesIPlexumArrays2) {
    com_ptr<ITypeLib> lib;
    const std::wstring path = Wide(server_tests::BuiltModulePath()) + L"\\2";
    ASSERT_EQ(LoadTypeLibEx(path.c_str(), REGKIND_NONE, lib.put()), S_OK);
    com_ptr<ITypeInfo> dispatchForm;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(IID_IPlexumArrays2, dispatchForm.put()), S_OK);
    TYPEATTR* type = nullptr;
    ASSERT_EQ(dispatchForm->GetTypeAttr(&type), S_OK);
    EXPECT_EQ(type->typekind, TKIND_DISPATCH);
    EXPECT_TRUE(type->wTypeFlags & TYPEFLAG_FDUAL);
    dispatchForm->ReleaseTypeAttr(type);

    HREFTYPE ref = 0;
    ASSERT_EQ(dispatchForm->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref), S_OK);
    com_ptr<ITypeInfo> interfaceForm;
    ASSERT_EQ(dispatchForm->GetRefTypeInfo(ref, interfaceForm.put()), S_OK);
    ASSERT_EQ(interfaceForm->GetTypeAttr(&type), S_OK);
    // Counts only the interface's own functions. The three it inherits are described by its base.
    ASSERT_EQ(type->cFuncs, 8);
    interfaceForm->ReleaseTypeAttr(type);
    // Its base is IPlexumArrays.
    ASSERT_EQ(interfaceForm->GetRefTypeOfImplType(0, &ref), S_OK);
    com_ptr<ITypeInfo> base;
    ASSERT_EQ(interfaceForm->GetRefTypeInfo(ref, base.put()), S_OK);
    ASSERT_EQ(base->GetTypeAttr(&type), S_OK);
    EXPECT_TRUE(IsEqualGUID(type->guid, IID_IPlexumArrays));
    base->ReleaseTypeAttr(type);

    struct Member {
        const wchar_t* names;  // the member, then its arguments, space-separated
        MEMBERID id;
        // Sort has all four of its arguments optional, Find three of five.
        SHORT optional;
    };
    const Member members[] = {
        {L"Sort nDim keys descending compare", 203, 4},
        {L"Find value nDim key compare pIndex", 204, 3},
        {L"Search value nDim key compare pIndex", 205, 3},
        {L"Reverse nDim", 206, 1},
        {L"Transpose dim1 dim2", 207, 2},
        {L"Slice nDim first last pArray", 208, 0},
        {L"InsertRange nDim index count", 209, 0},
        {L"DeleteRange nDim index count", 210, 0},
    };
    // Slots start at 10, so with 8-byte pointers Sort is at offset 80 and DeleteRange, with k = 7,
    // at 17 * 8 = 136.
    for (UINT k = 0; k < 8; ++k) {
        FUNCDESC* f = nullptr;
        ASSERT_EQ(interfaceForm->GetFuncDesc(k, &f), S_OK);
        SCOPED_TRACE(testing::Message() << "member " << k);
        // Six places hold the longest rows exactly: Find and Search have a name and five
        // arguments. A longer member needs a larger array here and in the GetNames call.
        BSTR names[6] = {};
        UINT count = 0;
        ASSERT_EQ(interfaceForm->GetNames(f->memid, names, 6, &count), S_OK);
        std::wstring joined;
        // GetNames gives the member first and then its arguments, so one joined string checks
        // spelling and order together. Each BSTR is the caller's to free once copied.
        for (UINT n = 0; n < count; ++n) {
            joined += (n ? L" " : L"") + std::wstring(names[n]);
            SysFreeString(names[n]);
        }
        EXPECT_EQ(joined, members[k].names);
        EXPECT_EQ(f->memid, members[k].id);
        EXPECT_EQ(f->invkind, INVOKE_FUNC);
        EXPECT_EQ(f->cParamsOpt, members[k].optional);  // optional VARIANTs, no vararg list
        SHORT optional = 0;
        // The flag on each parameter is stored apart from the total in cParamsOpt, so both are
        // compared with the row.
        for (SHORT p = 0; p < f->cParams; ++p) {
            if (f->lprgelemdescParam[p].paramdesc.wParamFlags & PARAMFLAG_FOPT) ++optional;
        }
        EXPECT_EQ(optional, members[k].optional);
        // After IDispatch's seven slots and IPlexumArrays' three.
        EXPECT_EQ(f->oVft, static_cast<SHORT>((10 + k) * sizeof(void*)));
        interfaceForm->ReleaseFuncDesc(f);
    }
}

}  // namespace
