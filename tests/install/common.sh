# Shared by the installation tests: a Wine prefix of the test's own, and the
# server's registry keys read back in both views.
#   PREFIX   the prefix directory (under the build tree)
#   PLEXUM_WINEARCH   win32 for a prefix of 32-bit Windows (one registry
#                     view); the default is win64
#   CLSID LIBID IID   the server's identifiers, with braces
#   ARRAYS_LIBID ARRAYS_IID ARRAYS2_IID   the second library's and its interfaces', from
#                     the environment (tests/install/CMakeLists.txt sets them)

# Makes the prefix on first use (through cmake/wine-run.sh, which waits for a
# concurrent maker) and points every later wine call at it.
use_prefix() {
    wine_run=$1
    PLEXUM_WINEPREFIX=$PREFIX PLEXUM_WINE_SETUP_ONLY=1 sh "$wine_run" || fail "could not make the prefix $PREFIX"
    export WINEPREFIX=$PREFIX WINEARCH=${PLEXUM_WINEARCH:-win64} WINEDEBUG=-all
    unset DISPLAY
}

fail() { echo "$TEST_NAME: $*" >&2; exit 1; }

# The registry and the files of the prefix, into <name>.registry and
# <name>.files. Left out: what Wine enumerates anew whenever a prefix starts
# (devices, network cards), the prefix's temporary files, and with <skip>
# what lies below drive_c\<skip>.
#   snapshot <name> [skip]
volatile='System\\\\CurrentControlSet\\\\Control\\\\Class\\\\|System\\\\CurrentControlSet\\\\Enum\\\\|Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\NetworkCards'
snapshot() {
    skip=${2:-}
    wineserver -w
    for hive in system.reg user.reg; do
        awk -v volatile="$volatile" -f "$(dirname "$0")/registry-snapshot.awk" "$PREFIX/$hive" |
            sed "s|^|$hive |" | LC_ALL=C sort
    done >"$1.registry"
    (cd "$PREFIX/drive_c" && find . ! -path './windows/temp/*' ! -path './users/*/Temp/*' | LC_ALL=C sort) |
        if [ -n "$skip" ]; then grep -v "^\./$skip"; else cat; fi >"$1.files"
}

server_keys() {
    [ -n "${ARRAYS_LIBID:-}" ] && [ -n "${ARRAYS_IID:-}" ] && [ -n "${ARRAYS2_IID:-}" ] ||
        fail "ARRAYS_LIBID, ARRAYS_IID and ARRAYS2_IID are not set"
    printf '%s\n' "HKCR\\CLSID\\$CLSID" 'HKCR\Plexum.Plexum' 'HKCR\Plexum.Plexum.1' \
        "HKCR\\TypeLib\\$LIBID" "HKCR\\Interface\\$IID" \
        "HKCR\\TypeLib\\$ARRAYS_LIBID" "HKCR\\Interface\\$ARRAYS_IID" "HKCR\\Interface\\$ARRAYS2_IID"
}

# Every server key's tree in both registry views, or a line saying it is
# missing; with arguments, those keys' trees.
registry_views() { if [ "${PLEXUM_WINEARCH:-win64}" = win32 ]; then echo 32; else echo 32 64; fi; }
dump_server_keys() {
    if [ $# -gt 0 ]; then keys=$(printf '%s\n' "$@"); else keys=$(server_keys); fi
    for view in $(registry_views); do
        printf '%s\n' "$keys" | while read -r key; do
            if out=$(wine reg query "$key" /s /reg:$view 2>/dev/null); then
                printf '%s\n' "$out" | tr -d '\r' | sed "s|^HKEY|[view $view] HKEY|"
            else
                printf '[view %s] %s missing\n' "$view" "$key"
            fi
        done
    done
}

# True when the output's last non-blank line is "N passed, 0 failed", N >= 1.
all_passed() {
    last=$(printf '%s\n' "$1" | tr -d '\r' | sed '/^[[:space:]]*$/d' | tail -n 1)
    case $last in
    [1-9]*" passed, 0 failed") return 0 ;;
    *) return 1 ;;
    esac
}
