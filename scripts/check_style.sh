#!/usr/bin/env bash
# Holds the C++ files of src/, sim/ and helper32/ that a build compiles to
# .clang-tidy: the naming of types, functions, constants and enumerators, and
# braces around every body. clang-tidy reads how each file is compiled from
# the build's compile_commands.json (default build/release, which exports it).
# Files only a Windows build compiles are checked where a Windows build's
# compile_commands.json is at hand (build/windows, build/windows64).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
tidy="$(command -v clang-tidy-14 || command -v clang-tidy)"
jobs="${KORVANE_STYLE_JOBS:-6}"
status=0

check_build() {  # build folder, extra clang-tidy arguments...
  local folder="$1"
  shift
  [ -f "$folder/compile_commands.json" ] || return 2
  # clang knows some of GCC's options no more than it needs them.
  local db="$folder/style"
  mkdir -p "$db"
  sed -e 's/ -fno-gnu-unique//g' -e 's/ -mfpmath=sse//g' -e 's/ -static-libgcc//g' -e 's/ -fno-keep-inline-dllexport//g' \
    "$folder/compile_commands.json" >"$db/compile_commands.json"
  mapfile -t files < <(python3 - "$db/compile_commands.json" "$root" <<'PY'
import json, os, re, sys
root = sys.argv[2] + "/"
seen = set()
for entry in json.load(open(sys.argv[1])):
    f = entry["file"]
    if f.startswith(root) and re.match(r"(src|sim|helper32)/", f[len(root):]) and f not in seen and os.path.exists(f):
        seen.add(f)
        print(f)
PY
)
  [ ${#files[@]} -gt 0 ] || return 0
  printf '%s\n' "${files[@]}" |
    xargs -P "$jobs" -n 4 "$tidy" --quiet -p "$db" "$@" 2>/dev/null >"$db/findings.txt" || true
  if grep -q 'error:\|warning:' "$db/findings.txt"; then
    grep -A3 'error:\|warning:' "$db/findings.txt" >&2
    echo "check_style: $folder: the findings above break .clang-tidy's rules" >&2
    return 1
  fi
  echo "check_style: $folder: ${#files[@]} files follow .clang-tidy"
}

if ! check_build build/release; then
  case $? in
    2) echo "check_style: no build/release/compile_commands.json: configure build/release first" >&2 ;;
  esac
  status=1
fi
# clang finds MinGW's C headers by the target, not GCC's C++ headers in
# their posix-threads folder.
for folder in build/windows build/windows64; do
  target=i686-w64-mingw32
  [ "$folder" = build/windows64 ] && target=x86_64-w64-mingw32
  cxx="$(ls -d /usr/lib/gcc/$target/*-posix/include/c++ 2>/dev/null | tail -1)"
  if [ -f "$folder/compile_commands.json" ] && [ -n "$cxx" ]; then
    check_build "$folder" --extra-arg=--target=$target --extra-arg=-isystem"$cxx" \
      --extra-arg=-isystem"$cxx/$target" || status=1
  fi
done
exit "$status"
