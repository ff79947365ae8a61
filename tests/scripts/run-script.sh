#!/bin/sh
# Runs one script client with the script host of PLEXUM_BITS (32 or 64, as
# wine-run.sh starts it) in the build tree's Wine prefix:
#   run-script.sh <wine-run.sh> <harness> <script> <work dir>
#
# The script host has no include, so the harness and the script are joined
# into one file first. The host exits 0 and prints nothing when a script
# does not parse or dies of an error, so a script has passed only when the
# LAST line it printed is "N passed, 0 failed" (with N at least 1).
#
# Wine checks its heap on every allocation and free while the script runs
# (warn+heap, err+heap): a use after free or a double free shows as a
# ":heap:" line, and any such line fails the script whatever it printed.
set -u
wine_run=$1 harness=$2 script=$3 work=$4
name=$(basename "$script")
mkdir -p "$work"
joined=$work/$name
cat "$harness" "$script" >"$joined"

out=$(cd "$work" && PLEXUM_WINEDEBUG=-all,warn+heap,err+heap sh "$wine_run" cscript //nologo "$name" 2>&1)
status=$?
printf '%s\n' "$out" | tr -d '\r'
if printf '%s\n' "$out" | grep -q ':heap:'; then
    echo "run-script: $name corrupted or misused the heap (see the :heap: lines above)"
    exit 1
fi
last=$(printf '%s\n' "$out" | tr -d '\r' | sed '/^[[:space:]]*$/d' | tail -n 1)
case $last in
[1-9]*" passed, 0 failed")
    [ "$status" -eq 0 ] || { echo "run-script: $name passed its checks but the host answered $status"; exit 1; }
    exit 0 ;;
*" passed, "*" failed")
    exit 1 ;;
*)
    echo "run-script: $name did not finish (a parse error or an unhandled error stops it silently)"
    exit 1 ;;
esac
