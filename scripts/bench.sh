#!/usr/bin/env bash
# Sets up, builds optimised into build-release/ and runs the graph benchmark.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/setup.sh"
# gcc, as the audio code's speed was tuned and its budgets measured with it (CC and CXX choose).
CC="${CC:-gcc}" CXX="${CXX:-g++}" BUILD_DIR="${BUILD_DIR:-$ROOT/build-release}" BUILD_TYPE=Release \
  "$ROOT/scripts/build.sh" --target brivota_bench
# No display: the canvas cases build components headless (an empty DISPLAY would make JUCE try ":0").
HOME="$(mktemp -d)" DISPLAY=none exec "${BUILD_DIR:-$ROOT/build-release}/bench/brivota_bench" "$@"
