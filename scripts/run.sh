#!/usr/bin/env bash
# Sets up, builds and starts the standalone program.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
"$ROOT/scripts/setup.sh"
"$ROOT/scripts/build.sh"
PROGRAM="$BUILD_DIR/app/BrivotaTessel"
if [ ! -x "$PROGRAM" ]; then
  echo "The build did not produce $PROGRAM." >&2
  exit 1
fi
# The build tree's program reads the build tree's data (click sounds, examples, the Lua folder)
# unless another folder is named.
export BRIVOTA_DATA_DIR="${BRIVOTA_DATA_DIR:-$BUILD_DIR/share/brivota-tessel}"
exec "$PROGRAM" "$@"
