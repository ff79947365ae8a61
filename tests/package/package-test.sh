#!/bin/sh
# The package as a user gets it: unpacked into a fresh folder with a fresh
# Wine prefix; the C++ examples built from the package alone with the
# command its README gives for mingw-w64 (examples/Makefile.mingw, for both
# bitnesses; Visual C++'s Makefile.msvc cannot run here); the
# registration-free clients run while nothing is registered, and the demos
# say which module is missing; then both modules registered from there with
# regsvr32, the script examples run with the 32-bit and the 64-bit cscript
# and the client of the registered module run. Everything is removed again at the end.
#   package-test.sh <wine-run.sh> <plexum-version.zip> <work dir>
set -u
wine_run=$1 zip=$2 work=$3
fail() { echo "package: $*" >&2; exit 1; }
[ -f "$zip" ] || fail "no package $zip (make dist builds it)"

rm -rf "$work"
mkdir -p "$work"
(cd "$work" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
root=$(ls -d "$work"/plexum-*/ | head -n 1)
root=${root%/}
[ -d "$root" ] || fail "no plexum-<version> folder in the package"
for file in INSTALL.txt README.md LICENSE x86/Plexum32.dll x86/plexum.tlb x64/Plexum64.dll x64/plexum.tlb \
            include/plexum_h.h include/plexum_i.c examples/demo.vbs examples/demo.js examples/plexum_client.cpp \
            x86/Plexum.Plexum32.manifest x86/Plexum32.msi x64/Plexum.Plexum64.manifest x64/Plexum64.msi \
            examples/regfree_client.cpp examples/regfree_client.x86.manifest examples/regfree_client.x64.manifest \
            examples/Makefile.mingw examples/Makefile.msvc; do
    [ -f "$root/$file" ] || fail "the package has no $file"
done

[ -e "$root/docs" ] || [ -e "$root/DEVELOPING.md" ] && fail "the package carries the developers' guide"
grep -q 'MIT License' "$root/LICENSE" || fail "LICENSE is not the MIT licence"

export PLEXUM_WINEPREFIX=$work/prefix
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }
finish() {
    PLEXUM_BITS=64 sh "$wine_run" regsvr32 /s /u "$root/x64/Plexum64.dll" >/dev/null 2>&1
    sh "$wine_run" regsvr32 /s /u "$root/x86/Plexum32.dll" >/dev/null 2>&1
    WINEPREFIX=$PLEXUM_WINEPREFIX wineserver -k 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT

# host_line <bits> <what> <output>: the demo's first line (after what Wine's
# runner says of its prefix) names the bitness of the script host that ran
# it and the module that host uses.
host_line() {
    case $(printf '%s\n' "$3" | grep -v '^wine-' | head -n 1) in
    "A $1-bit script host ("*"): it uses Plexum$1.dll.") ;;
    *) printf '%s\n' "$3"; fail "$2 does not name the $1-bit host and Plexum$1.dll first" ;;
    esac
}

# last_line <expected> <what> <output>
last_line() {
    last=$(printf '%s\n' "$3" | sed '/^[[:space:]]*$/d' | tail -n 1)
    [ "$last" = "$1" ] || { printf '%s\n' "$3"; fail "$2 stopped early"; }
}

# The C++ examples, built as the README tells a mingw-w64 user; the
# registration-free client then runs with nothing registered.
for target in i686:x86:32 x86_64:x64:64; do
    arch=${target%%:*} rest=${target#*:}
    folder=${rest%%:*} bits=${rest#*:}
    (cd "$root/examples" && make -s -f Makefile.mingw ARCH=$arch) || fail "the examples do not build for $arch"
    out=$(cd "$root/examples/build-$folder/regfree" && sh "$wine_run" regfree_client.exe 2>&1 | tr -d '\r')
    printf '%s\n' "$out" | grep -qx "A $bits-bit process: it uses Plexum$bits.dll." ||
        { printf '%s\n' "$out"; fail "the $folder registration-free client does not name its bitness"; }
    case $(printf '%s\n' "$out" | tail -n 1) in
    [1-9]*" passed, 0 failed") echo "the $folder registration-free client ran with nothing registered" ;;
    *) printf '%s\n' "$out"; fail "the $folder registration-free client did not pass" ;;
    esac
done

# The demos with nothing registered: each names its host and the module that
# host lacks, and ends with exit code 1 (a script that dies exits 0).
for bits in 32 64; do
    for script in demo.vbs demo.js; do
        (cd "$root/examples" && PLEXUM_BITS=$bits sh "$wine_run" cscript //nologo $script >"$work/demo.out" 2>&1)
        status=$?
        out=$(tr -d '\r' <"$work/demo.out")
        host_line $bits "$script with nothing registered" "$out"
        printf '%s\n' "$out" | grep -q "Plexum$bits.dll is not registered for $bits-bit hosts" && [ $status = 1 ] ||
            { printf '%s\n' "$out"; fail "$script with the $bits-bit cscript and nothing registered answered $status"; }
    done
done
echo "the demos name the missing module when nothing is registered"

class='HKCR\CLSID\{D5A2D211-C5B4-4F59-B3D9-1CA9B4A48C1C}\InprocServer32'
for bits in 32 64; do
    if [ $bits = 32 ]; then module=$root/x86/Plexum32.dll; else module=$root/x64/Plexum64.dll; fi
    PLEXUM_BITS=$bits sh "$wine_run" regsvr32 /s "$module" || fail "regsvr32 $module answered $?"
    registered=$(sh "$wine_run" reg query "$class" /ve /reg:$bits 2>/dev/null | tr -d '\r')
    case $registered in
    *"$(windows_path "$module")"*) printf "registered from the package: %s\n" "$(windows_path "$module")" ;;
    *) fail "the $bits-bit view does not name $module: $registered" ;;
    esac
done

cd "$root/examples"
for bits in 32 64; do
    for script in demo.vbs demo.js; do
        out=$(PLEXUM_BITS=$bits sh "$wine_run" cscript //nologo $script 2>&1 | tr -d '\r')
        last_line "Demo finished." "$script with the $bits-bit cscript" "$out"
        host_line $bits "$script with the $bits-bit cscript" "$out"
        [ $script = demo.vbs ] || printf '%s\n' "$out" | grep -qx 'Reading (5, 1) failed with 0x8002000B' ||
            { printf '%s\n' "$out"; fail "$script does not show the index error"; }
        echo "$script ran with the $bits-bit cscript"
    done
done

# The client of the registered module, built above.
for target in x86:32 x64:64; do
    folder=${target%%:*} bits=${target#*:}
    out=$(sh "$wine_run" "$root/examples/build-$folder/plexum_client.exe" 2>&1 | tr -d '\r')
    printf '%s\n' "$out" | grep -qx "A $bits-bit process: it uses Plexum$bits.dll." ||
        { printf '%s\n' "$out"; fail "the $bits-bit client does not name its bitness"; }
    printf '%s\n' "$out" | grep -qx "Created Plexum in a $bits-bit process." || { printf '%s\n' "$out"; fail "the $bits-bit client"; }
    printf '%s\n' "$out" | grep -qx "Found the registered type library PlexumObject 1.0." ||
        { printf '%s\n' "$out"; fail "the $bits-bit client found no type library"; }
    last_line "Client finished." "the $bits-bit C++ example" "$out"
    echo "the $bits-bit C++ example ran"
done
echo "package: every example ran from the unpacked package"
