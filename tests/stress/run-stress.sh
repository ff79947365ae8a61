#!/bin/sh
# Registers the module, runs the apartment stress many times in a row,
# reports every run that did not end cleanly (a crash, a failed call, a module
# left loaded) and the totals, and unregisters the module again.
#   run-stress.sh <wine-run.sh> <module> <apartment_stress.exe> <runs> <threads> <cycles>
# The prefix is wine-run.sh's (PLEXUM_WINEPREFIX chooses another); PLEXUM_BITS
# (32 or 64, the module's) chooses the regsvr32 that registers it.
set -u
wine_run=$1 module=$2 program=$3 runs=$4 threads=$5 cycles=$6
windows_path=$(printf 'Z:%s' "$(cd "$(dirname "$module")" && pwd)/$(basename "$module")" | tr / '\\')
sh "$wine_run" regsvr32 /s "$windows_path" || { echo "stress: regsvr32 answered $?" >&2; exit 1; }

failed=0 crashed=0
start=$(date +%s)
i=1
while [ "$i" -le "$runs" ]; do
    out=$(sh "$wine_run" "$program" "$threads" "$cycles" 2>&1)
    status=$?
    if [ "$status" -ne 0 ]; then
        failed=$((failed + 1))
        [ "$status" -eq 3 ] && crashed=$((crashed + 1))
        printf 'run %d (exit %d):\n%s\n' "$i" "$status" "$out" >&2
    fi
    i=$((i + 1))
done
seconds=$(( $(date +%s) - start ))

sh "$wine_run" regsvr32 /s /u "$windows_path"
printf 'stress: %d runs of %d apartments x %d cycles: %d failed (%d crashed), %d s\n' \
    "$runs" "$threads" "$cycles" "$failed" "$crashed" "$seconds"
[ "$failed" -eq 0 ]
