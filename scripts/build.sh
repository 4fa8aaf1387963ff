#!/usr/bin/env bash
# Configures and builds the whole tree into build/ (or $BUILD_DIR).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
BUILD_TYPE="${BUILD_TYPE:-Debug}"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  # clang-14 (installed by setup.sh, which the sanitizer builds need anyway) compiles this tree in
  # about half of gcc's time; CC and CXX, when set, choose another compiler.
  compilers=()
  if [ -z "${CC:-}${CXX:-}" ] && command -v clang++-14 >/dev/null; then
    compilers=(-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14)
  fi
  # BRIVOTA_CMAKE_ARGS: further settings for a new build folder (CI asks for less debug information).
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" "${compilers[@]}" ${BRIVOTA_CMAKE_ARGS:-}
fi
cmake --build "$BUILD_DIR" "$@"
