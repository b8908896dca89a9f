#!/bin/sh
# Runs a Windows program under Wine: run_under_wine.sh PREFIX PROGRAM ARGS...
# KORVANE_WINE_LOADER picks the loader (the 64-bit build sets Wine's own
# wine64, so that the program itself is Wine's child, not start.exe's).
#
# The first run makes the prefix (several seconds); a lock keeps programs that
# start together from making it twice. Where Wine's 64-bit loader is
# installed the prefix must be a 64-bit one, which runs 32-bit programs too: a
# prefix made before wine64 was installed stays 32-bit and is made again.
#
# run_under_wine.sh PREFIX --serve makes the prefix if need be and starts its
# wineserver to stay until run_under_wine.sh PREFIX --end: a test suite
# brackets itself with the two, so that no program of it starts just as the
# server, idle between two tests, shuts itself down (the program then fails
# with "recvmsg: Connection reset by peer").
set -eu
prefix="$1"
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine64=/usr/lib/wine/wine64
if [ "${1:-}" = --end ]; then
  # Ends the prefix's server and whatever still runs in it; nothing when none runs.
  [ ! -d "$prefix" ] || wineserver -k 2>/dev/null || true
  exit 0
fi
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
if [ "${1:-}" = --serve ]; then
  # Persistent: it outlives every program until --end (it goes to the background itself).
  wineserver -p
  # Wine's own services start with a server's first program and live as
  # long as the server: started here, away from any test's output, they keep
  # no test's output pipe open (CTest waits for it to close).
  if [ -x "$wine64" ]; then
    "$wine64" wineboot </dev/null >/dev/null 2>&1
  else
    wineboot </dev/null >/dev/null 2>&1
  fi
  exit 0
fi
exec ${KORVANE_WINE_LOADER:-wine} "$@"
