// A C++ client that uses Plexum with nothing registered. Its application
// manifest (in the package regfree_client.x86.manifest and
// regfree_client.x64.manifest, made from regfree_client.manifest.in) names
// the assembly Plexum.<module>,
// whose manifest lies beside the module in the program's directory; the
// platform builds the program's activation context from the two, and COM
// finds the class, its ProgIDs and the type library there.
//
// Run it from a directory holding the program, the module and the module's
// assembly manifest. It prints one line per step and, last, "N passed,
// M failed"; it exits 0 only when every step passed. From the package's
// examples folder, Makefile.mingw and Makefile.msvc build it with its
// manifest embedded, into build-<x86|x64>\regfree\ beside the module.
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "plexum_arrays_h.h"
#include "plexum_h.h"

namespace {

int passed = 0;
int failed = 0;

void Check(bool ok, const char* what, HRESULT hr = S_OK) {
    if (ok) {
        ++passed;
        std::printf("ok      %s\n", what);
    } else {
        ++failed;
        std::printf("FAILED  %s (0x%08lX)\n", what, static_cast<unsigned long>(hr));
    }
}

VARIANT Long(LONG value) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_I4;
    V_I4(&v) = value;
    return v;
}

VARIANT Omitted() {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_ERROR;
    V_ERROR(&v) = DISP_E_PARAMNOTFOUND;
    return v;
}

// The directory part of a path, with its last backslash.
std::wstring Directory(const wchar_t* path) {
    std::wstring text(path);
    return text.substr(0, text.find_last_of(L'\\') + 1);
}

std::wstring ModulePath(HMODULE module) {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(path) : std::wstring();
}

// Dimensions the array as (1 To rows, 0 To columns - 1).
HRESULT Dimension(IPlexum* plexum, LONG rows, LONG columns) {
    SAFEARRAY* bounds = SafeArrayCreateVector(VT_VARIANT, 0, 4);
    if (!bounds) return E_OUTOFMEMORY;
    const LONG values[4] = {1, rows, 0, columns - 1};
    for (LONG i = 0; i < 4; ++i) {
        VARIANT v = Long(values[i]);
        SafeArrayPutElement(bounds, &i, &v);
    }
    const HRESULT hr = plexum->ReDim(&bounds);
    SafeArrayDestroy(bounds);
    return hr;
}

void UseTheObject(IPlexum* plexum) {
    Check(SUCCEEDED(Dimension(plexum, 3, 2)), "ReDim(1 To 3, 0 To 1)");
    const VARIANT m = Omitted();
    bool allWritten = true;
    for (LONG i = 1; i <= 3; ++i)
        for (LONG j = 0; j <= 1; ++j)
            allWritten &= SUCCEEDED(plexum->put_Value(i, Long(j), m, m, m, m, m, m, m, m, Long(i * 10 + j)));
    Check(allWritten, "Value(i, j) = 10 * i + j for every element");
    bool allRead = true;
    for (LONG i = 1; i <= 3; ++i)
        for (LONG j = 0; j <= 1; ++j) {
            VARIANT out;
            VariantInit(&out);
            const HRESULT hr = plexum->get_Value(i, Long(j), m, m, m, m, m, m, m, m, &out);
            allRead &= SUCCEEDED(hr) && V_VT(&out) == VT_I4 && V_I4(&out) == i * 10 + j;
            VariantClear(&out);
        }
    Check(allRead, "every element reads back its own value");
    LONG count = 0;
    const HRESULT hr = plexum->get_Count(1, &count);
    Check(hr == S_OK && count == 3, "Count(1) is 3", hr);
}

