#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks for building and testing
# korvane on every platform: the toolchain, GoogleTest and Google Benchmark,
# GNU Octave with its MEX headers and a plotting back end, a virtual X display
# with a screen grabber and a mouse (xvfb, xauth, imagemagick, xdotool: the
# window test), the HDF5 library (the virtual correlator replays Photon-HDF5
# files, and records them), python3-h5py (an outside reader of the
# Photon-HDF5 recordings), python3-multipletau and
# PyCorrFit (the outside correlators the replayed photons are checked against;
# PyCorrFit also reads the exported files and checks the fit), Octave's
# parallel package (korvane_correlate's many files on worker processes), clang with
# libFuzzer for the fuzz targets, and the MinGW-w64 cross-compilers with Wine
# for the 32-bit and 64-bit Windows builds (wine64 beside wine32, so that Wine
# prefixes run both; cmake/run_under_wine.sh makes each build's prefix a 64-bit
# one). With the argument "linux" it leaves out the outside correlators, clang
# and the Windows tools (what the demo needs); with "fuzz" it adds only clang
# (what scripts/fuzz.sh needs). Run as root; does nothing when everything is
# there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git clang-format
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  octave liboctave-dev gnuplot-nox fonts-freefont-otf
  xvfb xauth imagemagick xdotool
  libhdf5-dev
)
fuzzing=(clang libclang-rt-14-dev)
case "${1:-all}" in
  linux) ;;
  fuzz) packages+=("${fuzzing[@]}") ;;
  *) packages+=("${fuzzing[@]}" python3-numpy python3-h5py python3-multipletau pycorrfit octave-parallel g++-mingw-w64-i686
       binutils-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine wine32:i386 wine64) ;;
esac

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "setup: installing ${missing[*]}"

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: these packages are missing and installing them needs root: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
