// The reorder rows (reorder_rows.h) on the members the COM object forwards
// to, called directly: in the Windows build this measures the engine over
// the platform's own services (its allocator, its locale comparison) under
// Wine, without a COM call around each row's one call.
//   plexum_reorder_bench [--quick]
#include <cstdio>
#include <cstring>

#include "bench/reorder_rows.h"
#include "object/plexum_members.h"

int main(int argc, char** argv) {
    bench::Options options;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--quick") == 0) {
            options.quick = true;
        } else {
            std::fprintf(stderr, "usage: %s [--quick]\n", argv[0]);
            return 2;
        }
    }
    bench::PrintHeader(
        "Plexum reorders, PlexumMembers called directly over the platform's services; times are\n"
        "medians; ratio = engine / baseline");
    bench::ReorderRows<PlexumMembers> rows(
        options, [] { return new PlexumMembers(); }, [](PlexumMembers* p) { delete p; });
    rows.Run();
    if (rows.failures()) std::printf("%d calls failed\n", rows.failures());
    return rows.failures() ? 1 : 0;
}
