#!/bin/sh
# An installer through Windows Installer as a user runs it, in a fresh Wine
# prefix of the test's own (removed at the end): a list of steps, each an
# install, a removal or a refused install of a package through the msiexec
# of one bitness.
#   install-steps.sh <wine-run.sh> <prefix> <steps> <work dir> <name>=<value>...
# PLEXUM_WINEARCH=win32 makes the prefix a 32-bit Windows. The names:
#   new, old    the package and an older version of it (for an upgrade)
#   earlier     a 32-bit package of the earlier kind, which installed on
#               64-bit Windows too (into Program Files (x86)), to upgrade from
#   dll32, dll64  the modules the package holds (dll64: a package for 64-bit
#               Windows, which holds both)
#   client32, client64  the C++ example client of each bitness
#   harness, script, expected  tests/scripts/harness.vbs, installed.vbs and
#               tests/scripts/registered-entries.txt
#   clsid, libid, iid  the server's identifiers (the second library's come
#               from the environment, as common.sh says)
# A step is <action>:<package>:<engine>: action i installs, x removes, r
# installs and must be refused at the package's launch condition (its
# log shows no step after it); engine 32 is `wine msiexec`, 64 the 64-bit
# msiexec. For example "i:old:64 i:new:32 x:new:64" upgrades through both.
#
# After an install, the package's files are in their place, every host of
# every bitness the package covers (the script host by ProgID, the C++
# client early bound through the registered library) creates the object,
# the package wrote nothing below the classes root but the server's keys,
# each view's class and ProgID entries are the expected ones, and a package
# installed over an older one leaves the prefix exactly as the package
# installed alone does: nothing of the older is left. After a removal or a
# refused install, the prefix's files and registry are as before the first
# step (but for the installer's own empty containers), and no host creates
# the object. Last, the modules registered by regsvr32 at the installed paths
# write exactly the server's keys the package wrote.
set -u
TEST_NAME=install-steps
wine_run=$1 PREFIX=$2 steps=$3 work=$4
shift 4
new= old= earlier= dll32= dll64= client32= client64= harness= script= expected= clsid= libid= iid=
for item in "$@"; do
    case ${item%%=*} in
    new | old | earlier | dll32 | dll64 | client32 | client64 | harness | script | expected | clsid | libid | iid)
        eval "${item%%=*}=\${item#*=}" ;;
    *) echo "install-steps: unknown argument $item" >&2; exit 2 ;;
    esac
done
CLSID=$clsid LIBID=$libid IID=$iid
. "$(dirname "$0")/common.sh"
rm -rf "$PREFIX" "$work"
use_prefix "$wine_run"
mkdir -p "$work"
host32=wine host64=$(command -v wine64 || echo /usr/lib/wine/wine64)
engine32=wine engine64=$host64
[ -n "$dll64" ] && covered="32 64" || covered=32
[ "${PLEXUM_WINEARCH:-win64}" = win32 ] && hosts=32 || hosts="32 64"
# package_facts <package>: the bitnesses it covers (pcovered), its 64-bit
# module (pdll64) and where it installs.
package_facts() {
    if [ "$1" = earlier ]; then
        pcovered=32 pdll64=
        installed_unix="$PREFIX/drive_c/Program Files (x86)/Plexum" installed='C:\Program Files (x86)\Plexum'
    else
        pcovered=$covered pdll64=$dll64
        installed_unix="$PREFIX/drive_c/Program Files/Plexum" installed='C:\Program Files\Plexum'
    fi
}
package_facts new
for name in new old earlier; do
    eval "file=\$$name"
    [ -n "$file" ] && eval "win_$name=\$(wine winepath -w \"\$file\" | tr -d '\r')"
done

# What is installed, and through which engine, for the clean-up.
now= now_engine=
cleanup() {
    if [ -n "$now" ]; then eval "\$engine$now_engine msiexec /x \"\$win_$now\" /qn" >/dev/null 2>&1; fi
    wineserver -k 2>/dev/null
    [ -n "${keep:-}" ] || rm -rf "$PREFIX" "$PREFIX.lock"
}
trap cleanup EXIT

