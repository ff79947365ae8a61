#!/bin/sh
# Both bitnesses side by side, in a fresh Wine prefix of the test's own: the two
# MSI packages installed in one order and removed in one order, or one module's
# package beside the other module's regsvr32 registration. After every step
# each bitness either works fully (a script creates the object by ProgID, the
# C++ client creates it, finds the registered type library and calls IPlexum
# early bound) or is absent (the script host answers 429), and the server's
# keys are exactly those of the bitnesses left, as each package installed
# alone writes them; once both are gone nothing of the product is left but
# the installer's own empty containers.
#   msi-pair.sh <wine-run.sh> <prefix> <steps> <Plexum32.msi> <Plexum64.msi>
#               <Plexum32.dll> <Plexum64.dll> <client32.exe> <client64.exe>
#               <harness.vbs> <script.vbs> <work dir> <CLSID> <LIBID> <IID>
# <steps> is a list such as "i32 i64 x32 x64": iNN installs the NN-bit
# package, xNN removes it, rNN registers the NN-bit module with regsvr32 (from
# a folder of the test's own), uNN unregisters it. The prefix is removed at
# the end.
set -u
TEST_NAME=msi-pair
wine_run=$1 PREFIX=$2 steps=$3 msi32=$4 msi64=$5 dll32=$6 dll64=$7 client32=$8 client64=$9
shift 9
harness=$1 script=$2 work=$3 CLSID=$4 LIBID=$5 IID=$6
. "$(dirname "$0")/common.sh"
rm -rf "$PREFIX" "$work"
use_prefix "$wine_run"
mkdir -p "$work"
cleanup() {
    for bits in 32 64; do
        eval "wine msiexec /x \"\$win_msi$bits\" /qn >/dev/null 2>&1"
        eval "wine regsvr32 /s /u \"\$registered$bits\" >/dev/null 2>&1"
    done
    wineserver -k 2>/dev/null
    [ -n "${keep:-}" ] || rm -rf "$PREFIX" "$PREFIX.lock"
}
trap cleanup EXIT
host32=wine host64=$(command -v wine64 || echo /usr/lib/wine/wine64)
folder32=x86 folder64=x64
for bits in 32 64; do
    eval "win_msi$bits=\$(wine winepath -w \"\$msi$bits\" | tr -d '\r')"
    eval "folder=\$folder$bits dll=\$dll$bits"
    mkdir -p "$PREFIX/drive_c/registered/$folder"
    cp "$dll" "$PREFIX/drive_c/registered/$folder/"
    eval "registered$bits='C:\\registered\\$folder\\$(basename "$dll")'"
done
cat "$harness" "$script" >"$work/installed.vbs"

# The server's keys; the library's HELPDIR names the folder of the module
# registered last, whichever that was, and is left out.
keys() { dump_server_keys | grep -v -x -e '' -e '    (Default)    REG_SZ    .*\\x86' -e '    (Default)    REG_SZ    .*\\x64' ; }

# Works <bits> <yes|no>: the bitness's script host and C++ client create the
# object, or the script host cannot.
works() {
    eval "host=\$host$1 client=\$client$1"
    out=$(cd "$work" && $host cscript //nologo installed.vbs 2>&1 | tr -d '\r')
    if [ "$2" = yes ]; then
        all_passed "$out" || { printf '%s\n' "$out"; fail "$step: the $1-bit script host did not pass"; }
        out=$(wine "$client" 2>&1 | tr -d '\r')
        printf '%s\n' "$out" | grep -qx 'Found the registered type library PlexumObject 1.0.' &&
            printf '%s\n' "$out" | grep -qx 'Client finished.' ||
            { printf '%s\n' "$out"; fail "$step: the $1-bit C++ client did not pass"; }
        checks=$((checks + 2))
    else
        case $out in *" passed, "*) printf '%s\n' "$out"; fail "$step: the $1-bit host still creates the object" ;; esac
        checks=$((checks + 1))
    fi
}

