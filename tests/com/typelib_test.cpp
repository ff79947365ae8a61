// The type library that the built module carries as its resource, checked
// entry by entry: PlexumObject, IPlexum and Plexum as clients rely on them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object/guids.h"
#include "platform/raii.h"
#include "server/built_module.h"

namespace {

using platform::com_ptr;
using platform::unique_bstr;

// The module under test: Plexum32.dll or Plexum64.dll, the same library in
// both but for the system kind.
com_ptr<ITypeLib> LoadModuleLibrary() {
    // The pointer comes back empty when the load fails, so a caller has to test it before use; the
    // fixture does so in SetUp.
    com_ptr<ITypeLib> lib;
    const std::string narrow = server_tests::BuiltModulePath();
    // Each char is widened by itself, with no code page conversion, so the module path has to be
    // plain ASCII.
    const std::wstring path(narrow.begin(), narrow.end());
    // REGKIND_NONE reads the library without registering it, so a test run leaves the registry as
    // it was. The check is an EXPECT because a fatal gtest assertion can only stand in a function
    // that returns void.
    EXPECT_EQ(S_OK, LoadTypeLibEx(path.c_str(), REGKIND_NONE, lib.put())) << narrow;
    return lib;
}

// A null BSTR counts as an empty string by COM convention, but here it becomes "<null>" so that a
// missing text and an empty one compare as different. The length comes from the BSTR's own prefix,
// not from a search for a terminator.
std::wstring Text(BSTR s) { return s ? std::wstring(s, SysStringLen(s)) : L"<null>"; }

// "I2", "PTR I4", "PTR SAFEARRAY VARIANT", "PTR DISPATCH", ...
std::string TypeText(const TYPEDESC& t) {
    // Only a pointer and a SAFEARRAY carry a nested description in lptdesc, so only these two
    // recurse, and the text reads from the outside in. VT_PTR to VT_SAFEARRAY to VT_VARIANT gives
    // "PTR SAFEARRAY VARIANT".
    switch (t.vt) {
        case VT_PTR: return "PTR " + TypeText(*t.lptdesc);
        case VT_SAFEARRAY: return "SAFEARRAY " + TypeText(*t.lptdesc);
        case VT_I2: return "I2";
        case VT_I4: return "I4";
        case VT_BOOL: return "BOOL";
        case VT_VARIANT: return "VARIANT";
        case VT_DISPATCH: return "DISPATCH";
        case VT_HRESULT: return "HRESULT";
        case VT_VOID: return "VOID";
        // A type not listed above still gets a distinct text, so a mismatch prints its number
        // instead of passing: VT_BSTR, which is 8, reads "vt8".
        default: return "vt" + std::to_string(t.vt);
    }
}

// The flag sets are compared for equality, so a parameter with one flag too many fails just as one
// with a flag missing does.
constexpr USHORT In = PARAMFLAG_FIN;
constexpr USHORT Out = PARAMFLAG_FOUT;
constexpr USHORT OutRetval = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;
constexpr USHORT InOpt = PARAMFLAG_FIN | PARAMFLAG_FOPT;

// The type is held as the text that TypeText builds, which lets a table row be compared with a
// nested TYPEDESC by one string comparison.
struct Param {
    const wchar_t* name;   // null: the unnamed value of a property put
    const char* type;
    USHORT flags;
};

// One expected entry of the function table. A property that can be read and written takes two rows
// with the same name and id, told apart by kind, because the type library describes the get and
// the put as separate functions.
struct Member {
    const wchar_t* name;
    INVOKEKIND kind;
    MEMBERID id;
    const char* result;
    // Compared with cParamsOpt, which counts the optional VARIANT parameters and takes -1 for a
    // trailing SAFEARRAY of arguments.
    SHORT optional;        // -1: vararg
    std::vector<Param> params;
    const wchar_t* help;
};

// Builds the ten indices shared by both Value rows. The first is a required Long and the other
// nine are optional VARIANTs, which is why those rows expect 9 optional parameters although each
// has 11 in all.
std::vector<Param> ValueIndices() {
    std::vector<Param> p{{L"Index1", "I4", In}};
    for (int i = 2; i <= 10; ++i) {
        // The table starts at the second index, hence the offset of two below: i = 2 reads
        // names[0] and i = 10 reads names[8]. Widening the loop needs more names here.
        static const wchar_t* names[] = {L"index2", L"index3", L"index4", L"index5", L"index6",
                                         L"index7", L"index8", L"index9", L"index10"};
        p.push_back({names[i - 2], "VARIANT", InOpt});
    }
    return p;
}

// The list is taken by value, so the appended parameter goes into a copy of its own. It must come
// last: a [retval] or the new value of a property put closes the parameter list.
std::vector<Param> With(std::vector<Param> p, Param last) {
    p.push_back(last);
    return p;
}

// The get and the put share one text each here. The test looks documentation up by member id, and
// an id alone cannot tell the two halves of a property apart.
const wchar_t* const ValueHelp = L"Sets/returns the value of an individual array element";
const wchar_t* const AutoReDimHelp =
    L"Controls how the array redimensions when the last element is deleted";

// The members in function-table order, from position 7.
const std::vector<Member>& Members() {
    // Built on the first call and shared from then on. The order of the rows is part of what is
    // tested: row i stands for slot 7 + i, so Count is slot 7, the Value put is slot 11 and the
    // AutoReDim put, row 16, is slot 23. Moving a row changes the slot it is checked against.
    static const std::vector<Member> members = {
        {L"Count", INVOKE_PROPERTYGET, 101, "HRESULT", 0,
         {{L"nDim", "I2", In}, {L"pCount", "PTR I4", OutRetval}},
         L"Returns the number of elements for a given dimension"},
        {L"LowerBound", INVOKE_PROPERTYGET, 108, "HRESULT", 0,
         {{L"nDim", "I2", In}, {L"pLower", "PTR I4", OutRetval}},
         L"Returns the lower bound for a given dimension"},
        {L"UpperBound", INVOKE_PROPERTYGET, 109, "HRESULT", 0,
         {{L"nDim", "I2", In}, {L"pUpper", "PTR I4", OutRetval}},
         L"Returns the upper bound for a given dimension"},
        {L"Value", INVOKE_PROPERTYGET, DISPID_VALUE, "HRESULT", 9,
         With(ValueIndices(), {L"pVar", "PTR VARIANT", OutRetval}), ValueHelp},
        {L"Value", INVOKE_PROPERTYPUT, DISPID_VALUE, "HRESULT", 9,
         With(ValueIndices(), {nullptr, "VARIANT", In}), ValueHelp},
        {L"DataSource", INVOKE_PROPERTYGET, 104, "HRESULT", 0,
         {{L"ppDisp", "PTR DISPATCH", OutRetval}},
         L"Returns an object recognized as a data source by Quor bound controls"},
        {L"AboutBox", INVOKE_FUNC, -552, "VOID", 0, {},
         L"Displays a dialog box with information about the array object"},
        {L"Clear", INVOKE_FUNC, 103, "VOID", 0, {},
         L"Deallocates all data associated with the array object while preserving its "
         L"dimensions"},
        {L"Set", INVOKE_FUNC, 102, "HRESULT", -1,
         {{L"var", "VARIANT", In}, {L"ppIndices", "PTR SAFEARRAY VARIANT", In}},
         L"Assigns a value to an array element"},
        {L"Get", INVOKE_FUNC, 112, "HRESULT", -1,
         {{L"pVar", "PTR VARIANT", Out}, {L"ppIndices", "PTR SAFEARRAY VARIANT", In}},
         L"Retrieves the value of an array element"},
        {L"ReDim", INVOKE_FUNC, 105, "HRESULT", -1,
         {{L"ppIndices", "PTR SAFEARRAY VARIANT", In}},
         L"Sets the dimensions of an array object while preserving its data"},
        {L"Insert", INVOKE_FUNC, 106, "HRESULT", 0, {{L"nDim", "I2", In}, {L"index", "I4", In}},
         L"Inserts a new index for a given dimension while preserving and moving elements "
         L"appropriately"},
        {L"Delete", INVOKE_FUNC, 107, "HRESULT", 0, {{L"nDim", "I2", In}, {L"index", "I4", In}},
         L"Deletes an index from a given dimension while preserving and moving elements "
         L"appropriately"},
        {L"InsertDim", INVOKE_FUNC, 110, "HRESULT", 0,
         {{L"nDim", "I2", In}, {L"LowerBound", "I4", In}, {L"UpperBound", "I4", In}},
         L"Inserts a new dimension into an array object while preserving its data"},
        {L"DeleteDim", INVOKE_FUNC, 111, "HRESULT", 0, {{L"nDim", "I2", In}},
         L"Deletes a given dimension from an array object while preserving its data"},
        {L"AutoReDim", INVOKE_PROPERTYGET, 113, "HRESULT", 0,
         {{L"bVal", "PTR BOOL", OutRetval}}, AutoReDimHelp},
        {L"AutoReDim", INVOKE_PROPERTYPUT, 113, "HRESULT", 0, {{nullptr, "BOOL", In}},
         AutoReDimHelp},
    };
    return members;
}

// gtest makes a new fixture for each test, so each one loads the library afresh and holds its own
// reference to it.
class TypeLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        lib = LoadModuleLibrary();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use lib
        // without checking it again.
        ASSERT_TRUE(lib);
    }
    // The dispatch form stored under the IID and the interface form of the
    // dual interface.
    com_ptr<ITypeInfo> DispatchForm() {
        // For a dual interface the lookup by IID yields the dispatch form, which is also what the
        // library lists at index 0.
        com_ptr<ITypeInfo> info;
        EXPECT_EQ(S_OK, lib->GetTypeInfoOfGuid(IID_IPlexum, info.put()));
        return info;
    }
    com_ptr<ITypeInfo> InterfaceForm() {
        com_ptr<ITypeInfo> dispatch = DispatchForm();
        // Index -1 is the documented way to ask the dispatch form of a dual interface for its
        // vtable form. The handle it returns has meaning only to the type info that gave it, so
        // the same object has to resolve it.
        HREFTYPE ref = 0;
        EXPECT_EQ(S_OK, dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref));
        com_ptr<ITypeInfo> info;
        EXPECT_EQ(S_OK, dispatch->GetRefTypeInfo(ref, info.put()));
        return info;
    }
    com_ptr<ITypeLib> lib;
};

