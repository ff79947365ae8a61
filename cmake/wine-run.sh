#!/bin/sh
# Runs a Windows program under Wine in the build tree's own 64-bit prefix.
#   PLEXUM_WINEPREFIX  prefix directory (default: <cwd's build tree>/wineprefix)
#   PLEXUM_WINEDEBUG   Wine's debug channels (default: all off)
#   PLEXUM_BITS        64 runs a program of Wine's own (cscript, regsvr32) as
#                      its 64-bit build; otherwise Wine's default, the 32-bit
#                      one. A program file of ours runs as what it is.
#   PLEXUM_WINE_HOLD   set: the output is held until the program has ended and
#                      is that of the run that counts only (below), for a
#                      caller that compares a program's whole output
#   PLEXUM_WINE_LIVE   set: the program is Wine's process as it is, and a
#                      failed process exit (below) is not run again
#   PLEXUM_WINE_SETUP_ONLY  set: only makes the prefix
# Otherwise the output is passed on as it comes, so that a program that hangs
# shows how far it got.
# The prefix is made on first use, a cheap clone of one template prefix
# (cmake/wine-prefix.sh); concurrent callers wait for it.
set -e
here=$(cd "$(dirname "$0")" && pwd)
prefix=${PLEXUM_WINEPREFIX:-}
if [ -z "$prefix" ]; then
  dir=$(pwd)
  while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
  [ -f "$dir/CMakeCache.txt" ] || { echo "wine-run: no build tree above $(pwd)" >&2; exit 2; }
  prefix=$dir/wineprefix
fi
sh "$here/wine-prefix.sh" "$prefix"
[ -n "${PLEXUM_WINE_SETUP_ONLY:-}" ] && exit 0
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=${PLEXUM_WINEDEBUG:--all}
# No display: a message box returns at once instead of waiting for a click.
[ -n "${PLEXUM_KEEP_DISPLAY:-}" ] || unset DISPLAY
loader=wine
if [ "${PLEXUM_BITS:-32}" = 64 ]; then
  loader=$(command -v wine64 || echo /usr/lib/wine/wine64)
fi
[ -n "${PLEXUM_WINE_LIVE:-}" ] && exec "$loader" "$@"

# Wine's own process exit (8.0) now and then dies after the program has ended:
# glibc's loader, tearing the process down, finds its list of loaded objects
# inconsistent, prints "Inconsistency detected by ld.so: dl-fini.c: ..." and
# ends the process with 127, whatever the program answered. The program's
# outcome is then unknown, so it runs once more; a marker line on both
# streams comes before the run done again, whose output is the one that
# counts.
#
# The program writes into files, which are passed on as they grow: Wine's
# own processes that it starts (wineserver, services.exe and the like)
# inherit its output and outlive it, and a pipe they held would keep a
# caller (a command substitution, ctest) waiting for their end.
work=$(mktemp -d)
pids=""
trap 'rm -rf "$work"' EXIT
trap 'kill $pids 2>/dev/null; exit 143' HUP INT TERM
hold=${PLEXUM_WINE_HOLD:-}
# The standard input for the program, which runs in the background (where
# the shell would give it /dev/null).
if (exec 3<&0) 2>/dev/null; then exec 3<&0; else exec 3</dev/null; fi
for attempt in 1 2; do
  : >"$work/out"
  : >"$work/err"
  "$loader" "$@" <&3 >"$work/out" 2>"$work/err" &
  pid=$!
  pids=$pid
  if [ -z "$hold" ]; then
    tail -c +1 -f -s 0.1 --pid="$pid" "$work/out" &
    pids="$pids $!"
    tail -c +1 -f -s 0.1 --pid="$pid" "$work/err" >&2 &
    pids="$pids $!"
  fi
  status=0
  wait "$pid" || status=$?
  # The followers end once they have passed on all the program wrote.
  for p in $pids; do [ "$p" = "$pid" ] || wait "$p" || true; done
  [ "$status" = 127 ] && [ "$attempt" = 1 ] &&
    sed '/^$/d' "$work/err" | tail -n 1 | grep -q '^Inconsistency detected by ld.so: dl-fini\.c' || break
  marker="wine-run: ---- $1 ended in Wine's process exit failing in ld.so's teardown (exit 127); the output above does not count; it runs again ----"
  echo "$marker" >&2
  [ -n "$hold" ] || echo "$marker"
done
if [ -n "$hold" ]; then
  cat "$work/out"
  cat "$work/err" >&2
fi
exit "$status"
