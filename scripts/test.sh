#!/usr/bin/env bash
# Builds everything and runs every test: the module through the stand-in host
# (plain and under AddressSanitizer and UndefinedBehaviorSanitizer), the
# virtual correlator against theory and outside correlators (its threads also
# under ThreadSanitizer), korvane.mex in GNU Octave, every fuzz target for a
# bounded time (KORVANE_FUZZ_SECONDS each, default 60), the 32-bit Windows
# build under Wine, and the 64-bit Windows build (korvane.mexw64 with its
# 32-bit helper process) under Wine in a 64-bit prefix.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/setup.sh

jobs="$(nproc)"
status=0

run_suite() {  # name, build folder, configure options...
  local name="$1" folder="$2"
  shift 2
  echo "==== $name ===="
  cmake -S . -B "$folder" "$@" >"$folder.configure.log" 2>&1 || { cat "$folder.configure.log"; return 1; }
  cmake --build "$folder" -j "$jobs" || return 1
  (cd "$folder" && ctest --output-on-failure -j "$jobs") || return 1
}

# A Windows suite: its build's Wine prefix keeps one wineserver from before
# the build (whose test discovery runs programs too) until after its tests,
# so that no program meets a server shutting itself down between two; the
# servers of every prefix the suite made end with it.
wine_suite() {  # name, build folder, configure options...
  local folder="$2" result=0
  sh cmake/run_under_wine.sh "$root/$folder/wine-prefix" --serve || return 1
  run_suite "$@" || result=1
  local prefix
  while IFS= read -r prefix; do
    sh cmake/run_under_wine.sh "$prefix" --end
  done < <(find "$root/$folder" -name wine-prefix -type d -prune)
  return "$result"
}

echo "==== C++ formatting ===="
bash scripts/check_format.sh || status=1

mkdir -p build
run_suite "Linux: stand-in host, Octave, virtual correlator" build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo || status=1
run_suite "Linux under the sanitizers" build/sanitize -DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=ON || status=1

# The virtual correlator's measurement threads under ThreadSanitizer: only its
# test program, only the cases that run threads, so this stays short.
run_thread_suite() {
  local folder=build/tsan
  echo "==== Linux under ThreadSanitizer: the virtual correlator's threads ===="
  cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_SANITIZE_THREAD=ON \
    >"$folder.configure.log" 2>&1 || { cat "$folder.configure.log"; return 1; }
  cmake --build "$folder" -j "$jobs" --target virtual_correlator_tests || return 1
  TSAN_OPTIONS="halt_on_error=1" "$folder/sim/tests/virtual_correlator_tests" \
    --gtest_filter='Formats/ReplayedFile.*:ThreadsTakingTurns.*:MeasurementClock*:Publication*:RealTime*:FileSource*:Unloading*:StopFreezesTheData*:Variant*:VirtualClock*:*DetectorDelay*:SimulatedSource*' \
    --gtest_brief=1 || return 1
}
run_thread_suite || status=1

echo "==== Fuzzing: every target for ${KORVANE_FUZZ_SECONDS:-60} s ===="
bash scripts/fuzz.sh "${KORVANE_FUZZ_SECONDS:-60}" || status=1

if [ -f cmake/mingw-i686.cmake ]; then
  wine_suite "32-bit Windows under Wine" build/windows -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" || status=1
fi
wine_suite "64-bit Windows under Wine, through korvane_helper32.exe" build/windows64 -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" || status=1

# The naming and braces .clang-tidy asks for, in every build above that
# exported how it compiles each file.
echo "==== C++ style ===="
bash scripts/check_style.sh || status=1

if [ "$status" -ne 0 ]; then
  echo "korvane: some suites failed" >&2
fi
exit "$status"
