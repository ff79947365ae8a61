#!/bin/sh
# Runs your own script with Wine's script host against a release module:
#   run-user-script.sh <prefix> <module> <32|64> <script.vbs|script.js> [arguments]
# (`make run SCRIPT=path [BITS=64]` calls it with the demo's prefix and the
# release module of that bitness.) The module is registered there first, in
# the registry view of its bitness; the script runs with the cscript of the
# same bitness, in the script's own directory.
#
# The script host prints nothing and exits 0 when a script does not parse or
# dies of an unhandled error: an empty output means one of those. To see
# VBScript's parse errors, run with PLEXUM_WINEDEBUG=fixme+vbscript.
set -u
[ $# -ge 4 ] || { sed -n '2,4p' "$0" >&2; exit 2; }
prefix=$1 module=$2 bits=$3 script=$4
shift 4
[ -f "$script" ] || { echo "run: no script $script" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
export PLEXUM_WINEPREFIX=$prefix PLEXUM_BITS=$bits
sh "$here/wine-run.sh" regsvr32 /s "$module" || { echo "run: regsvr32 $module answered $?" >&2; exit 1; }
cd "$(dirname "$script")"
if [ -n "${PLEXUM_WINEDEBUG:-}" ]; then
    # wine-run.sh silences Wine; this runs the host directly with the
    # channels asked for.
    loader=wine
    [ "$bits" = 64 ] && loader=$(command -v wine64 || echo /usr/lib/wine/wine64)
    WINEPREFIX=$prefix WINEDEBUG=$PLEXUM_WINEDEBUG "$loader" cscript //nologo "$(basename "$script")" "$@"
else
    PLEXUM_WINE_LIVE=1 sh "$here/wine-run.sh" cscript //nologo "$(basename "$script")" "$@"
fi
status=$?
echo "run: the $bits-bit cscript answered $status" >&2
exit $status
