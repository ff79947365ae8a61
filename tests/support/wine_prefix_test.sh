#!/bin/sh
# Prefixes cloned from the template (cmake/wine-prefix.sh) share Wine's
# modules with it and nothing that Wine writes: a registry key written in one
# prefix is in no other prefix and not in the template, and the template's
# shared files stay as they were.
#   wine_prefix_test.sh <wine-prefix.sh> <work dir>
# Run in a build tree, whose template it uses.
set -u
wine_prefix=$1 work=$2
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
for p in a b c; do
    [ -d "$work/$p" ] && WINEPREFIX=$work/$p wineserver -k >/dev/null 2>&1
done
rm -rf "$work" && mkdir -p "$work" || exit 1
sh "$wine_prefix" "$work/a" && sh "$wine_prefix" "$work/b" || { echo "FAIL could not make the prefixes"; exit 1; }
template=$(sh "$wine_prefix" --template "$work/a")

# Wine's modules are one file; what Wine writes is each prefix's own.
inode() { stat -c %i "$1"; }
for file in drive_c/windows/system32/kernel32.dll drive_c/windows/syswow64/ole32.dll; do
    [ "$(inode "$work/a/$file")" = "$(inode "$work/b/$file")" ] || fail "$file is copied, not shared"
done
for file in system.reg user.reg userdef.reg .update-timestamp drive_c/windows/win.ini; do
    [ "$(inode "$work/a/$file")" != "$(inode "$work/b/$file")" ] || fail "$file is shared between prefixes"
done

# A key written in prefix a, in the machine's and the user's hive, reaches
# a's files (wineserver saves them when it ends) and nothing else.
export WINEARCH=win64 WINEDEBUG=-all
unset DISPLAY
key=PlexumCloneTest$$
for hive in HKLM HKCU; do
    WINEPREFIX=$work/a wine reg add "$hive\\Software\\$key" /v written /d yes /f >/dev/null 2>&1 ||
        fail "reg add $hive in prefix a"
done
WINEPREFIX=$work/a wineserver -w
grep -q "$key" "$work/a/system.reg" && grep -q "$key" "$work/a/user.reg" ||
    fail "the keys did not reach prefix a's registry files"
for hive in HKLM HKCU; do
    if WINEPREFIX=$work/b wine reg query "$hive\\Software\\$key" >/dev/null 2>&1; then
        fail "a key written in prefix a is in prefix b ($hive)"
    fi
done
WINEPREFIX=$work/b wineserver -w
if grep -l "$key" "$work/b"/*.reg "$template"/*.reg 2>/dev/null; then
    fail "the files above hold a key written in prefix a"
fi
# A later clone finds the template's shared files as they were made.
sh "$wine_prefix" "$work/c" || fail "a clone after the writes failed"

for p in a b c; do WINEPREFIX=$work/$p wineserver -k >/dev/null 2>&1; done
rm -rf "$work"
[ "$failures" = 0 ] && echo "wine-prefix: clones share Wine's modules and nothing Wine writes"
exit "$failures"
