#!/bin/sh
# Registers or unregisters the modules side by side with the script host's
# tool, regsvr32, in the build tree's Wine prefix, and checks the registry
# with `reg query`: a 32-bit module registers in the 32-bit view, a 64-bit
# one in the 64-bit view, and the type library for both system kinds.
#
#   registration.sh register   <wine-run.sh> <state dir> <expected entries> <bits>=<module>...
#   registration.sh unregister <wine-run.sh> <state dir> <bits>=<module>...
#
# register first removes any earlier registration, records the server's keys
# in both views as they are without it, registers every module, and compares
# each view's class and ProgID keys with the expected entries (@MODULE@
# stands for the module's path). unregister removes one module after the
# other, checks that the ones still registered keep their entries, and
# compares the server's keys with the record taken before registration.
set -u
action=$1 wine_run=$2 state=$3
# Outputs compared whole: each that of the run that counts only.
export PLEXUM_WINE_HOLD=1
shift 3
mkdir -p "$state"

class='HKCR\CLSID\{D5A2D211-C5B4-4F59-B3D9-1CA9B4A48C1C}'
library='HKCR\TypeLib\{B6ECBE73-08C9-4910-9F9F-0BB07C3B9375}'
interface='HKCR\Interface\{2C4ED794-5108-452D-9102-DF0B6F37DE26}'
keys="$class
HKCR\\Plexum.Plexum
HKCR\\Plexum.Plexum.1
$library
$interface"

fail() { echo "registration: $*" >&2; exit 1; }
query() { sh "$wine_run" reg query "$@" 2>/dev/null | tr -d '\r'; }

# Every key's tree in both views, or a line saying it is missing.
dump() {
    for view in 32 64; do
        printf '%s\n' "$keys" | while read -r key; do
            if out=$(sh "$wine_run" reg query "$key" /s /reg:$view 2>/dev/null); then
                printf '%s\n' "$out" | tr -d '\r'
            else
                printf "%s missing in the %s-bit view\n" "$key" "$view"
            fi
        done
    done
}

# The module's path as the module itself reports it: Z: is the root.
windows_path() {
    printf 'Z:%s' "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")" | tr / '\\'
}

# The class and ProgID keys of one view, as registration wrote them.
entries() {
    for key in "$class" 'HKCR\Plexum.Plexum' 'HKCR\Plexum.Plexum.1'; do
        query "$key" /s /reg:$1
    done
}

# check <bits>: the view of that bitness holds the entries of its module,
# and the type library is registered for its system kind.
check() {
    entries "$1" >"$state/registered-$1.txt"
    diff -u "$state/expected-$1.txt" "$state/registered-$1.txt" ||
        fail "the $1-bit view's entries differ from the expected ones"
    kind=win$1
    query "$library\\1.0" /s /reg:$1 | grep -q "\\\\$kind\$" ||
        fail "type library not registered for $kind"
    # The interface, which the module's clients marshal by the library.
    query "$interface\\TypeLib" /reg:$1 | grep -qF '{B6ECBE73-08C9-4910-9F9F-0BB07C3B9375}' ||
        fail "the interface is not registered in the $1-bit view"
}

case $action in
register)
    expected=$1
    shift
    for pair in "$@"; do
        sh "$wine_run" regsvr32 /s /u "${pair#*=}" >/dev/null 2>&1
    done
    dump >"$state/before.txt"
    for view in 32 64; do
        grep -qxF "$class missing in the $view-bit view" "$state/before.txt" ||
            fail "not clean before registration: the $view-bit view has the class"
    done
    for pair in "$@"; do
        bits=${pair%%=*} module=${pair#*=}
        PLEXUM_BITS=$bits sh "$wine_run" regsvr32 /s "$module" || fail "regsvr32 $module answered $?"
        # sed's replacement needs its backslashes doubled.
        sed "s|@MODULE@|$(windows_path "$module" | sed 's/\\/\\\\/g')|" "$expected" >"$state/expected-$bits.txt"
        printf "registered %s\n" "$(windows_path "$module")"
    done
    registered=""
    for pair in "$@"; do
        check "${pair%%=*}"
        registered="$registered ${pair%%=*}"
    done
    # A module belongs to the view of its own bitness only.
    for view in 32 64; do
        case " $registered " in
        *" $view "*) ;;
        *) sh "$wine_run" reg query "$class" /reg:$view >/dev/null 2>&1 &&
               fail "the class is registered in the $view-bit view too" ;;
        esac
    done
    ;;
unregister)
    [ -f "$state/before.txt" ] || fail "no record from before registration"
    remaining="$*"
    for pair in "$@"; do
        remaining=${remaining#"$pair"}
        remaining=${remaining# }
        PLEXUM_BITS=${pair%%=*} sh "$wine_run" regsvr32 /s /u "${pair#*=}" || fail "regsvr32 /u answered $?"
        # The other bitness's module is still there, and still works.
        for other in $remaining; do
            check "${other%%=*}"
        done
    done
    dump >"$state/after.txt"
    diff -u "$state/before.txt" "$state/after.txt" || fail "unregistration left the registry changed"
    echo "unregistered; the server's keys are as before registration"
    ;;
*)
    fail "unknown action $action"
    ;;
esac
