#!/usr/bin/env bash
# Builds and runs the tests under the sanitizers, with clang, each in a build folder of its own:
#   address  the test suite, GUI programs included, with AddressSanitizer, LeakSanitizer and
#            UndefinedBehaviorSanitizer (build-asan/; the fuzz targets are built from it too)
#   thread   the tests that run threads against each other, with ThreadSanitizer (build-tsan/)
# With no argument both run. Any report fails: the checked process stops at the first one.
# --build-only (first) builds what the named stages would run, and for the address stage the fuzz
# targets built from its tree, without running anything.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
buildOnly=0
if [ "${1:-}" = "--build-only" ]; then buildOnly=1; shift; fi
"$ROOT/scripts/setup.sh"
source "$ROOT/scripts/sanitizer-env.sh"

stages=("$@")
[ ${#stages[@]} -eq 0 ] && stages=(address thread)

# The GUI programs are checked too, however few the cores; ASAN_GUI=0 leaves them out of a local run.
asanGui="${ASAN_GUI:-1}"

for stage in "${stages[@]}"; do
  case "$stage" in
    address) dir="${ASAN_BUILD_DIR:-$ROOT/build-asan}"; label=""
             target=$([ "$asanGui" = 1 ] && echo brivota_tests || echo brivota_headless_tests) ;;
    thread)  dir="${TSAN_BUILD_DIR:-$ROOT/build-tsan}"; target=thread_tests; label="thread" ;;
    *) echo "sanitizers: unknown stage $stage (address or thread)" >&2; exit 2 ;;
  esac
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRIVOTA_SANITIZE="$stage" \
          -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
  fi
  echo "sanitizers: building $target in $dir"
  if [ "$buildOnly" = 1 ]; then
    extra=$([ "$stage" = address ] && echo fuzz_targets || true)
    cmake --build "$dir" --target "$target" $extra
    continue
  fi
  cmake --build "$dir" --target "$target"
  echo "sanitizers: running the $stage tests"
  # Left to the plain build, each with its reason (gtestSkip "-Suite.Test:...": CTest lists the
  # programs' tests through that filter when it starts, so their batches and slices leave them out):
  # none at present.
  exclude=""
  gtestSkip=""
  if [ "$stage" = address ]; then
    # The GUI programs each drive their own X server and wait on it; slowed down by the sanitizer,
    # more than a few at once starve each other's event loops. The headless tests first, at full width.
    (cd "$dir" && GTEST_FILTER="${gtestSkip:-*}" "$ROOT/scripts/ctest-run.sh" --output-on-failure -j "${JOBS:-$(nproc)}" -LE gui ${exclude:+-E "$exclude"})
    if [ "$asanGui" = 1 ]; then
      guiJobs="${GUI_JOBS:-$(( $(nproc) < 3 ? $(nproc) : 3 ))}"
      (cd "$dir" && GTEST_FILTER="${gtestSkip:-*}" "$ROOT/scripts/ctest-run.sh" --output-on-failure -j "$guiJobs" -L gui ${exclude:+-E "$exclude"})
    else
      echo "sanitizers: the GUI programs are left out (ASAN_GUI=0)"
    fi
  else
    (cd "$dir" && GTEST_FILTER="${gtestSkip:-*}" "$ROOT/scripts/ctest-run.sh" --output-on-failure -j "${JOBS:-$(nproc)}" ${label:+-L "$label"} ${exclude:+-E "$exclude"})
  fi
done
