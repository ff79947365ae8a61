// Prints the server's keys below the machine's or the user's classes key, in
// both registry views, for the script tests' before/after comparisons: one
// program run instead of a `reg query` per key and view.
//   registry_state machine|user
#include <cstdio>
#include <cstring>
#include <string>

#include "server/registry_dump.h"

int main(int argc, char** argv) {
    using namespace server_tests;
    const bool user = argc == 2 && std::strcmp(argv[1], "user") == 0;
    if (argc != 2 || (!user && std::strcmp(argv[1], "machine") != 0)) {
        std::fprintf(stderr, "usage: registry_state machine|user\n");
        return 2;
    }
    // A new profile has no classes key of its own until something is
    // registered for the user: then every key is missing.
    unique_hkey classes;
    const LONG opened = RegOpenKeyExW(user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, L"Software\\Classes", 0,
                                      KEY_READ, classes.put());
    if (opened != ERROR_SUCCESS && !(user && opened == ERROR_FILE_NOT_FOUND)) {
        std::fprintf(stderr, "registry_state: the classes key cannot be read (%ld)\n", opened);
        return 1;
    }
    const std::vector<std::string> keys = {
        "CLSID\\{D5A2D211-C5B4-4F59-B3D9-1CA9B4A48C1C}", "Plexum.Plexum", "Plexum.Plexum.1",
        "TypeLib\\{B6ECBE73-08C9-4910-9F9F-0BB07C3B9375}",
        "Interface\\{2C4ED794-5108-452D-9102-DF0B6F37DE26}"};
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        std::printf("view %d\n", view == KEY_WOW64_32KEY ? 32 : 64);
        if (classes) {
            std::fputs(Dump(keys, Root{classes.get(), view}).c_str(), stdout);
        } else {
            for (const std::string& key : keys) std::printf("[%s] missing\n", key.c_str());
        }
    }
    return 0;
}
