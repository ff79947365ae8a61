#!/bin/sh
# Runs the demo script with the 32-bit script host in the build tree's Wine
# prefix: run-demo.sh <wine-run.sh> <demo.vbs>. The host prints nothing and
# exits 0 when a script dies, so the demo counts as run only when its last
# line is "Demo finished.".
set -u
wine_run=$1 script=$2
cp "$script" ./demo.vbs
out=$(sh "$wine_run" cscript //nologo demo.vbs 2>&1 | tr -d '\r')
printf '%s\n' "$out"
[ "$(printf '%s\n' "$out" | sed '/^$/d' | tail -n 1)" = "Demo finished." ] && exit 0
echo "demo: the script stopped early (is Plexum32.dll registered?)" >&2
exit 1