// Late-bound, as a script host calls: the names come from the type library,
// which the object finds through the activation context too.
void CallByName(IPlexum* plexum) {
    OLECHAR name[] = L"UpperBound";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    HRESULT hr = plexum->GetIDsOfNames(IID_NULL, names, 1, 0x0409, &id);
    Check(hr == S_OK && id == 109, "GetIDsOfNames(\"UpperBound\") is 109", hr);
    VARIANT argument = Long(1);
    DISPPARAMS params = {&argument, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    hr = plexum->Invoke(id, IID_NULL, 0x0409, DISPATCH_PROPERTYGET, &params, &result, nullptr, nullptr);
    Check(hr == S_OK && V_VT(&result) == VT_I4 && V_I4(&result) == 3, "Invoke UpperBound(1) is 3", hr);
    VariantClear(&result);
}

// Both ProgIDs lead to the class. Wine answers CLSIDFromProgID, for a ProgID
// of the activation context, with an alias GUID it made for the class rather
// than the class's own CLSID (Windows gives the CLSID); the alias creates the
// same class, so what counts here is the object it makes.
void ProgIds() {
    for (const wchar_t* progId : {L"Plexum.Plexum", L"Plexum.Plexum.1"}) {
        std::string what = "CLSIDFromProgID(\"";
        for (const wchar_t* c = progId; *c; ++c) what += static_cast<char>(*c);
        what += "\") creates a Plexum";
        CLSID clsid = GUID_NULL;
        HRESULT hr = CLSIDFromProgID(progId, &clsid);
        IPlexum* made = nullptr;
        if (SUCCEEDED(hr))
            hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPlexum,
                                  reinterpret_cast<void**>(&made));
        Check(hr == S_OK && made, what.c_str(), hr);
        if (made) made->Release();
        if (SUCCEEDED(hr) && !IsEqualCLSID(clsid, CLSID_Plexum)) {
            wchar_t text[40] = {};
            StringFromGUID2(clsid, text, 40);
            std::printf("note    the ProgID gave %ls, not the class's CLSID (Wine's alias)\n", text);
        }
    }
    LPOLESTR progId = nullptr;
    const HRESULT hr = ProgIDFromCLSID(CLSID_Plexum, &progId);
    Check(hr == S_OK && progId && std::wcscmp(progId, L"Plexum.Plexum.1") == 0,
          "ProgIDFromCLSID names Plexum.Plexum.1", hr);
    CoTaskMemFree(progId);
}

void TypeLibrary(const std::wstring& modulePath) {
    ITypeLib* library = nullptr;
    HRESULT hr = LoadRegTypeLib(LIBID_PlexumObject, 1, 0, 0x0409, &library);
    Check(hr == S_OK, "LoadRegTypeLib finds the type library", hr);
    if (library) {
        ITypeInfo* info = nullptr;
        hr = library->GetTypeInfoOfGuid(IID_IPlexum, &info);
        Check(hr == S_OK, "the library describes IPlexum", hr);
        if (info) info->Release();
        library->Release();
    }
    BSTR path = nullptr;
    hr = QueryPathOfRegTypeLib(LIBID_PlexumObject, 1, 0, 0x0409, &path);
    Check(hr == S_OK && path && _wcsicmp(path, modulePath.c_str()) == 0,
          "the library's path is the module beside the program", hr);
    SysFreeString(path);
}

