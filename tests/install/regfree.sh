#!/bin/sh
# Registration-free use of a module under Wine, in a prefix where nothing of
# the server is registered:
#   regfree.sh <wine-run.sh> <prefix> <client dir> <module> <work dir> <CLSID> <LIBID> <IID>
# The client dir holds regfree_client.exe (application manifest embedded),
# regfree_client_sxs.exe with regfree_client_sxs.exe.manifest, the module and
# its assembly manifest. Both clients must pass every step; the same program
# without its manifest, or without the module's assembly manifest beside it,
# must not reach the class; and the registry must be as clean afterwards.
set -u
TEST_NAME=regfree
wine_run=$1 PREFIX=$2 clients=$3 module=$4 work=$5 CLSID=$6 LIBID=$7 IID=$8
. "$(dirname "$0")/common.sh"
use_prefix "$wine_run"

mkdir -p "$work"
dump_server_keys >"$work/before.txt"
grep -v ' missing$' "$work/before.txt" && fail "the prefix has server keys registered"

# Runs a program in its directory; its output is left in $work/output.
run() { (cd "$1" && wine "$2" >"$work/output" 2>&1); }

for client in regfree_client.exe regfree_client_sxs.exe; do
    run "$clients" $client
    status=$?
    out=$(tr -d '\r' <"$work/output")
    printf '== %s\n%s\n' "$client" "$out"
    all_passed "$out" && [ "$status" -eq 0 ] || fail "$client did not pass (exit $status)"
done

# Controls: without either manifest the class is not found.
rm -rf "$work/no-app-manifest" "$work/no-assembly-manifest"
mkdir -p "$work/no-app-manifest" "$work/no-assembly-manifest"
cp "$clients/regfree_client_sxs.exe" "$clients/$module.dll" "$clients/Plexum.$module.manifest" \
    "$work/no-app-manifest/" || fail "cannot copy the client"
cp "$clients/regfree_client.exe" "$clients/$module.dll" "$work/no-assembly-manifest/" || fail "cannot copy the client"
for control in no-app-manifest/regfree_client_sxs.exe no-assembly-manifest/regfree_client.exe; do
    run "$work/$(dirname $control)" "$(basename $control)"
    status=$?
    out=$(tr -d '\r' <"$work/output")
    printf '== %s (control)\n%s\n' "$control" "$out"
    [ "$status" -ne 0 ] || fail "$control succeeded without its manifest"
    case $out in *" passed, "*) fail "$control reached the class without its manifest" ;; esac
done

dump_server_keys >"$work/after.txt"
diff -u "$work/before.txt" "$work/after.txt" || fail "registration-free use wrote server keys"
echo "registration-free: both clients passed, both controls refused, registry untouched"
