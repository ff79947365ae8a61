#!/bin/sh
# Installs a module's MSI package in a Wine prefix of its own, uses the
# object, uninstalls it and checks that the registry and the files are as
# before; then registers the same file with regsvr32 at the same path and
# checks that the package wrote exactly what regsvr32 writes (but for the
# 64-bit view's interface entries, which a 32-bit package cannot write).
#   msi.sh <wine-run.sh> <prefix> <package.msi> <module.dll> <32|64> <expected entries>
#          <harness.vbs> <script.vbs> <work dir> <CLSID> <LIBID> <IID>
# @MODULE@ in the expected entries stands for the installed module's path.
set -u
TEST_NAME=msi
wine_run=$1 PREFIX=$2 msi=$3 dll=$4 bits=$5 expected=$6 harness=$7 script=$8 work=$9
shift 9
CLSID=$1 LIBID=$2 IID=$3
. "$(dirname "$0")/common.sh"
use_prefix "$wine_run"
mkdir -p "$work"
module=$(basename "$dll")
# msiexec reads a path that starts with "/" as an option.
msi=$(wine winepath -w "$msi" | tr -d '\r')

if [ "$bits" = 64 ]; then
    # The 64-bit script host: Debian keeps its loader off the PATH.
    program_files="Program Files" folder=x64 other_view=32 host=$(command -v wine64 || echo /usr/lib/wine/wine64)
else
    program_files="Program Files (x86)" folder=x86 other_view=64 host=wine
fi
installed_unix="$PREFIX/drive_c/$program_files/Plexum"
installed="C:\\$program_files\\Plexum\\$folder\\$module"