// The interface's proxy: the automation marshaler, named by the manifest.
void Interface() {
    static const CLSID automationMarshaler = {
        0x00020424, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    CLSID proxy = GUID_NULL;
    const HRESULT hr = CoGetPSClsid(IID_IPlexum, &proxy);
    Check(hr == S_OK && IsEqualCLSID(proxy, automationMarshaler),
          "CoGetPSClsid(IID_IPlexum) is the automation marshaler", hr);
}

// The second interface, IPlexumArrays, and its library PlexumArrays, which
// the module carries as its resource 2 and the manifest names too.
void WholeArrays(IPlexum* plexum) {
    IPlexumArrays* arrays = nullptr;
    HRESULT hr = plexum->QueryInterface(IID_IPlexumArrays, reinterpret_cast<void**>(&arrays));
    Check(hr == S_OK && arrays, "QueryInterface(IID_IPlexumArrays)", hr);
    if (!arrays) return;
    VARIANT copy;
    VariantInit(&copy);
    hr = arrays->get_ToArray(&copy);
    LONG upper = 0;
    if (hr == S_OK) hr = SafeArrayGetUBound(V_ARRAY(&copy), 1, &upper);
    Check(hr == S_OK && upper == 3, "ToArray is a native array of rows 1 to 3", hr);
    hr = arrays->FromArray(copy);
    Check(hr == S_OK, "FromArray takes it back", hr);
    VariantClear(&copy);
    arrays->Release();

    OLECHAR name[] = L"ToArray";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    hr = plexum->GetIDsOfNames(IID_NULL, names, 1, 0x0409, &id);
    Check(hr == S_OK && id == 201, "GetIDsOfNames(\"ToArray\") is 201", hr);

    ITypeLib* library = nullptr;
    // A reference to PlexumArrays 1.0 finds 1.1, which holds both interfaces.
    hr = LoadRegTypeLib(LIBID_PlexumArrays, 1, 0, 0x0409, &library);
    ITypeInfo* info = nullptr;
    if (library) hr = library->GetTypeInfoOfGuid(IID_IPlexumArrays, &info);
    Check(hr == S_OK && info, "LoadRegTypeLib finds the library of IPlexumArrays", hr);
    if (info) info->Release();
    info = nullptr;
    if (library) hr = library->GetTypeInfoOfGuid(IID_IPlexumArrays2, &info);
    Check(hr == S_OK && info, "the library found holds IPlexumArrays2", hr);
    if (info) info->Release();
    if (library) library->Release();
}

// IPlexumArrays2, derived from IPlexumArrays, on the same face.
void Reorders(IPlexum* plexum) {
    IPlexumArrays2* arrays = nullptr;
    HRESULT hr = plexum->QueryInterface(IID_IPlexumArrays2, reinterpret_cast<void**>(&arrays));
    Check(hr == S_OK && arrays, "QueryInterface(IID_IPlexumArrays2)", hr);
    if (!arrays) return;
    VARIANT omitted;
    VariantInit(&omitted);
    V_VT(&omitted) = VT_ERROR;
    V_ERROR(&omitted) = DISP_E_PARAMNOTFOUND;
    VARIANT value, dimension, column, at;
    VariantInit(&value);
    V_VT(&value) = VT_I4;
    V_I4(&value) = 31;   // Value(3, 1)
    dimension = value;
    V_I4(&dimension) = 1;
    column = dimension;
    VariantInit(&at);
    hr = arrays->Reverse(omitted);
    if (hr == S_OK) hr = arrays->Find(value, dimension, column, omitted, &at);
    Check(hr == S_OK && V_VT(&at) == VT_I4 && V_I4(&at) == 1,
          "Reverse of the rows: Find(31, 1, 1) is row 1", hr);
    hr = arrays->Reverse(omitted);
    Check(hr == S_OK, "and back", hr);
    arrays->Release();
}

}  // namespace

int main() {
    // A process loads only the module of its own bitness: the one beside it
    // must be Plexum32.dll for a 32-bit build, Plexum64.dll for a 64-bit one.
    const int bits = static_cast<int>(sizeof(void*) * 8);
    std::printf("A %d-bit process: it uses Plexum%d.dll.\n", bits, bits);
    if (FAILED(CoInitialize(nullptr))) return 2;
    IPlexum* plexum = nullptr;
    const HRESULT hr = CoCreateInstance(CLSID_Plexum, nullptr, CLSCTX_INPROC_SERVER, IID_IPlexum,
                                        reinterpret_cast<void**>(&plexum));
    if (FAILED(hr)) {
        std::printf("CoCreateInstance(CLSID_Plexum): 0x%08lX\n", static_cast<unsigned long>(hr));
        CoUninitialize();
        return 1;
    }
    Check(true, "CoCreateInstance(CLSID_Plexum) through the manifest");

    // The module that serves the object is the one beside this program.
    HMODULE server = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(*reinterpret_cast<void**>(plexum)), &server);
    const std::wstring modulePath = ModulePath(server);
    Check(!modulePath.empty() && Directory(modulePath.c_str()) == Directory(ModulePath(nullptr).c_str()),
          "the object comes from the module beside the program");

    UseTheObject(plexum);
    CallByName(plexum);
    ProgIds();
    TypeLibrary(modulePath);
    Interface();
    WholeArrays(plexum);
    Reorders(plexum);

    Check(plexum->Release() == 0, "the last Release frees the object");
    CoUninitialize();
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