checks=0
check() {
    what=$1
    shift
    "$@" || fail "$step: $what"
    checks=$((checks + 1))
}

# A package installed over another is compared with itself installed alone
# (a reference made first): the list of <package>:<engine>.
over= previous=
for step in $steps; do
    case $step in
    i:*) [ -n "$previous" ] && over="$over ${step#i:}"; previous=$step ;;
    x:*) previous= ;;
    r:*) ;;
    *) fail "unknown step $step" ;;
    esac
done
# The plan: every check the steps make, counted before they run.
count() { echo $# ; }
nhosts=$(count $hosts)
with_new= plan=0
for item in $over; do
    package_facts "${item%%:*}"
    plan=$((plan + 3 + $(count $pcovered)))
done
for step in $steps; do
    rest=${step#*:}
    package_facts "${rest%%:*}"
    case $step in
    i:*) plan=$((plan + 4 + $(count $pcovered) * 4)) ;;
    x:*) plan=$((plan + 3 + nhosts)) ;;
    r:*) plan=$((plan + 3)) ;;
    esac
    case $step in i:new:*) with_new=1 ;; esac
done
[ -n "$with_new" ] && plan=$((plan + 1))

# msiexec <i|x> <package> <engine> [option...]
msiexec() {
    msi_action=$1 msi_package=$2 msi_engine=$3
    shift 3
    eval "\$engine$msi_engine msiexec /$msi_action \"\$win_$msi_package\" /qn \"\$@\""
}
# The install stopped at the launch conditions, before any costing: the
# package is refused for this Windows, not broken.
refused_at_condition() {
    log=$(tr -d '\0\r' <"$1")
    printf '%s\n' "$log" | grep -q 'Action start [0-9:]*: LaunchConditions\.' &&
        ! printf '%s\n' "$log" | grep -q 'Action start [0-9:]*: CostInitialize\.'
}

# The prefix's files and registry (common.sh's snapshot), without what
# Windows Installer writes anew on every install: the name of its cached
# copy of the package (a random file name) and its install date.
installer_noise='\\\\Installer\\\\[0-9a-f]+\.msi|"InstallDate"='
state() {
    snapshot "$1"
    grep -v -E "$installer_noise" "$1.registry" >"$1.kept" && mv "$1.kept" "$1.registry"
    grep -v -E '^\./windows/Installer/[0-9a-f]+\.msi$' "$1.files" >"$1.kept" && mv "$1.kept" "$1.files"
}
# The differences from before the first step, but for the installer's own
# containers, which stay (empty) once a product was installed.
unchanged() {
    state "$work/now"
    {
        diff "$work/before.files" "$work/now.files" | grep '^[<>]' | grep -v '^> \./windows/Installer$'
        diff "$work/before.registry" "$work/now.registry" | grep '^[<>]' | grep -v -x -F \
            -e '> system.reg [Software\\Classes\\Installer\\Features]' \
            -e '> system.reg [Software\\Classes\\Installer\\Products]' \
            -e '> system.reg [Software\\Classes\\Installer\\UpgradeCodes]' \
            -e '> system.reg [Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\UpgradeCodes]' \
            -e '> system.reg [Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Components]' \
            -e '> system.reg [Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Products]'
    } >"$work/left.txt"
    [ ! -s "$work/left.txt" ] || { head -n 40 "$work/left.txt"; return 1; }
}

# creates <bits> <yes|no>: the bitness's script host creates the object by
# its ProgIDs, or cannot; client_runs <bits>: its C++ client creates it and
# calls it early bound through the registered type library.
creates() {
    eval "host=\$host$1 client=\$client$1"
    out=$(cd "$work" && $host cscript //nologo installed.vbs 2>&1 | tr -d '\r')
    if [ "$2" = no ]; then
        case $out in *" passed, "*) printf '%s\n' "$out"; return 1 ;; esac
        return 0
    fi
    all_passed "$out" || { printf '%s\n' "$out"; return 1; }
}
client_runs() {
    eval "client=\$client$1"
    out=$(wine "$client" 2>&1 | tr -d '\r')
    printf '%s\n' "$out" | grep -qx 'Found the registered type library PlexumObject 1.0.' &&
        printf '%s\n' "$out" | grep -qx 'Client finished.' || { printf '%s\n' "$out"; return 1; }
}

