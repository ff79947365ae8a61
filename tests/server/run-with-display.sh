#!/bin/sh
# Runs a Windows program under Wine with a virtual X display, in a prefix of
# its own: run-with-display.sh <wine-run.sh> <prefix> <program> [arguments]
# The prefix is made first without a display, so that its first-run set-up
# shows no dialog that would wait for a click.
set -e
wine_run=$1 prefix=$2
shift 2
PLEXUM_WINEPREFIX=$prefix PLEXUM_WINE_SETUP_ONLY=1 sh "$wine_run"
exec xvfb-run -a env PLEXUM_KEEP_DISPLAY=1 PLEXUM_WINEPREFIX="$prefix" sh "$wine_run" "$@"