# Clean start: no earlier install, no registration.
wine msiexec /x "$msi" /qn >/dev/null 2>&1
[ -e "$installed_unix" ] && fail "$installed_unix is there before installation"
dump_server_keys >"$work/clean.txt"
grep -v ' missing$' "$work/clean.txt" && fail "the prefix has server keys registered"
# The script host registers its own type library on its first run: run it once
# before the first record.
cat "$harness" >"$work/warm-up.vbs"
echo 'Record True, "the host runs": Finish' >>"$work/warm-up.vbs"
(cd "$work" && $host cscript //nologo warm-up.vbs >/dev/null 2>&1)
snapshot "$work/before"

# Install. A run that stops from here on leaves nothing installed.
trap 'wine msiexec /x "$msi" /qn >/dev/null 2>&1' EXIT
wine msiexec /i "$msi" /qn || fail "msiexec /i answered $?"
# The package's layout: the module and its libraries in x86\ or x64\, the
# headers and the documents beside them.
files=$(cd "$installed_unix" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
[ "$files" = "./INSTALL.txt ./LICENSE ./README.md ./include/plexum_arrays_h.h ./include/plexum_arrays_i.c ./include/plexum_h.h ./include/plexum_i.c ./$folder/$module ./$folder/plexum.tlb ./$folder/plexum_arrays.tlb " ] ||
    fail "installed files: $files"
cmp -s "$installed_unix/$folder/$module" "$dll" || fail "the installed module differs from the built one"
dump_server_keys >"$work/installed.txt"

# Below the classes root, the package adds the server's keys and nothing else
# (the installer's own records live in Classes\Installer). Key names in the
# registry files have their backslashes doubled.
snapshot "$work/installed"
for root in 'Software\Classes\' 'Software\Classes\Wow6432Node\'; do
    for key in "CLSID\\$CLSID" "Interface\\$IID" "TypeLib\\$LIBID" "Interface\\$ARRAYS_IID" \
               "Interface\\$ARRAYS2_IID" "TypeLib\\$ARRAYS_LIBID" Plexum.Plexum Plexum.Plexum.1 Installer; do
        name=$(printf '%s%s' "$root" "$key" | sed 's/\\/\\\\/g')
        printf '[%s]\n[%s\\\\\n' "$name" "$name"
    done
done >"$work/server-keys.txt"
diff "$work/before.registry" "$work/installed.registry" | grep '^[<>]' | grep -F 'Software\\Classes\\' |
    grep -v -i -F -f "$work/server-keys.txt" >"$work/other-classes.txt"
if [ -s "$work/other-classes.txt" ]; then
    cat "$work/other-classes.txt"
    fail "the package wrote other keys below the classes root"
fi
dump_server_keys "HKCR\\TypeLib\\$LIBID" "HKCR\\Interface\\$IID" "HKCR\\TypeLib\\$ARRAYS_LIBID" \
    "HKCR\\Interface\\$ARRAYS_IID" "HKCR\\Interface\\$ARRAYS2_IID" >"$work/installed-library.txt"

# The class and ProgID entries, in the module's view: exactly the expected ones.
for key in "HKCR\\CLSID\\$CLSID" 'HKCR\Plexum.Plexum' 'HKCR\Plexum.Plexum.1'; do
    wine reg query "$key" /s /reg:$bits | tr -d '\r'
done >"$work/entries.txt"
sed "s|@MODULE@|$(printf '%s' "$installed" | sed 's/\\/\\\\/g')|" "$expected" >"$work/expected.txt"
diff -u "$work/expected.txt" "$work/entries.txt" || fail "installed entries differ from the expected ones"
wine reg query "HKCR\\CLSID\\$CLSID" /reg:$other_view >/dev/null 2>&1 &&
    fail "the class is registered in the $other_view-bit view too"
wine reg query "HKCR\\TypeLib\\$LIBID\\1.0\\409\\win$bits" /reg:$bits | tr -d '\r' | grep -qF "$installed" ||
    fail "the type library is not registered at the installed path"

# A script client creates the object by ProgID.
cat "$harness" "$script" >"$work/installed.vbs"
(cd "$work" && $host cscript //nologo installed.vbs >"$work/output" 2>&1)
out=$(tr -d '\r' <"$work/output")
printf '%s\n' "$out"
all_passed "$out" || fail "the script client did not pass"

# Uninstall: registry and files as before.
wine msiexec /x "$msi" /qn || fail "msiexec /x answered $?"
trap - EXIT
snapshot "$work/after"
diff "$work/before.files" "$work/after.files" >"$work/files.diff"
# The installer's cache directory stays, empty, as the platform keeps it.
grep -v '^> \./windows/Installer$' "$work/files.diff" | grep '^[<>]' && fail "files differ after uninstalling"
[ -z "$(ls -A "$PREFIX/drive_c/windows/Installer" 2>/dev/null)" ] || fail "the installer cache is not empty"
diff "$work/before.registry" "$work/after.registry" >"$work/registry.diff"
# The installer's own containers stay, empty, once a product was installed.
grep '^[<>]' "$work/registry.diff" | grep -v -x -F \
    -e '> system.reg [Software\\Classes\\Installer\\Features]' \
    -e '> system.reg [Software\\Classes\\Installer\\Products]' \
    -e '> system.reg [Software\\Classes\\Installer\\UpgradeCodes]' \
    -e '> system.reg [Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\UpgradeCodes]' \
    -e '> system.reg [Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Components]' \
    -e '> system.reg [Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Products]' &&
    fail "the registry differs after uninstalling"
echo "uninstalled: files and registry as before ($(grep -c '^>' "$work/registry.diff") empty installer keys left)"

# The same file at the same path, registered by regsvr32: the same entries.
trap 'wine regsvr32 /s /u "$installed" >/dev/null 2>&1; rm -rf "$installed_unix"' EXIT
mkdir -p "$installed_unix/$folder"
cp "$dll" "$installed_unix/$folder/"
wine regsvr32 /s "$installed" || fail "regsvr32 answered $?"
dump_server_keys >"$work/regsvr32.txt"
wine regsvr32 /s /u "$installed" || fail "regsvr32 /u answered $?"
rm -r "$installed_unix"
trap - EXIT
if [ "$bits" = 32 ]; then
    # A 32-bit package writes the 32-bit view only; regsvr32's module writes
    # the interface into both views. Each key is a paragraph: left out of both.
    for file in regsvr32 installed; do
        for iid in "$IID" "$ARRAYS_IID" "$ARRAYS2_IID"; do
            awk -v iid="$iid" 'BEGIN { RS = ""; ORS = "\n\n"; FS = "\n" }
                index($1, "[view 64] HKEY_CLASSES_ROOT\\Interface\\" iid) != 1 &&
                $1 != "[view 64] HKCR\\Interface\\" iid " missing" { print }' \
                "$work/$file.txt" >"$work/$file-own.txt" && mv "$work/$file-own.txt" "$work/$file.txt"
        done
    done
fi
diff -B -u "$work/regsvr32.txt" "$work/installed.txt" || fail "the package's entries differ from regsvr32's"
echo "installed entries are regsvr32's, in both views ($(grep -vc ' missing$' "$work/installed.txt") lines)"