TEST_F(TypeLibraryTest, LibraryAttributes) {
    // The attribute block belongs to the library and is only lent: it must go back through
    // ReleaseTLibAttr, and nothing may read it afterwards.
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(S_OK, lib->GetLibAttr(&attr));
    EXPECT_TRUE(IsEqualGUID(attr->guid, LIBID_PlexumObject));
    EXPECT_EQ(0x409u, attr->lcid);
    // widl --win32 for Plexum32.dll, --win64 for Plexum64.dll.
    EXPECT_EQ(sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32, attr->syskind);
    EXPECT_EQ(1, attr->wMajorVerNum);
    EXPECT_EQ(0, attr->wMinorVerNum);
    // The library declares no flags; the loader adds LIBFLAG_FHASDISKIMAGE
    // for a library read from a file.
    EXPECT_EQ(0, attr->wLibFlags & ~LIBFLAG_FHASDISKIMAGE);
    lib->ReleaseTLibAttr(attr);

    unique_bstr name, doc, helpFile;
    // Starts at a value the library should not return, so the later check for 0 proves that the
    // call wrote it.
    DWORD context = 99;
    // Member -1 asks for the documentation of the library itself instead of one of its types.
    ASSERT_EQ(S_OK, lib->GetDocumentation(-1, name.put(), doc.put(), &context, helpFile.put()));
    EXPECT_EQ(L"PlexumObject", Text(name.get()));
    EXPECT_EQ(L"Quor Plexum Object", Text(doc.get()));
    EXPECT_EQ(0u, context);
    // No help file is declared, so the string has to stay null, not merely empty.
    EXPECT_FALSE(helpFile);

    // The dual interface counts once although it can be read in two forms, so with the coclass
    // there are two entries. Their order is fixed as well: the interface first, then the class.
    ASSERT_EQ(2u, lib->GetTypeInfoCount());
    TYPEKIND kind;
    ASSERT_EQ(S_OK, lib->GetTypeInfoType(0, &kind));
    EXPECT_EQ(TKIND_DISPATCH, kind);
    ASSERT_EQ(S_OK, lib->GetTypeInfoType(1, &kind));
    EXPECT_EQ(TKIND_COCLASS, kind);
    // The kind alone does not say which interface sits at index 0, so its IID is read too.
    com_ptr<ITypeInfo> first;
    ASSERT_EQ(S_OK, lib->GetTypeInfo(0, first.put()));
    TYPEATTR* ta = nullptr;
    ASSERT_EQ(S_OK, first->GetTypeAttr(&ta));
    EXPECT_TRUE(IsEqualGUID(ta->guid, IID_IPlexum));
    first->ReleaseTypeAttr(ta);
}

