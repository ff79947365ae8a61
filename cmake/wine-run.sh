#!/bin/sh
# Runs a Windows program under Wine in the build tree's own 64-bit prefix.
#   PLEXUM_WINEPREFIX  prefix directory (default: <cwd's build tree>/wineprefix)
#   PLEXUM_WINEDEBUG   Wine's debug channels (default: all off)
#   PLEXUM_BITS        64 runs a program of Wine's own (cscript, regsvr32) as
#                      its 64-bit build; otherwise Wine's default, the 32-bit
#                      one. A program file of ours runs as what it is.
#   PLEXUM_WINE_LIVE   set: the program's output is passed on as it comes,
#                      and a failed process exit (below) is not run again
# The prefix is made on first use; concurrent callers wait for it.
set -e
prefix=${PLEXUM_WINEPREFIX:-}
if [ -z "$prefix" ]; then
  dir=$(pwd)
  while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
  [ -f "$dir/CMakeCache.txt" ] || { echo "wine-run: no build tree above $(pwd)" >&2; exit 2; }
  prefix=$dir/wineprefix
fi
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=${PLEXUM_WINEDEBUG:--all}
# No display: a message box returns at once instead of waiting for a click.
[ -n "${PLEXUM_KEEP_DISPLAY:-}" ] || unset DISPLAY
mkdir -p "$(dirname "$prefix")"
flock "$prefix.lock" sh -c '
  if [ ! -f "$WINEPREFIX/.plexum-ready" ]; then
    echo "wine-run: making the Wine prefix $WINEPREFIX (once; about half a minute)" >&2
    wineboot -i >/dev/null 2>&1 && wineserver -w && touch "$WINEPREFIX/.plexum-ready"
  fi'
[ -n "${PLEXUM_WINE_SETUP_ONLY:-}" ] && exit 0
loader=wine
if [ "${PLEXUM_BITS:-32}" = 64 ]; then
  loader=$(command -v wine64 || echo /usr/lib/wine/wine64)
fi
[ -n "${PLEXUM_WINE_LIVE:-}" ] && exec "$loader" "$@"

# Wine's own process exit (8.0) now and then dies after the program has ended:
# glibc's loader, tearing the process down, finds its list of loaded objects
# inconsistent, prints "Inconsistency detected by ld.so: dl-fini.c: ..." and
# ends the process with 127, whatever the program answered. The program's
# outcome is then unknown, so it runs once more. Its output is held back
# until it has ended, so that a caller sees the output of one run only.
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2; do
  status=0
  "$loader" "$@" >"$out" 2>"$err" || status=$?
  [ "$status" = 127 ] && [ "$attempt" = 1 ] &&
    sed '/^$/d' "$err" | tail -n 1 | grep -q '^Inconsistency detected by ld.so: dl-fini\.c' || break
  echo "wine-run: Wine's process exit failed in ld.so's teardown (exit 127); running $1 again" >&2
done
cat "$out"
cat "$err" >&2
exit "$status"
