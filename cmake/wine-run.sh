#!/bin/sh
# Runs a Windows program under Wine in the build tree's own 64-bit prefix.
#   PLEXUM_WINEPREFIX  prefix directory (default: <cwd's build tree>/wineprefix)
#   PLEXUM_WINEDEBUG   Wine's debug channels (default: all off)
#   PLEXUM_BITS        64 runs a program of Wine's own (cscript, regsvr32) as
#                      its 64-bit build; otherwise Wine's default, the 32-bit
#                      one. A program file of ours runs as what it is.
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
exec "$loader" "$@"
