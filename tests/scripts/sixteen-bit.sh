#!/bin/sh
# A class also registered for a 16-bit in-process server, through regsvr32,
# machine-wide and for the user, for each module, in a prefix of its own:
#   sixteen-bit.sh <wine-run.sh> <prefix> <expected entries> <work dir> <bits>=<module>...
#
# With an "InprocServer" key below the class key, `regsvr32 /u` removes only
# "InprocServer32": the rest of the class key and both ProgIDs stay.
# `regsvr32` then replaces only "InprocServer32" (a value left in it goes)
# and writes the expected entries again, the 16-bit server's key kept. With
# that key gone, unregistration removes the class whole again.
set -u
wine_run=$1 prefix=$2 expected=$3 work=$4
shift 4
export PLEXUM_WINEPREFIX=$prefix PLEXUM_WINE_HOLD=1
# A fresh prefix, removed at the end.
WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1
rm -rf "$prefix" "$work"
trap 'WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1; rm -rf "$prefix" "$prefix.lock"' EXIT
mkdir -p "$work"
class='{D5A2D211-C5B4-4F59-B3D9-1CA9B4A48C1C}'
checks=0

fail() { echo "sixteen-bit: $*" >&2; exit 1; }
run() { sh "$wine_run" "$@"; }
# check <condition text> <command...>: one counted check.
check() {
    what=$1
    shift
    "$@" || fail "$scope, $bits-bit: $what"
    checks=$((checks + 1))
}
present() { run reg query "$root\\$1" /reg:$bits >/dev/null 2>&1; }
absent() { ! present "$1"; }
text() { run reg query "$root\\$1" /ve /reg:$bits 2>/dev/null | tr -d '\r' | sed -n 's/^    (Default)    REG_SZ    //p'; }
is_text() { [ "$(text "$1")" = "$2" ]; }

# The module's path as the module itself reports it: Z: is the root.
windows_path_of() {
    printf 'Z:%s' "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")" | tr / '\\'
}

# The class and ProgID entries of the scope without the 16-bit server's key
# (a paragraph of reg query's output), against the expected ones.
entries_as_expected() {
    for key in "CLSID\\$class" Plexum.Plexum Plexum.Plexum.1; do
        run reg query "$root\\$key" /s /reg:$bits | tr -d '\r'
    done | awk 'BEGIN { RS = ""; ORS = "\n\n" } $1 !~ /\\InprocServer$/ { print }' >"$work/registered.txt"
    sed -e "s|@MODULE@|$(windows_path_of "$module" | sed 's/\\/\\\\/g')|" \
        -e "s|^HKEY_CLASSES_ROOT\\\\|$(printf '%s' "$long_root" | sed 's/\\/\\\\/g')\\\\|" "$expected" |
        awk 'BEGIN { RS = ""; ORS = "\n\n" } { print }' >"$work/expected.txt"
    diff -u "$work/expected.txt" "$work/registered.txt"
}

for pair in "$@"; do
    bits=${pair%%=*} module=${pair#*=}
    export PLEXUM_BITS=$bits
    for scope in machine user; do
        if [ $scope = machine ]; then
            root='HKLM\Software\Classes' long_root='HKEY_LOCAL_MACHINE\Software\Classes' options=
        else
            root='HKCU\Software\Classes' long_root='HKEY_CURRENT_USER\Software\Classes' options='/n /i:user'
        fi
        run regsvr32 /s $options "$module" || fail "$scope, $bits-bit: regsvr32 answered $?"
        run reg add "$root\\CLSID\\$class\\InprocServer" /ve /d plexum16.dll /f /reg:$bits >/dev/null ||
            fail "could not add the 16-bit server's key"
        run regsvr32 /s /u $options "$module" || fail "$scope, $bits-bit: regsvr32 /u answered $?"
        check "unregistration left InprocServer32" absent "CLSID\\$class\\InprocServer32"
        check "unregistration took the 16-bit server's key" is_text "CLSID\\$class\\InprocServer" plexum16.dll
        check "unregistration took the class key's text" is_text "CLSID\\$class" "Plexum Object"
        check "unregistration took the class key's ProgID entry" is_text "CLSID\\$class\\ProgID" Plexum.Plexum.1
        check "unregistration took the ProgID" is_text 'Plexum.Plexum\CLSID' "$class"
        check "unregistration took the versioned ProgID" is_text 'Plexum.Plexum.1\CLSID' "$class"

        run reg add "$root\\CLSID\\$class\\InprocServer32" /v Stray /d "left over" /f /reg:$bits >/dev/null ||
            fail "could not add a stray value"
        run regsvr32 /s $options "$module" || fail "$scope, $bits-bit: regsvr32 again answered $?"
        check "registration took the 16-bit server's key" is_text "CLSID\\$class\\InprocServer" plexum16.dll
        check "the entries are not the expected ones" entries_as_expected

        run reg delete "$root\\CLSID\\$class\\InprocServer" /f /reg:$bits >/dev/null ||
            fail "could not remove the 16-bit server's key"
        run regsvr32 /s /u $options "$module" || fail "$scope, $bits-bit: regsvr32 /u answered $?"
        for key in "CLSID\\$class" Plexum.Plexum Plexum.Plexum.1; do
            check "without the 16-bit server, $key stays" absent "$key"
        done
        echo "sixteen-bit: $scope, $bits-bit module: only InprocServer32 removed and replaced"
    done
done
[ $checks -eq $(($# * 2 * 11)) ] || fail "ran $checks checks, not $(($# * 2 * 11))"
echo "sixteen-bit: $checks checks passed"
