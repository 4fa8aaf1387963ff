#!/usr/bin/env bash
# Configures and builds the whole tree into build/ (or $BUILD_DIR).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
BUILD_TYPE="${BUILD_TYPE:-Debug}"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  # BRIVOTA_CMAKE_ARGS: further settings for a new build folder (CI asks for less debug information).
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" ${BRIVOTA_CMAKE_ARGS:-}
fi
cmake --build "$BUILD_DIR" "$@"