# The package's layout: each module with its libraries in x86\ or x64\, the
# headers and the documents beside them; the modules as built.
layout() {
    want="./INSTALL.txt ./LICENSE ./README.md ./include/plexum_arrays_h.h ./include/plexum_arrays_i.c ./include/plexum_h.h ./include/plexum_i.c"
    [ -n "$pdll64" ] && want="$want ./x64/Plexum64.dll ./x64/plexum.tlb ./x64/plexum_arrays.tlb"
    want="$want ./x86/Plexum32.dll ./x86/plexum.tlb ./x86/plexum_arrays.tlb"
    files=$(cd "$installed_unix" 2>/dev/null && find . -type f | LC_ALL=C sort | tr '\n' ' ')
    [ "$files" = "$want " ] || { echo "installed: $files"; return 1; }
    cmp -s "$installed_unix/x86/Plexum32.dll" "$dll32" &&
        { [ -z "$pdll64" ] || cmp -s "$installed_unix/x64/Plexum64.dll" "$pdll64"; }
}

# Below the classes root, nothing but the server's keys (and the
# installer's own records, in Classes\Installer). Key names in the registry
# files have their backslashes doubled.
only_server_keys() {
    for root in 'Software\Classes\' 'Software\Classes\Wow6432Node\'; do
        for key in "CLSID\\$CLSID" "Interface\\$IID" "TypeLib\\$LIBID" "Interface\\$ARRAYS_IID" \
                   "Interface\\$ARRAYS2_IID" "TypeLib\\$ARRAYS_LIBID" Plexum.Plexum Plexum.Plexum.1 Installer; do
            name=$(printf '%s%s' "$root" "$key" | sed 's/\\/\\\\/g')
            printf '[%s]\n[%s\\\\\n' "$name" "$name"
        done
    done >"$work/server-keys.txt"
    diff "$work/before.registry" "$work/now.registry" | grep '^[<>]' | grep -F 'Software\\Classes\\' |
        grep -v -i -F -f "$work/server-keys.txt" >"$work/other-classes.txt"
    [ ! -s "$work/other-classes.txt" ] || { cat "$work/other-classes.txt"; return 1; }
}

# The class and ProgID entries in a module's view: exactly the expected ones,
# for the module at its installed path; its library registered there.
entries() {
    [ "$1" = 64 ] && module="$installed\\x64\\Plexum64.dll" || module="$installed\\x86\\Plexum32.dll"
    for key in "HKCR\\CLSID\\$CLSID" 'HKCR\Plexum.Plexum' 'HKCR\Plexum.Plexum.1'; do
        wine reg query "$key" /s /reg:$1 | tr -d '\r'
    done >"$work/entries-$1.txt"
    sed "s|@MODULE@|$(printf '%s' "$module" | sed 's/\\/\\\\/g')|" "$expected" >"$work/expected-$1.txt"
    diff -u "$work/expected-$1.txt" "$work/entries-$1.txt"
}
library_at() {
    [ "$1" = 64 ] && module="$installed\\x64\\Plexum64.dll" || module="$installed\\x86\\Plexum32.dll"
    wine reg query "HKCR\\TypeLib\\$LIBID\\1.0\\409\\win$1" /reg:$1 | tr -d '\r' | grep -qF "$module"
}
# Programs and Features lists one Plexum.
listed_once() {
    n=0
    for view in $(registry_views); do
        n=$((n + $(wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s /reg:$view 2>/dev/null |
            tr -d '\r' | grep -c '^    DisplayName    REG_SZ    Plexum ')))
    done
    [ $n = 1 ] || { echo "listed $n times"; return 1; }
}
same_as() { diff "$1.registry" "$work/now.registry" && diff "$1.files" "$work/now.files"; }

