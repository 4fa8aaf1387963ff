#!/usr/bin/env bash
# Fuzzes the readers of outside input (fuzz/: one target per reader) with libFuzzer, in the
# sanitizer build (build-asan/, clang, AddressSanitizer and UndefinedBehaviorSanitizer).
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]   fuzz each target (all by default) for SECONDS (30)
#   scripts/fuzz.sh --seeds                 rewrite the committed seed corpora (fuzz/corpus/)
#   scripts/fuzz.sh --list                  name the targets
#
# FUZZ_SEED fixes libFuzzer's seed (CI sets it, so a run here with the same seed explores what CI
# will; without it each run starts from a new random seed and may find new inputs).
# FUZZ_JOBS targets run at once (1 by default). New inputs that reach new code go to
# $FUZZ_WORK/<target> (build-asan/fuzz-work/ by default), never into the committed corpus. A
# crash stops the script with its input in $FUZZ_WORK/crashes/<target>/: commit that input into
# fuzz/regressions/<target>/ with a test of the fault, then fix it.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${ASAN_BUILD_DIR:-$ROOT/build-asan}"
WORK="${FUZZ_WORK:-$BUILD/fuzz-work}"
"$ROOT/scripts/setup.sh" >/dev/null
source "$ROOT/scripts/sanitizer-env.sh"

targets_in_tree() { for f in "$ROOT"/fuzz/*Fuzz.cpp; do basename "$f" Fuzz.cpp; done; }

if [ "${1:-}" = "--list" ]; then targets_in_tree; exit 0; fi

if [ "${1:-}" = "--seeds" ]; then
  # The seeds come from the program's writers; any build has the tool.
  BUILD_DIR="${BUILD_DIR:-$ROOT/build}" "$ROOT/scripts/build.sh" --target fuzz_seeds
  "${BUILD_DIR:-$ROOT/build}/fuzz/fuzz_seeds" "$ROOT/fuzz/corpus"
  exit 0
fi

seconds=30
if [[ "${1:-}" =~ ^[0-9]+$ ]]; then seconds="$1"; shift; fi
targets=("$@")
[ ${#targets[@]} -eq 0 ] && mapfile -t targets < <(targets_in_tree)

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRIVOTA_SANITIZE=address \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
fi
cmake --build "$BUILD" --target fuzz_targets

fuzz_one() {
  local name="$1" corpus="$WORK/$1" crashes="$WORK/crashes/$1"
  mkdir -p "$corpus" "$crashes"
  echo "fuzz: $name for ${seconds}s"
  # -timeout: one input that takes seconds is a fault of its own (a hang on a damaged file).
  local seed=()
  [ -n "${FUZZ_SEED:-}" ] && seed=(-seed="$FUZZ_SEED")
  if ! (cd "$WORK" && BRIVOTA_FUZZ_TARGET="$name" "$BUILD/fuzz/fuzz_targets" "${seed[@]}" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=3072 \
          -print_final_stats=1 -artifact_prefix="$crashes/" "$corpus" "$ROOT/fuzz/corpus/$name" \
          >"$WORK/$name.log" 2>&1); then
    grep -v "^JUCE Assertion" "$WORK/$name.log" | tail -n 60 >&2
    echo "fuzz: $name FAILED; the input is in $crashes/" >&2
    return 1
  fi
  grep -E "^stat::number_of_executed_units|^Done" "$WORK/$name.log" | sed "s/^/fuzz: $name: /"
}

mkdir -p "$WORK"
jobs_max="${FUZZ_JOBS:-1}"
failed=0
pids=()
for name in "${targets[@]}"; do
  fuzz_one "$name" & pids+=($!)
  if [ ${#pids[@]} -ge "$jobs_max" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
exit $failed