# The references: each package installed alone, then removed to a clean state.
# The script host registers its own type library on its first run: run it
# once first.
(cd "$work" && wine cscript //nologo installed.vbs >/dev/null 2>&1; $host64 cscript //nologo installed.vbs >/dev/null 2>&1)
keys >"$work/none.keys"
grep -v ' missing$' "$work/none.keys" && fail "the fresh prefix has server keys"
snapshot "$work/before" registered
checks=0
for bits in 32 64; do
    step="i$bits alone"
    eval "wine msiexec /i \"\$win_msi$bits\" /qn" || fail "$step: msiexec answered $?"
    keys >"$work/only$bits.keys"
    step="x$bits alone"
    eval "wine msiexec /x \"\$win_msi$bits\" /qn" || fail "$step: msiexec answered $?"
    keys | diff -u "$work/none.keys" - || fail "$step: server keys left"
done
for bits in 32 64; do
    step="r$bits alone"
    eval "wine regsvr32 /s \"\$registered$bits\"" || fail "$step: regsvr32 answered $?"
    keys >"$work/reg$bits.keys"
    eval "wine regsvr32 /s /u \"\$registered$bits\"" || fail "u$bits alone: regsvr32 answered $?"
done

# The steps. have32/have64: what holds each bitness (msi, reg or nothing).
have32= have64=
for step in $steps; do
    bits=${step#?}
    case $step in
    i*) eval "wine msiexec /i \"\$win_msi$bits\" /qn" || fail "$step: msiexec answered $?"; eval "have$bits=msi" ;;
    x*) eval "wine msiexec /x \"\$win_msi$bits\" /qn" || fail "$step: msiexec answered $?"; eval "have$bits=" ;;
    r*) eval "wine regsvr32 /s \"\$registered$bits\"" || fail "$step: regsvr32 answered $?"; eval "have$bits=reg" ;;
    u*) eval "wine regsvr32 /s /u \"\$registered$bits\"" || fail "$step: regsvr32 /u answered $?"; eval "have$bits=" ;;
    *) fail "unknown step $step" ;;
    esac
    for bits in 32 64; do
        eval "have=\$have$bits"
        if [ -n "$have" ]; then works $bits yes; else works $bits no; fi
    done
    # With one bitness left, its keys are those it has alone.
    keys >"$work/now.keys"
    case "$have32:$have64" in
    msi:) expected=only32 ;; :msi) expected=only64 ;; reg:) expected=reg32 ;; :reg) expected=reg64 ;;
    :) expected=none ;; *) expected= ;;
    esac
    if [ -n "$expected" ]; then
        cp "$work/$expected.keys" "$work/expected.keys"
        case $step in u*)
            # The module's own unregistration (the platform's UnRegisterTypeLib)
            # removes the interface's entries from both views, the other
            # bitness's included; they serve marshaling only. Known, and left
            # out here.
            for file in expected now; do
                for iid in "$IID" "$ARRAYS_IID" "$ARRAYS2_IID"; do
                    awk -v iid="$iid" '$0 ~ /^\[view/ { skip = index($0, "Interface\\" iid) > 0 } !skip' \
                        "$work/$file.keys" >"$work/$file.filtered" && mv "$work/$file.filtered" "$work/$file.keys"
                done
            done
            echo "$step: the interface's entries are left out of the comparison" ;;
        esac
        diff -u "$work/expected.keys" "$work/now.keys" || fail "$step: the server keys are not those of $expected"
        checks=$((checks + 1))
    fi
    echo "$step: 32-bit ${have32:-absent}, 64-bit ${have64:-absent}: as expected"
done
[ -z "$have32$have64" ] || fail "the steps leave something installed"

snapshot "$work/after" registered
diff "$work/before.files" "$work/after.files" | grep '^[<>]' | grep -v '^> \./windows/Installer$' &&
    fail "files differ after removing both"
diff "$work/before.registry" "$work/after.registry" | grep '^[<>]' | grep -v -x -F \
    -e '> system.reg [Software\\Classes\\Installer\\Features]' \
    -e '> system.reg [Software\\Classes\\Installer\\Products]' \
    -e '> system.reg [Software\\Classes\\Installer\\UpgradeCodes]' \
    -e '> system.reg [Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\UpgradeCodes]' \
    -e '> system.reg [Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Components]' \
    -e '> system.reg [Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Products]' &&
    fail "the registry differs after removing both"
expected_checks=0
for step in $steps; do expected_checks=$((expected_checks + 3)); done
[ "$checks" -ge "$expected_checks" ] || fail "ran $checks checks, fewer than $expected_checks"
echo "$steps: $checks checks passed; nothing of the product left"
