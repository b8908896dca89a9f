#!/usr/bin/env bash
# The largest real-time rate per mode and kind on two cores, for an earlier
# commit (default: main) beside this checkout, in one run: builds the earlier
# commit's virtual correlator with this checkout's two-core benchmark, then
# runs the two benchmarks row by row in turns on the same two cores.
# Usage: bench/virtual_correlator/compare_real_time.sh [COMMIT] [THIS BUILD FOLDER]
set -euo pipefail
cd "$(dirname "$0")/../.."
base="${1:-main}"
build="${2:-build/release}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cmake --build "$build" -j6 --target virtual_correlator_two_core_benchmark >/dev/null
after="$build/bench/virtual_correlator/virtual_correlator_two_core_benchmark"

mkdir -p "$work/src"
git archive "$base" | tar -x -C "$work/src"
cp bench/virtual_correlator/real_time_two_cores.cpp bench/virtual_correlator/CMakeLists.txt \
  "$work/src/bench/virtual_correlator/"
cmake -S "$work/src" -B "$work/build" -DCMAKE_BUILD_TYPE="$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")" \
  >/dev/null
cmake --build "$work/build" -j6 --target virtual_correlator_two_core_benchmark >/dev/null
before="$work/build/bench/virtual_correlator/virtual_correlator_two_core_benchmark"

rows=("single auto" "single cross" "dual   auto" "dual   cross" "quad   auto" "quad   cross")
echo "largest rate per detector kept up in real time on two cores, threads=2 [MHz], $base (before) beside this checkout (after);"
echo "rate x speed at 20 MHz per detector, best of 3; 'behind': the simulated sample at 20 MHz per detector on the clock, ms behind it after 1 s"
printf '%-12s | %-22s | %-22s | %-22s | %s\n' "" "simulated sample" "replayed PTU file" "behind clock [ms]" "goal"
printf '%-12s | %10s %11s | %10s %11s | %10s %11s |\n' "mode, kind" before after before after before after
for i in "${!rows[@]}"; do
  read -r bs bf bl < <("$before" --row "$i" --bare)
  read -r as af al < <("$after" --row "$i" --bare)
  printf '%-12s | %10.1f %11.1f | %10.1f %11.1f | %10.0f %11.0f | 20\n' "${rows[$i]}" "$bs" "$as" "$bf" "$af" "$bl" "$al"
done
