#!/usr/bin/env bash
# Makes the archives a release publishes, from the committed state of this
# checkout (HEAD, exported with git archive, so nothing untracked or changed
# gets in; a checkout with changes is refused):
#   korvane-VERSION.tar.gz                  the Octave package: pkg install builds it
#   korvane-VERSION-windows-matlab32.zip    32-bit MATLAB: the module, the layer,
#                                           the virtual correlator, the README
#   korvane-VERSION-windows-matlab64.zip    64-bit MATLAB: the layer, the sources
#                                           for build_korvane, korvane_helper32.exe,
#                                           the virtual correlators
#   korvane-VERSION-SHA256SUMS              the archives' SHA-256 sums
# Each archive holds a SHA256SUMS of its own files and an INSTALL.txt. The
# Windows parts come from the 32-bit Windows build's distribution folder
# (dist/korvane-windows-matlab), built here with MinGW-w64.
#   bash scripts/release.sh [output folder]   (default build/release-archives)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(mkdir -p "${1:-$root/build/release-archives}" && cd "${1:-$root/build/release-archives}" && pwd)"
jobs="${KORVANE_JOBS:-6}"

if [ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
  echo "release.sh: the checkout has uncommitted changes; commit or stash them first" >&2
  exit 1
fi
version="$(head -n 1 "$root/VERSION")"
commit="$(git -C "$root" rev-parse HEAD)"
# Every file's time is the commit's, so one commit gives the same archives.
SOURCE_DATE_EPOCH="$(git -C "$root" log -1 --format=%ct HEAD)"
export SOURCE_DATE_EPOCH

source="$out/source"
rm -rf "$source" "$out/stage"
mkdir -p "$source" "$out/stage"
git -C "$root" archive --format=tar HEAD | tar -x -C "$source"
echo "release.sh: korvane $version from $commit"

# ---- the Octave package ----
cmake -S "$source" -B "$out/build-linux" -DCMAKE_BUILD_TYPE=Release >"$out/build-linux.log" 2>&1 ||
  { cat "$out/build-linux.log"; exit 1; }
cmake --build "$out/build-linux" -j "$jobs" --target octave_package >>"$out/build-linux.log" 2>&1 ||
  { tail -50 "$out/build-linux.log"; exit 1; }
package="korvane-$version.tar.gz"
cp "$out/build-linux/packages/$package" "$out/$package"

# ---- the 32-bit Windows build's distribution folder ----
# The source and build folders' names stay out of the binaries.
prefix_maps="-ffile-prefix-map=$source=. -ffile-prefix-map=$out/build-windows=build"
cmake -S "$source" -B "$out/build-windows" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_FLAGS="$prefix_maps" -DCMAKE_CXX_FLAGS="$prefix_maps" \
  -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-i686.cmake" >"$out/build-windows.log" 2>&1 ||
  { cat "$out/build-windows.log"; exit 1; }
cmake --build "$out/build-windows" -j "$jobs" --target dist_korvane-windows-matlab >>"$out/build-windows.log" 2>&1 ||
  { tail -50 "$out/build-windows.log"; exit 1; }
dist="$out/build-windows/dist/korvane-windows-matlab"

# make_zip <name> <staged folder>: INSTALL.txt and SHA256SUMS into the
# folder, then <name>.zip of it, its files in name order with the commit's
# time.
make_zip() {
  local name="$1" folder="$2"
  sed -e "s/@VERSION@/$version/g" "$source/packaging/release/INSTALL-${name#korvane-"$version"-}.txt" \
    >"$folder/INSTALL.txt"
  (cd "$folder" && find . -type f ! -name SHA256SUMS | LC_ALL=C sort | sed 's|^\./||' |
    xargs -d '\n' sha256sum >SHA256SUMS)
  find "$folder" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  rm -f "$out/$name.zip"
  (cd "$(dirname "$folder")" && find "$(basename "$folder")" | LC_ALL=C sort |
    TZ=UTC zip -q -X -D "$out/$name.zip" -@)
}

# 32-bit MATLAB: the module korvane.dll, the layer, the 32-bit virtual
# correlator, the README.
name32="korvane-$version-windows-matlab32"
stage32="$out/stage/$name32"
mkdir -p "$stage32/virtual-correlator"
cp "$dist"/korvane.dll "$dist"/*.m "$dist"/VERSION "$dist"/README.txt "$stage32/"
rm -f "$stage32/build_korvane.m"
cp -r "$dist/+kv" "$dist/examples" "$dist/demo" "$stage32/"
cp "$dist/virtual-correlator/Flex02-01DC.dll" "$dist/virtual-correlator/README.txt" "$stage32/virtual-correlator/"
make_zip "$name32" "$stage32"

# 64-bit MATLAB: build_korvane makes korvane.mexw64 there from src/, beside
# korvane_helper32.exe; both virtual correlators.
name64="korvane-$version-windows-matlab64"
stage64="$out/stage/$name64"
mkdir -p "$stage64"
cp "$dist"/*.m "$dist"/VERSION "$dist"/README.txt "$dist"/korvane_helper32.exe "$stage64/"
cp -r "$dist/+kv" "$dist/examples" "$dist/demo" "$dist/src" "$dist/virtual-correlator" "$stage64/"
make_zip "$name64" "$stage64"

(cd "$out" && sha256sum "$package" "$name32.zip" "$name64.zip" >"korvane-$version-SHA256SUMS")
rm -rf "$out/stage"
echo "release.sh: in $out:"
(cd "$out" && ls -l "$package" "$name32.zip" "$name64.zip" "korvane-$version-SHA256SUMS" && cat "korvane-$version-SHA256SUMS")
