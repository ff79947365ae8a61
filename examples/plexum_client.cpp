// A C++ client of the installed module: it creates Plexum with
// CoCreateInstance (the class must be registered, by regsvr32 or an
// installer), finds the registered type library as an early-bound client
// does, and calls IPlexum through the header generated from the type
// library, plexum_h.h, and the GUID definitions, plexum_i.c. The same source
// builds for 32-bit hosts (which load Plexum32.dll) and 64-bit ones
// (Plexum64.dll). From the package's examples folder (README.md in it gives
// the other commands):
//
//   mingw-w64:  make -f Makefile.mingw plexum_client.exe  (ARCH=i686 for 32 bits)
//   Visual C++: nmake /f Makefile.msvc plexum_client.exe
#include <windows.h>

#include <cstdio>

#include "plexum_h.h"

namespace {

// An optional index left out: the way a script host passes it.
VARIANT Missing() {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ERROR;
    v.scode = DISP_E_PARAMNOTFOUND;
    return v;
}

VARIANT Long(LONG value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

// Value(i, j) with indices 3 to 10 left out.
HRESULT Read(IPlexum* table, LONG i, LONG j, VARIANT* out) {
    const VARIANT m = Missing();
    return table->get_Value(i, Long(j), m, m, m, m, m, m, m, m, out);
}
HRESULT Write(IPlexum* table, LONG i, LONG j, VARIANT value) {
    const VARIANT m = Missing();
    return table->put_Value(i, Long(j), m, m, m, m, m, m, m, m, value);
}

// ReDim takes its bounds as one list of VARIANTs: lower, upper per dimension.
HRESULT Dimension(IPlexum* table, const LONG* bounds, ULONG count) {
    SAFEARRAY* list = SafeArrayCreateVector(VT_VARIANT, 0, count);
    if (!list) return E_OUTOFMEMORY;
    VARIANT* items = nullptr;
    HRESULT hr = SafeArrayAccessData(list, reinterpret_cast<void**>(&items));
    if (SUCCEEDED(hr)) {
        for (ULONG k = 0; k < count; ++k) items[k] = Long(bounds[k]);
        SafeArrayUnaccessData(list);
        hr = table->ReDim(&list);
    }
    SafeArrayDestroy(list);
    return hr;
}

int Fail(const char* what, HRESULT hr) {
    std::printf("%s failed: 0x%08lX\n", what, static_cast<unsigned long>(hr));
    return 1;
}

int Run() {
    // A process loads only the module of its own bitness.
    const int bits = static_cast<int>(sizeof(void*) * 8);
    std::printf("A %d-bit process: it uses Plexum%d.dll.\n", bits, bits);
    IPlexum* table = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_Plexum, nullptr, CLSCTX_INPROC_SERVER, IID_IPlexum,
                                  reinterpret_cast<void**>(&table));
    if (FAILED(hr)) {
        // REGDB_E_CLASSNOTREG: no module of this program's bitness is registered.
        return Fail("CoCreateInstance(Plexum)", hr);
    }
    std::printf("Created Plexum in a %d-bit process.\n", bits);

    // The registered type library, found as an early-bound client (VBA's
    // references, #import) finds it: registered for this process's kind
    // (win32 or win64), and describing IPlexum.
    ITypeLib* library = nullptr;
    if (FAILED(hr = LoadRegTypeLib(LIBID_PlexumObject, 1, 0, LOCALE_NEUTRAL, &library)))
        return Fail("LoadRegTypeLib(PlexumObject 1.0)", hr);
    ITypeInfo* info = nullptr;
    hr = library->GetTypeInfoOfGuid(IID_IPlexum, &info);
    library->Release();
    if (FAILED(hr)) return Fail("the library's IPlexum", hr);
    info->Release();
    std::printf("Found the registered type library PlexumObject 1.0.\n");

    // Rows 1 to 3, columns 1 to 2; each cell holds row * 10 + column.
    const LONG bounds[] = {1, 3, 1, 2};
    if (FAILED(hr = Dimension(table, bounds, 4))) return Fail("ReDim", hr);
    for (LONG i = 1; i <= 3; ++i)
        for (LONG j = 1; j <= 2; ++j)
            if (FAILED(hr = Write(table, i, j, Long(i * 10 + j)))) return Fail("put_Value", hr);

    // A new first row moves every element down by one, its value kept.
    if (FAILED(hr = table->Insert(1, 1))) return Fail("Insert", hr);
    LONG lower = 0, upper = 0;
    table->get_LowerBound(1, &lower);
    table->get_UpperBound(1, &upper);
    std::printf("Rows %ld to %ld after Insert 1, 1\n", static_cast<long>(lower), static_cast<long>(upper));
    for (LONG i = lower; i <= upper; ++i) {
        std::printf("  row %ld:", static_cast<long>(i));
        for (LONG j = 1; j <= 2; ++j) {
            VARIANT cell;
            VariantInit(&cell);
            if (FAILED(hr = Read(table, i, j, &cell))) return Fail("get_Value", hr);
            if (cell.vt == VT_EMPTY) std::printf(" .");
            else if (cell.vt == VT_I4) std::printf(" %ld", static_cast<long>(cell.lVal));
            VariantClear(&cell);
        }
        std::printf("\n");
    }

    // Outside the bounds: a clear result code, and nothing changes.
    VARIANT outside;
    VariantInit(&outside);
    hr = Read(table, 9, 1, &outside);
    std::printf("Reading (9, 1): 0x%08lX%s\n", static_cast<unsigned long>(hr),
                hr == DISP_E_BADINDEX ? " (DISP_E_BADINDEX)" : "");
    if (hr != DISP_E_BADINDEX) return Fail("the out-of-range read", hr);

    table->Release();
    std::printf("Client finished.\n");
    return 0;
}

}  // namespace

int main() {
    if (FAILED(CoInitialize(nullptr))) return 1;
    const int result = Run();
    CoUninitialize();
    return result;
}
