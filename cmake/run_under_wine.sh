#!/bin/sh
# Runs a Windows program under Wine: run_under_wine.sh PREFIX PROGRAM ARGS...
# KORVANE_WINE_LOADER picks the loader (the 64-bit build sets Wine's own
# wine64, so that the program itself is Wine's child, not start.exe's).
#
# The first run makes the prefix (several seconds); a lock keeps programs that
# start together from making it twice. Where Wine's 64-bit loader is
# installed the prefix must be a 64-bit one, which runs 32-bit programs too: a
# prefix made before wine64 was installed stays 32-bit and is made again.
set -eu
prefix="$1"
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine64=/usr/lib/wine/wine64
prefix_ready() {
  [ -f "$WINEPREFIX/system.reg" ] || return 1
  [ ! -x "$wine64" ] || grep -q '^#arch=win64' "$WINEPREFIX/system.reg"
}
if ! prefix_ready; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if ! prefix_ready; then
      rm -rf "$WINEPREFIX"
      if [ -x "$wine64" ]; then
        "$wine64" wineboot --init >/dev/null 2>&1
      else
        wineboot --init >/dev/null 2>&1
      fi
      # wineboot returns before the registry is written.
      wineserver -w
    fi
  ) 9>"$prefix.lock"
fi
exec ${KORVANE_WINE_LOADER:-wine} "$@"
