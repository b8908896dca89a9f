#!/bin/sh
# Runs a Windows program under Wine: run_under_wine.sh PREFIX PROGRAM ARGS...
# The first run makes the prefix (several seconds); a lock keeps programs that
# start together from making it twice.
set -eu
prefix="$1"
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$(dirname "$prefix")"
  flock "$prefix.lock" sh -c '[ -f "$WINEPREFIX/system.reg" ] || wineboot --init >/dev/null 2>&1'
fi
exec wine "$@"
