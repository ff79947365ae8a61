#!/bin/sh
# Runs the demo script with the build tree's Wine prefix and the script host
# of the module's bitness (PLEXUM_BITS): run-demo.sh <wine-run.sh> <demo.vbs>.
# The host prints nothing and exits 0 when a script dies, so the demo counts
# as run only when its last line is "Demo finished.".
set -u
wine_run=$1 script=$2
cp "$script" ./demo.vbs
echo "demo: running demo.vbs with the ${PLEXUM_BITS:-32}-bit cscript" >&2
out=$(sh "$wine_run" cscript //nologo demo.vbs 2>&1 | tr -d '\r')
printf '%s\n' "$out"
[ "$(printf '%s\n' "$out" | sed '/^$/d' | tail -n 1)" = "Demo finished." ] && exit 0
echo "demo: the script stopped early (is the module registered?)" >&2
exit 1