# The script host registers its own type library on its first run: each runs
# once before the first record.
cat "$harness" "$script" >"$work/installed.vbs"
for bits in $hosts; do eval "(cd \"\$work\" && \$host$bits cscript //nologo installed.vbs >/dev/null 2>&1)"; done
dump_server_keys >"$work/clean.txt"
grep -v ' missing$' "$work/clean.txt" && fail "the fresh prefix has server keys"
state "$work/before"

# The references: each package installed over another, installed alone first.
for item in $over; do
    package=${item%%:*} engine=${item#*:}
    step="$package alone"
    package_facts "$package"
    check "msiexec /i failed" msiexec i "$package" "$engine"
    for bits in $pcovered; do check "the $bits-bit script host cannot create the object" creates $bits yes; done
    state "$work/alone-$package"
    msiexec x "$package" "$engine" || fail "$step: msiexec /x answered $?"
    check "the package removed leaves something" unchanged
    echo "$step: installed and removed, the reference"
done

for step in $steps; do
    action=${step%%:*} rest=${step#*:}
    package=${rest%%:*} engine=${rest#*:}
    package_facts "$package"
    case $action in
    i)
        check "msiexec /i failed" msiexec i "$package" "$engine"
        was=$now
        now=$package now_engine=$engine
        check "the installed files are not the package's" layout
        state "$work/now"
        check "the package wrote other keys below the classes root" only_server_keys
        if [ -n "$was" ]; then
            check "installed over $was, the prefix is not as with $package alone" same_as "$work/alone-$package"
        fi
        for bits in $pcovered; do
            check "the $bits-bit script host cannot create the object" creates $bits yes
            check "the $bits-bit C++ client did not pass" client_runs $bits
            check "the $bits-bit view's entries are not the expected ones" entries $bits
            check "the library is not registered at the installed $bits-bit module" library_at $bits
        done
        check "the product is not listed once" listed_once
        [ "$package" = new ] && dump_server_keys >"$work/installed-new.txt"
        ;;
    x)
        check "msiexec /x failed" msiexec x "$package" "$engine"
        now= now_engine=
        check "the removal left something" unchanged
        for bits in $hosts; do check "the $bits-bit host still creates the object" creates $bits no; done
        check "server keys are left" [ -z "$(dump_server_keys | grep -v ' missing$')" ]
        ;;
    r)
        log="$work/refused-$engine.log"
        rm -f "$log"
        if msiexec i "$package" "$engine" /lv "$(wine winepath -w "$log" | tr -d '\r')"; then
            fail "$step: the package was installed"
        fi
        checks=$((checks + 1))
        check "the package was refused elsewhere than at its launch condition" refused_at_condition "$log"
        check "the refused install left something" unchanged
        ;;
    esac
    echo "$step: as expected"
done
[ -z "$now" ] || fail "the steps leave the package installed"

# The same modules at the same paths, registered by regsvr32: the same keys.
if [ -n "$with_new" ]; then
    step=regsvr32
    package_facts new
    trap 'for m in $registered; do wine regsvr32 /s /u "$m"; done >/dev/null 2>&1; rm -rf "$installed_unix"; cleanup' EXIT
    registered=
    # The 64-bit module first, as README.md registers them by hand: the
    # libraries' help directories are then those the package writes.
    for bits in $(printf '%s\n' $covered | sort -r); do
        eval "dll=\$dll$bits"
        [ "$bits" = 64 ] && folder=x64 || folder=x86
        mkdir -p "$installed_unix/$folder"
        cp "$dll" "$installed_unix/$folder/"
        module="$installed\\$folder\\$(basename "$dll")"
        wine regsvr32 /s "$module" || fail "regsvr32 $module answered $?"
        registered="$registered $module"
    done
    dump_server_keys >"$work/regsvr32.txt"
    check "the package's keys differ from regsvr32's" diff -B -u "$work/regsvr32.txt" "$work/installed-new.txt"
    echo "installed entries are regsvr32's ($(grep -vc ' missing$' "$work/installed-new.txt") lines)"
fi
[ "$checks" -eq "$plan" ] || fail "ran $checks checks of a plan of $plan"
echo "$steps: $checks checks passed"
