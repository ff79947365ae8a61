#!/bin/sh
# Builds the release modules a second time, in another build tree at another
# path, and compares them byte for byte with the ones given: two builds of
# one commit must be the same file (no time in the PE header or the type
# library, no path of the tree in the binary).
#   check-reproducible.sh <source dir> <work dir> <bits>=<release module>...
set -u
source=$1 work=$2
mkdir -p "$work"
shift 2
fail() { echo "reproducible: $*" >&2; exit 1; }
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
for pair in "$@"; do
    bits=${pair%%=*} module=${pair#*=}
    [ -f "$module" ] || fail "no module $module"
    case $bits in 32) processor=i686 ;; 64) processor=x86_64 ;; *) fail "bitness $bits" ;; esac
    tree=$work/second-build-of-$bits-bits
    rm -rf "$tree"
    cmake -S "$source" -B "$tree" -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-toolchain.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DPLEXUM_MINGW_PROCESSOR=$processor -DPLEXUM_MINGW_THREADS=win32 \
        -DPLEXUM_MODULE_ONLY=ON >"$work/configure-$bits.log" 2>&1 || { cat "$work/configure-$bits.log"; fail "configure"; }
    cmake --build "$tree" -j "$jobs" --target Plexum$bits >"$work/build-$bits.log" 2>&1 ||
        { cat "$work/build-$bits.log"; fail "build"; }
    again=$tree/server/Plexum$bits.dll
    if ! cmp "$module" "$again"; then
        cmp -l "$module" "$again" | head -n 20
        fail "Plexum$bits.dll differs between two builds of the same sources"
    fi
    # The PE header's time stamp: 0, not the time of the link.
    stamp=$(${processor}-w64-mingw32-objdump -p "$module" | sed -n 's/^Time\/Date[[:space:]]*//p')
    case $stamp in
    *1970*) ;;
    *) fail "Plexum$bits.dll carries a link time: $stamp" ;;
    esac
    echo "Plexum$bits.dll: the same bytes from a second build ($(wc -c <"$module") bytes)"
    rm -rf "$tree"
done
