#!/usr/bin/env bash
# Sets up, builds and runs every test.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
"$ROOT/scripts/setup.sh"
"$ROOT/scripts/build.sh"
cd "$BUILD_DIR"
# TEST_JOBS: tests run at once (as many as cores by default; most tests wait more than they compute).
"$ROOT/scripts/ctest-run.sh" --output-on-failure -j "${TEST_JOBS:-$(nproc)}" "$@"
