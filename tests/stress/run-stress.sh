#!/bin/sh
# Runs the apartment stress many times in a row and reports every run that
# did not end cleanly (a crash, a failed call, a module left loaded).
#   run-stress.sh <wine-run.sh> <apartment_stress.exe> <runs> <threads> <cycles>
# The module must be registered in the prefix that wine-run.sh uses.
set -u
wine_run=$1 program=$2 runs=$3 threads=$4 cycles=$5
failed=0
start=$(date +%s)
i=1
while [ "$i" -le "$runs" ]; do
    if ! out=$(sh "$wine_run" "$program" "$threads" "$cycles" 2>&1); then
        failed=$((failed + 1))
        printf 'run %d failed:\n%s\n' "$i" "$out" >&2
    fi
    i=$((i + 1))
done
seconds=$(( $(date +%s) - start ))
printf 'stress: %d runs of %d apartments x %d cycles, %d failed, %d s\n' \
    "$runs" "$threads" "$cycles" "$failed" "$seconds"
[ "$failed" -eq 0 ]
