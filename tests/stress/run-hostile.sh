#!/bin/sh
# Runs the hostile client with Wine's heap checking on, which reports a use
# after free or a double free as a ":heap:" line; such a line fails the run
# whatever the program answered.
#   run-hostile.sh <wine-run.sh> <hostile_client.exe> <part> <seeds> <rounds> [first seed]
set -u
wine_run=$1
shift
out=$(PLEXUM_WINEDEBUG=-all,warn+heap,err+heap sh "$wine_run" "$@" 2>&1)
status=$?
printf '%s\n' "$out"
if printf '%s\n' "$out" | grep -q ':heap:'; then
    echo "run-hostile: the heap was corrupted or misused (the :heap: lines above)"
    exit 1
fi
exit "$status"
