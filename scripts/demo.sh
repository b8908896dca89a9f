#!/usr/bin/env bash
# The demo: builds korvane.mex for GNU Octave and the virtual correlator,
# places both in a run folder, and runs matlab/demo/korvane_demo.m in
# octave-cli on the virtual correlator's default sample (wall clock, 5 s).
# It saves the figure as build/demo/korvane_demo.png and prints a summary.
# It also builds the distribution folder for Octave on Linux
# (build/release/dist/korvane-linux-octave, what a user copies onto the path)
# and prints its path with the commands that open korvane_live's window.
#
# On a fresh Debian 12 machine run it as root: it installs what it needs with
# apt-get first. KORVANE_DURATION (seconds) and KORVANE_START_TEXT (settings
# of the virtual correlator) pass through to the demo.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

# Building and plotting need the compiler, CMake, GoogleTest and Google
# Benchmark (the configuration looks for them), Octave with its MEX headers,
# and gnuplot with fonts for the figure; not the Windows tools.
bash scripts/setup.sh linux

build=build/release
echo "demo: building korvane.mex, the virtual correlator and the distribution folder in $build"
mkdir -p build
cmake -S . -B "$build" >build/demo.configure.log 2>&1 || { cat build/demo.configure.log; exit 1; }
cmake --build "$build" -j "$(nproc)" --target dist_korvane-linux-octave >build/demo.build.log 2>&1 \
  || { cat build/demo.build.log; exit 1; }
dist="$root/$build/dist/korvane-linux-octave"
[ -f "$dist/korvane.mex" ] || { echo "demo: the build made no $dist/korvane.mex" >&2; exit 1; }

run=build/demo
rm -rf "$run"
mkdir -p "$run"
cp "$build/octave/korvane.mex" "$build/virtual/Flex02-01DC.dll" matlab/korvane*.m "$run/"
cp -r "matlab/+kv" "$run/"

export KORVANE_DEMO_FIGURE="$root/$run/korvane_demo.png"
export KORVANE_DURATION="${KORVANE_DURATION:-5}"
export KORVANE_START_TEXT="${KORVANE_START_TEXT:-}"
# Octave 7.3 reports an exception it ignores while exiting after plotting;
# the line means nothing for the demo, so it is dropped from the error stream.
cd "$run"
octave-cli -q -f --path "$root/$run" --eval "run('$root/matlab/demo/korvane_demo.m')" \
  2> >(grep -v "^error: ignoring const execution_exception& while preparing to exit$" >&2)

cat <<EOF

demo: the distribution folder for GNU Octave on Linux is
  $dist
To measure in the live window (on a machine with a screen), put the virtual
correlator beside the module and start Octave with its window:
  cp "$dist/virtual-correlator/Flex02-01DC.dll" "$dist/"
  octave --persist --eval "addpath('$dist'); app = korvane_live();"
then press Start, watch, press Stop and Save.
EOF
