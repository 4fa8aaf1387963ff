#!/usr/bin/env bash
# Sets up, builds and runs every test.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
"$ROOT/scripts/setup.sh"
"$ROOT/scripts/build.sh"
cd "$BUILD_DIR"
"$ROOT/scripts/ctest-run.sh" --output-on-failure -j "$(nproc)" "$@"
