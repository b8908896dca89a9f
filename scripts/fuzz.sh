#!/usr/bin/env bash
# Builds the fuzz targets with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs them all at once, each for a bounded
# time, from its committed seed corpus and its recorded regression inputs.
#
#   bash scripts/fuzz.sh [SECONDS [TARGET...]]   (default: 60 s, every target)
#
# New inputs go to build/fuzz/corpus/TARGET (the committed corpus is left
# alone); a failing input goes to build/fuzz/findings/TARGET/ and the script
# fails. Replay one with the regression program of any build, for example
# build/release/fuzz/gateway_fuzzer FILE (KORVANE_FUZZ_TRACE=1 prints each step
# of a gateway program), then keep it in tests/fuzz/regressions/TARGET/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/setup.sh fuzz

seconds="${1:-60}"
shift || true
all_targets=(gateway settings photon_bytes photon_formats photon_hazards)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")

build=build/fuzz
mkdir -p build
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVANE_SANITIZE=ON -DKORVANE_FUZZ=ON >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j 8 --target "${targets[@]/%/_fuzzer}"

declare -A pids
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target" "$build/findings/$target"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$build/findings/$target/")
  if [ -f "tests/fuzz/$target.dict" ]; then
    options+=(-dict="tests/fuzz/$target.dict")
  fi
  case "$target" in
    settings | photon_bytes)
      # The device explains every refused start on the standard error stream.
      options+=(-close_fd_mask=2) ;;
    photon_formats)
      # Inputs are photons: longer ones from the start, not grown slowly.
      options+=(-close_fd_mask=2 -len_control=0 -max_len=2048) ;;
    photon_hazards)
      # Inputs are shapes of files: a few bytes make a million photons, a
      # span of years or a huge chunk; each replays on the wall clock.
      options+=(-close_fd_mask=2 -len_control=0 -max_len=512) ;;
  esac
  inputs=("$build/corpus/$target" "tests/fuzz/corpus/$target")
  if [ -d "tests/fuzz/regressions/$target" ]; then
    inputs+=("tests/fuzz/regressions/$target")
  fi
  "$build/fuzz/${target}_fuzzer" "${options[@]}" "${inputs[@]}" >"$build/$target.log" 2>&1 &
  pids[$target]=$!
done

status=0
printf '%-15s %10s %8s %8s %10s %8s  %s\n' target runs exec/s edges features seconds result
for target in "${targets[@]}"; do
  result=passed
  wait "${pids[$target]}" || { result="FAILED (see $build/$target.log)"; status=1; }
  stat() { sed -n "s/^stat::$1: *//p" "$build/$target.log" | tail -1; }
  done_line="$(grep -E '^#[0-9]+\s+DONE' "$build/$target.log" | tail -1 || true)"
  edges="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$done_line")"
  features="$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$done_line")"
  printf '%-15s %10s %8s %8s %10s %8s  %s\n' "$target" "$(stat number_of_executed_units)" \
    "$(stat average_exec_per_sec)" "${edges:--}" "${features:--}" "$seconds" "$result"
  if [ "$result" != passed ]; then
    grep -E 'ERROR|fuzzer:|SUMMARY|Test unit written' "$build/$target.log" | head -20 || true
  fi
done
exit "$status"
