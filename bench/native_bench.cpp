// The benchmark table in the native build: the members that the COM object
// forwards to, over the native platform, whose allocation seam counts the
// bytes it holds (so the peak of a reshape is measured exactly).
//   plexum_bench [--quick] [--append-budget=SECONDS] [--reorder]
// With --reorder it runs the reorder rows only.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/bench_table.h"
#include "bench/reorder_rows.h"
#include "object/plexum_members.h"
#include "platform/native/allocation_fault.h"

int main(int argc, char** argv) {
    bench::Options options;
    bool reorderOnly = false;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--quick") == 0) {
            options.quick = true;
        } else if (std::strcmp(argv[k], "--reorder") == 0) {
            reorderOnly = true;
        } else if (std::strncmp(argv[k], "--append-budget=", 16) == 0) {
            options.appendBudgetSeconds = std::atof(argv[k] + 16);
        } else {
            std::fprintf(stderr, "usage: %s [--quick] [--append-budget=SECONDS] [--reorder]\n", argv[0]);
            return 2;
        }
    }
    namespace seam = platform_native::allocation_fault;
    bench::MemoryProbe probe;
    probe.available = true;
    probe.resetPeak = [] { seam::ResetPeak(); };
    probe.live = [] { return static_cast<long long>(seam::LiveBytes()); };
    probe.peak = [] { return static_cast<long long>(seam::PeakBytes()); };

    bench::Table<PlexumMembers> table(
        options, [] { return new PlexumMembers(); }, [](PlexumMembers* p) { delete p; }, probe);
    bench::PrintHeader(
        "Plexum native release build, PlexumMembers (the vtable's targets); times are medians;\n"
        "ratio = engine / baseline; peak = highest bytes held by the platform during the call\n"
        "over (bytes held before it + the new array's bytes), 1.00 = old + new array");
    if (!reorderOnly) table.Run();
    bench::ReorderRows<PlexumMembers> reorders(
        options, [] { return new PlexumMembers(); }, [](PlexumMembers* p) { delete p; });
    reorders.Run();
    const int failed = table.failures() + reorders.failures();
    if (failed) std::printf("%d calls failed\n", failed);
    return failed ? 1 : 0;
}