TEST_F(TypeLibraryTest, InterfaceAttributes) {
    com_ptr<ITypeInfo> dispatch = DispatchForm();
    ASSERT_TRUE(dispatch);
    TYPEATTR* ta = nullptr;
    ASSERT_EQ(S_OK, dispatch->GetTypeAttr(&ta));
    EXPECT_EQ(TKIND_DISPATCH, ta->typekind);
    // The library stores one description of the dual interface, flags
    // 0x1150, from which the loader derives both forms. Wine reports the
    // dispatch form without TYPEFLAG_FOLEAUTOMATION; the interface form below
    // carries the stored flags exactly.
    EXPECT_EQ(0x1150, ta->wTypeFlags | TYPEFLAG_FOLEAUTOMATION);
    EXPECT_EQ(0, ta->wMajorVerNum);
    EXPECT_EQ(0, ta->wMinorVerNum);
    dispatch->ReleaseTypeAttr(ta);

    unique_bstr name, doc;
    DWORD context = 99;
    ASSERT_EQ(S_OK, dispatch->GetDocumentation(MEMBERID_NIL, name.put(), doc.put(), &context,
                                               nullptr));
    EXPECT_EQ(L"IPlexum", Text(name.get()));
    EXPECT_EQ(L"Quor Plexum Object", Text(doc.get()));
    EXPECT_EQ(0u, context);

    // From here on the vtable form is examined. The variable ta is used again, which is allowed
    // because the earlier block has already been given back.
    com_ptr<ITypeInfo> vtable = InterfaceForm();
    ASSERT_TRUE(vtable);
    ASSERT_EQ(S_OK, vtable->GetTypeAttr(&ta));
    EXPECT_EQ(TKIND_INTERFACE, ta->typekind);
    EXPECT_EQ(TYPEFLAG_FHIDDEN | TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE,
              ta->wTypeFlags);
    // The same value once more as a plain number, so that it is pinned apart from the names: 0x10
    // + 0x40 + 0x100 + 0x1000 = 0x1150.
    EXPECT_EQ(0x1150, ta->wTypeFlags);
    EXPECT_TRUE(IsEqualGUID(ta->guid, IID_IPlexum));
    EXPECT_EQ(17, ta->cFuncs);
    // cFuncs counts the interface's own 17 functions, while the table size also covers the seven
    // inherited slots and is in bytes: 24 slots take 96 bytes with 4-byte pointers and 192 with
    // 8-byte ones.
    EXPECT_EQ(24 * sizeof(void*), ta->cbSizeVft);
    EXPECT_EQ(1, ta->cImplTypes);
    vtable->ReleaseTypeAttr(ta);

    // The interface form derives from IDispatch of the standard library.
    HREFTYPE baseRef = 0;
    // For an interface, implemented type 0 is its base. The handle is resolved by the type info
    // that returned it, as in InterfaceForm.
    ASSERT_EQ(S_OK, vtable->GetRefTypeOfImplType(0, &baseRef));
    com_ptr<ITypeInfo> base;
    ASSERT_EQ(S_OK, vtable->GetRefTypeInfo(baseRef, base.put()));
    ASSERT_EQ(S_OK, base->GetTypeAttr(&ta));
    EXPECT_TRUE(IsEqualGUID(ta->guid, IID_IDispatch));
    base->ReleaseTypeAttr(ta);
    // Goes from the base interface back to the library that defines it, which shows that IDispatch
    // is imported and not described again in the module's own library.
    com_ptr<ITypeLib> stdole;
    UINT index = 0;
    ASSERT_EQ(S_OK, base->GetContainingTypeLib(stdole.put(), &index));
    TLIBATTR* la = nullptr;
    ASSERT_EQ(S_OK, stdole->GetLibAttr(&la));
    const GUID LIBID_stdole2 = {0x00020430, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    EXPECT_TRUE(IsEqualGUID(la->guid, LIBID_stdole2));
    EXPECT_EQ(2, la->wMajorVerNum);
    EXPECT_EQ(0, la->wMinorVerNum);
    stdole->ReleaseTLibAttr(la);
}

// Walks the interface form and the table side by side. Each entry is checked three ways: its
// FUNCDESC, the names found by its id, and the documentation found by its id.
TEST_F(TypeLibraryTest, EveryMemberAsClientsCallIt) {
    com_ptr<ITypeInfo> vtable = InterfaceForm();
    ASSERT_TRUE(vtable);
    const auto& members = Members();
    ASSERT_EQ(17u, members.size());
    // The interface form numbers only its own functions, so index 0 here is already slot 7. The
    // trace prints the slot, which is also the index in the dispatch form.
    for (UINT i = 0; i < members.size(); ++i) {
        const Member& m = members[i];
        SCOPED_TRACE(testing::Message() << "position " << 7 + i);
        FUNCDESC* fd = nullptr;
        ASSERT_EQ(S_OK, vtable->GetFuncDesc(i, &fd));
        EXPECT_EQ(m.id, fd->memid);
        EXPECT_EQ(m.kind, fd->invkind);
        EXPECT_EQ(FUNC_PUREVIRTUAL, fd->funckind);
        EXPECT_EQ(CC_STDCALL, fd->callconv);
        EXPECT_EQ(0, fd->wFuncFlags);
        // oVft is a byte offset, not a slot number. For the Value put, i = 4, it is 11 * 4 = 44 in
        // a 32-bit build and 11 * 8 = 88 in a 64-bit one.
        EXPECT_EQ(static_cast<SHORT>((7 + i) * sizeof(void*)), fd->oVft);
        EXPECT_EQ(m.result, TypeText(fd->elemdescFunc.tdesc));
        EXPECT_EQ(m.optional, fd->cParamsOpt);
        // This one has to be fatal: the loop below uses the library's count to index the expected
        // parameters and would run past their end if there were fewer.
        ASSERT_EQ(static_cast<SHORT>(m.params.size()), fd->cParams);
        for (SHORT p = 0; p < fd->cParams; ++p) {
            SCOPED_TRACE(testing::Message() << "parameter " << p);
            const ELEMDESC& e = fd->lprgelemdescParam[p];
            EXPECT_EQ(m.params[p].type, TypeText(e.tdesc));
            EXPECT_EQ(m.params[p].flags, e.paramdesc.wParamFlags);
        }

        // Names: the member, then each named parameter; the value of a
        // property put has none.
        BSTR names[16] = {};
        UINT count = 0;
        ASSERT_EQ(S_OK, vtable->GetNames(fd->memid, names, 16, &count));
        std::vector<std::wstring> got;
        for (UINT n = 0; n < count; ++n) {
            // The text is copied before the string is freed, because GetNames hands the ownership
            // of each returned BSTR to the caller.
            got.push_back(Text(names[n]));
            SysFreeString(names[n]);
        }
        // For Count this builds Count, nDim, pCount, in the order in which GetNames reports them.
        std::vector<std::wstring> want{m.name};
        for (const Param& p : m.params)
            if (p.name) want.push_back(p.name);
        // GetNames finds the first function with the id: for a property that
        // is the get, whose names the put shares apart from its value.
        if (m.kind == INVOKE_PROPERTYPUT) {
            // Looking up the Value put yields the names of the get, which end in pVar; the list
            // wanted for the put has no such entry, so only the member name is compared.
            EXPECT_EQ(got.front(), m.name);
        } else {
            EXPECT_EQ(want, got);
        }

        unique_bstr name, doc;
        DWORD context = 99;
        ASSERT_EQ(S_OK, vtable->GetDocumentation(fd->memid, name.put(), doc.put(), &context,
                                                 nullptr));
        EXPECT_EQ(m.name, Text(name.get()));
        EXPECT_EQ(m.help, Text(doc.get()));
        EXPECT_EQ(0u, context);
        // Released last, since fd->memid is still read by the two lookups above.
        vtable->ReleaseFuncDesc(fd);
    }
}

// The dispatch form lists the seven slots of IUnknown and IDispatch, then the
// members, at the same positions.
TEST_F(TypeLibraryTest, DispatchFormHasTwentyFourSlots) {
    com_ptr<ITypeInfo> dispatch = DispatchForm();
    ASSERT_TRUE(dispatch);
    TYPEATTR* ta = nullptr;
    ASSERT_EQ(S_OK, dispatch->GetTypeAttr(&ta));
    // Copied out first, because the attribute block may not be read once it is released. The check
    // is fatal as the loop bound, less seven, indexes the table of members.
    const WORD funcs = ta->cFuncs;
    dispatch->ReleaseTypeAttr(ta);
    ASSERT_EQ(24, funcs);
    // Starts behind the inherited slots, whose entries are not examined. Slot 10, for example, is
    // compared with row 3, the Value get.
    for (UINT i = 7; i < funcs; ++i) {
        FUNCDESC* fd = nullptr;
        ASSERT_EQ(S_OK, dispatch->GetFuncDesc(i, &fd));
        EXPECT_EQ(Members()[i - 7].id, fd->memid) << "position " << i;
        EXPECT_EQ(Members()[i - 7].kind, fd->invkind) << "position " << i;
        dispatch->ReleaseFuncDesc(fd);
    }
}

TEST_F(TypeLibraryTest, CoclassAttributes) {
    com_ptr<ITypeInfo> coclass;
    ASSERT_EQ(S_OK, lib->GetTypeInfoOfGuid(CLSID_Plexum, coclass.put()));
    TYPEATTR* ta = nullptr;
    ASSERT_EQ(S_OK, coclass->GetTypeAttr(&ta));
    EXPECT_EQ(TKIND_COCLASS, ta->typekind);
    // Compared for equality, so the class may be created by clients and carries no further flag,
    // such as hidden, licensed or control.
    EXPECT_EQ(TYPEFLAG_FCANCREATE, ta->wTypeFlags);
    EXPECT_EQ(0, ta->wMajorVerNum);
    EXPECT_EQ(0, ta->wMinorVerNum);
    EXPECT_EQ(1, ta->cImplTypes);
    coclass->ReleaseTypeAttr(ta);

    unique_bstr name, doc;
    ASSERT_EQ(S_OK, coclass->GetDocumentation(MEMBERID_NIL, name.put(), doc.put(), nullptr,
                                              nullptr));
    EXPECT_EQ(L"Plexum", Text(name.get()));
    EXPECT_EQ(L"Quor Plexum Object", Text(doc.get()));

    INT flags = 0;
    ASSERT_EQ(S_OK, coclass->GetImplTypeFlags(0, &flags));
    // Equality also rules out the source flag: the single interface is one the class implements,
    // not one it raises events on.
    EXPECT_EQ(IMPLTYPEFLAG_FDEFAULT, flags);
    HREFTYPE ref = 0;
    // The default interface is reached through the class and identified by its IID, since a
    // reference handle by itself says nothing about its target.
    ASSERT_EQ(S_OK, coclass->GetRefTypeOfImplType(0, &ref));
    com_ptr<ITypeInfo> iface;
    ASSERT_EQ(S_OK, coclass->GetRefTypeInfo(ref, iface.put()));
    ASSERT_EQ(S_OK, iface->GetTypeAttr(&ta));
    EXPECT_TRUE(IsEqualGUID(ta->guid, IID_IPlexum));
    iface->ReleaseTypeAttr(ta);
}

// Names that script hosts resolve through the library.
TEST_F(TypeLibraryTest, NamesResolveToTheirDispatchIds) {
    com_ptr<ITypeInfo> vtable = InterfaceForm();
    ASSERT_TRUE(vtable);
    // The last two names differ in case from the declared ReDim and Get, because name lookup in a
    // type library ignores case.
    const struct {
        const wchar_t* name;
        MEMBERID id;
    } cases[] = {{L"Value", 0}, {L"AboutBox", -552}, {L"Count", 101}, {L"AutoReDim", 113},
                 {L"redim", 105}, {L"GET", 112}};
    for (const auto& c : cases) {
        // GetIDsOfNames takes an array of non-const strings, although it only reads them. With a
        // count of one, the address of this variable serves as the array.
        LPOLESTR name = const_cast<LPOLESTR>(c.name);
        // Not an id of any case, so a lookup that writes nothing cannot pass by chance.
        MEMBERID id = 12345;
        EXPECT_EQ(S_OK, vtable->GetIDsOfNames(&name, 1, &id)) << c.name;
        EXPECT_EQ(c.id, id) << c.name;
    }
}

}  // namespace
