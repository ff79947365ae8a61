#!/bin/sh
# Registers or unregisters the built module with the script host's tool,
# regsvr32, in the build tree's Wine prefix, and checks the registry with
# `reg query` in the 32-bit view (a 32-bit module registers there).
#
#   registration.sh register   <wine-run.sh> <Plexum32.dll> <state dir> <expected entries>
#   registration.sh unregister <wine-run.sh> <Plexum32.dll> <state dir>
#
# register first removes any earlier registration, records the server's keys
# as they are without it, registers, and compares the class and ProgID keys
# with the expected entries (@MODULE@ stands for the module's path).
# unregister removes the registration and compares the server's keys with
# the record taken before registration.
set -u
action=$1 wine_run=$2 module=$3 state=$4
mkdir -p "$state"

keys='HKCR\CLSID\{D5A2D211-C5B4-4F59-B3D9-1CA9B4A48C1C}
HKCR\Plexum.Plexum
HKCR\Plexum.Plexum.1
HKCR\TypeLib\{B6ECBE73-08C9-4910-9F9F-0BB07C3B9375}
HKCR\Interface\{2C4ED794-5108-452D-9102-DF0B6F37DE26}'

# Every key's tree, or a line saying it is missing.
dump() {
    printf '%s\n' "$keys" | while read -r key; do
        if out=$(sh "$wine_run" reg query "$key" /s /reg:32 2>/dev/null); then
            printf '%s\n' "$out" | tr -d '\r'
        else
            printf "%s missing\n" "$key"
        fi
    done
}

# The module's path as the module itself reports it: Z: is the root.
windows_path=$(printf 'Z:%s' "$(cd "$(dirname "$module")" && pwd)/$(basename "$module")" | tr / '\\')

fail() { echo "registration: $*" >&2; exit 1; }

case $action in
register)
    expected=$5
    sh "$wine_run" regsvr32 /s /u "$module" >/dev/null 2>&1
    dump >"$state/before.txt"
    for key in 'HKCR\CLSID\{D5A2D211-C5B4-4F59-B3D9-1CA9B4A48C1C}' 'HKCR\Plexum.Plexum' 'HKCR\Plexum.Plexum.1'; do
        grep -qxF "$key missing" "$state/before.txt" || fail "not clean before registration: $key"
    done
    sh "$wine_run" regsvr32 /s "$module" || fail "regsvr32 answered $?"
    for key in 'HKCR\CLSID\{D5A2D211-C5B4-4F59-B3D9-1CA9B4A48C1C}' 'HKCR\Plexum.Plexum' 'HKCR\Plexum.Plexum.1'; do
        sh "$wine_run" reg query "$key" /s /reg:32 | tr -d '\r'
    done >"$state/registered.txt"
    # sed's replacement needs its backslashes doubled.
    sed "s|@MODULE@|$(printf '%s' "$windows_path" | sed 's/\\/\\\\/g')|" "$expected" >"$state/expected.txt"
    diff -u "$state/expected.txt" "$state/registered.txt" || fail "entries differ from the expected ones"
    sh "$wine_run" reg query 'HKCR\TypeLib\{B6ECBE73-08C9-4910-9F9F-0BB07C3B9375}\1.0' /reg:32 >/dev/null 2>&1 ||
        fail "type library not registered"
    # A 32-bit module belongs to the 32-bit view only.
    if sh "$wine_run" reg query 'HKCR\CLSID\{D5A2D211-C5B4-4F59-B3D9-1CA9B4A48C1C}' /reg:64 >/dev/null 2>&1; then
        fail "the class is registered in the 64-bit view too"
    fi
    printf "registered %s\n" "$windows_path"
    ;;
unregister)
    sh "$wine_run" regsvr32 /s /u "$module" || fail "regsvr32 /u answered $?"
    dump >"$state/after.txt"
    [ -f "$state/before.txt" ] || fail "no record from before registration"
    diff -u "$state/before.txt" "$state/after.txt" || fail "unregistration left the registry changed"
    echo "unregistered; the server's keys are as before registration"
    ;;
*)
    fail "unknown action $action"
    ;;
esac
