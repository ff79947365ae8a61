// The benchmark table in the built DLL: a Windows program that loads
// Plexum32.dll as the component runtime does (LoadLibrary, DllGetClassObject,
// IClassFactory::CreateInstance) and calls the IPlexum vtable, then the
// IPlexumArrays vtable (whole arrays) and the IPlexumArrays2 one (reorders).
//   plexum_wine_bench [--quick] [--access] [--late] [--reorder] [--append-budget=SECONDS] [--peak] [DLL]
// With --access it measures element access only; with --late, the late-bound
// door only (bench/late_bound_rows.h); with --reorder, the IPlexumArrays2 rows
// only.
// With --peak it registers a malloc spy (the runtime's own hook on the task
// allocator, which the platform's safe arrays allocate from) and prints only
// the peak bytes of each reshape: the spy slows every allocation, so that run
// gives no times.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/bench_table.h"
#include "bench/late_bound_rows.h"
#include "bench/reorder_rows.h"
#include "bench/whole_array_rows.h"
#include "object/guids.h"
#include "tests/support/counting_malloc_spy.h"

namespace {

using GetClassObjectFunction = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

// Turns a Unix build path into one Windows can load: /build/a.dll becomes Z:\build\a.dll. A path
// with no leading slash is returned unchanged.
std::string DefaultModulePath() {
    std::string path = PLEXUM_DLL_PATH;
    if (!path.empty() && path[0] == '/') {  // the build tree lies on drive Z:
        for (char& c : path)
            if (c == '/') c = '\\';
        path = "Z:" + path;
    }
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    bench::Options options;
    bool peak = false;
    bool lateOnly = false;     // the late-bound rows only
    bool reorderOnly = false;  // the reorder rows only
    std::string module = DefaultModulePath();
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--quick") == 0) {
            options.quick = true;
        } else if (std::strcmp(argv[k], "--access") == 0) {
            options.accessOnly = true;
        } else if (std::strcmp(argv[k], "--late") == 0) {
            lateOnly = true;
        } else if (std::strcmp(argv[k], "--reorder") == 0) {
            reorderOnly = true;
        } else if (std::strcmp(argv[k], "--peak") == 0) {
            peak = true;
        } else if (std::strncmp(argv[k], "--append-budget=", 16) == 0) {
            options.appendBudgetSeconds = std::atof(argv[k] + 16);
        } else if (argv[k][0] != '-') {
            module = argv[k];
        } else {
            std::fprintf(stderr, "usage: %s [--quick] [--access] [--late] [--reorder] [--append-budget=SECONDS] [--peak] [DLL]\n",
                         argv[0]);
            return 2;
        }
    }
    if (FAILED(CoInitialize(nullptr))) return 1;
    static testing_support::CountingMallocSpy spy;
    bench::MemoryProbe probe;
    if (peak) {
        if (FAILED(CoRegisterMallocSpy(&spy))) {
            std::printf("the runtime refused the malloc spy\n");
            return 1;
        }
        probe.available = true;
        probe.resetPeak = [] { spy.peak = spy.live; };
        probe.live = [] { return spy.live; };
        probe.peak = [] { return spy.peak; };
        options.peakOnly = true;
    }

    HMODULE dll = LoadLibraryA(module.c_str());
    auto getClassObject = dll ? reinterpret_cast<GetClassObjectFunction>(reinterpret_cast<void*>(
                                    GetProcAddress(dll, "DllGetClassObject")))
                              : nullptr;
    IClassFactory* factory = nullptr;
    if (!getClassObject ||
        FAILED(getClassObject(CLSID_Plexum, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) {
        std::printf("cannot load %s\n", module.c_str());
        return 1;
    }

    int failures = 0;
    {
        bench::Table<IPlexum> table(
            options,
            [factory] {
                IPlexum* p = nullptr;
                factory->CreateInstance(nullptr, IID_IPlexum, reinterpret_cast<void**>(&p));
                return p;
            },
            [](IPlexum* p) {
                if (p) p->Release();
            },
            probe);
        const std::string title =
            std::string(sizeof(void*) == 8 ? "Plexum64.dll" : "Plexum32.dll") +
            (peak ? " under Wine, IPlexum vtable: peak task-allocator bytes during each\n"
                    "reshape over (bytes held before it + the new array's bytes), 1.00 = old + new\n"
                    "array (a malloc spy counts every block, so this run's times mean nothing)"
                  : " under Wine, IPlexum vtable; times are medians;\n"
                    "ratio = engine / baseline (peak: see the --peak run)");
        bench::PrintHeader(title.c_str());
        if (!lateOnly && !reorderOnly) {
            table.Run();
            failures = table.failures();
        }
        auto makeArrays = [factory] {
            IPlexumArrays* p = nullptr;
            factory->CreateInstance(nullptr, IID_IPlexumArrays, reinterpret_cast<void**>(&p));
            return p;
        };
        if (!peak && !lateOnly && !reorderOnly) {
            failures += bench::RunWholeArrayRows(options, makeArrays);
            failures += bench::RunPlainFromArrayRows(options, makeArrays);
        }
        if (!peak && !lateOnly && !options.accessOnly) {
            // Sort, Find, Transpose, Reverse and the ranges through the
            // IPlexumArrays2 vtable.
            bench::PrintHeader("IPlexumArrays2 vtable: the reorders; ratio = engine / baseline");
            bench::ReorderRows<IPlexumArrays2> reorders(
                options,
                [factory] {
                    IPlexumArrays2* p = nullptr;
                    factory->CreateInstance(nullptr, IID_IPlexumArrays2, reinterpret_cast<void**>(&p));
                    return p;
                },
                [](IPlexumArrays2* p) {
                    if (p) p->Release();
                });
            reorders.Run();
            failures += reorders.failures();
        }
        if (!options.accessOnly && !reorderOnly) failures += bench::RunLateBoundRows(options, probe, makeArrays);
    }
    factory->Release();
    if (failures) std::printf("%d calls failed\n", failures);
    // The module stays loaded until the runtime is done with it.
    CoUninitialize();
    return failures ? 1 : 0;
}
