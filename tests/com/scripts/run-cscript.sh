#!/bin/sh
# Runs one self-contained script with the script host of PLEXUM_BITS, with
# Wine's heap checking on:
#   run-cscript.sh <wine-run.sh> <script> <checks> <work dir in the build tree>
# It has passed when no ":heap:" line was printed (a use after free, a double
# free) and its last line is "<checks> checks, 0 failed": a script that dies
# (the host then prints nothing and exits 0) or skips a check fails.
set -u
wine_run=$1 script=$2 checks=$3 work=$4
name=$(basename "$script")
mkdir -p "$work" && cp "$script" "$work/$name" || exit 1
out=$(cd "$work" && PLEXUM_WINEDEBUG=-all,warn+heap,err+heap sh "$wine_run" cscript //nologo "$name" 2>&1)
status=$?
printf '%s\n' "$out" | tr -d '\r'
if printf '%s\n' "$out" | grep -q ':heap:'; then
    echo "run-cscript: the heap was corrupted or misused (the :heap: lines above)"
    exit 1
fi
last=$(printf '%s\n' "$out" | tr -d '\r' | sed '/^[[:space:]]*$/d' | tail -n 1)
[ "$last" = "$checks checks, 0 failed" ] || {
    echo "run-cscript: expected \"$checks checks, 0 failed\" as the last line (the host answered $status)"
    exit 1
}
[ "$status" -eq 0 ] || { echo "run-cscript: the host answered $status"; exit 1; }
