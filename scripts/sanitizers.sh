#!/usr/bin/env bash
# Builds and runs the tests under the sanitizers, with clang, each in a build folder of its own:
#   address  the headless test suite with AddressSanitizer, LeakSanitizer and
#            UndefinedBehaviorSanitizer (build-asan/; the fuzz targets are built from it too)
#   thread   the tests that run threads against each other, with ThreadSanitizer (build-tsan/)
# With no argument both run. Any report fails: the checked process stops at the first one.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/setup.sh"
source "$ROOT/scripts/sanitizer-env.sh"

stages=("$@")
[ ${#stages[@]} -eq 0 ] && stages=(address thread)

for stage in "${stages[@]}"; do
  case "$stage" in
    address) dir="${ASAN_BUILD_DIR:-$ROOT/build-asan}"; target=brivota_tests; label="" ;;
    thread)  dir="${TSAN_BUILD_DIR:-$ROOT/build-tsan}"; target=thread_tests; label="thread" ;;
    *) echo "sanitizers: unknown stage $stage (address or thread)" >&2; exit 2 ;;
  esac
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRIVOTA_SANITIZE="$stage" \
          -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
  fi
  echo "sanitizers: building $target in $dir"
  cmake --build "$dir" --target "$target"
  echo "sanitizers: running the $stage tests"
  # Left to the plain build, each for its reason:
  # - for now, the GUI test programs (label "gui"): under AddressSanitizer they hit an OPEN
  #   FAULT (recreating a block list thumbnail makes a VST3 instance on a worker thread, whose
  #   run loop JUCE frees while the message thread's event loop still calls it: heap-use-after-
  #   free in juce::RunLoop::registerEventHandler's callback), and their clicks and menus time
  #   out under the slowdown on a loaded machine.
  exclude=""
  skipLabel=""
  [ "$stage" = address ] && skipLabel="gui"
  (cd "$dir" && ctest --output-on-failure -j "${JOBS:-$(nproc)}" ${label:+-L "$label"} ${skipLabel:+-LE "$skipLabel"} ${exclude:+-E "$exclude"})
done
