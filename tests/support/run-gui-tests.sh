#!/usr/bin/env bash
# Runs a GUI test program on a private X server (with-display.sh). The tests that failed are run
# once more, alone, on a fresh server: on a busy machine the window manager and the X server can
# still be moving the focus or the pointer when a test clicks. A test that fails twice fails the
# run, and so does a program that crashed or was stopped by a sanitizer, and a run where more
# than a few tests failed: those are not retried.
#
# --shard=I/N (before the program) runs the I-th of N contiguous slices of the program's tests
# (in their order, the filter in GTEST_FILTER applied first): a long program split into slices
# runs them side by side, each in a process and on an X server of its own.
set -u
HERE="$(cd "$(dirname "$0")" && pwd)"
shard=""
if [[ "${1:-}" =~ ^--shard=([0-9]+)/([0-9]+)$ ]]; then
  shard="${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"
  shift
fi
program="$1"
shift
if [ -n "$shard" ]; then
  read -r index count <<< "$shard"
  # --gtest_list_tests prints "Suite." lines, then "  Test  # GetParam() = ..." lines.
  names="$("$program" --gtest_list_tests 2>/dev/null | awk '
    /^[^ ]/ { suite = $1; next }
    /^  /   { print suite $1 }')"
  total="$(printf '%s\n' "$names" | grep -c .)"
  if [ "$total" -eq 0 ]; then echo "run-gui-tests: $program lists no tests" >&2; exit 1; fi
  first=$(( (index - 1) * total / count + 1 ))
  last=$(( index * total / count ))
  if [ "$last" -lt "$first" ]; then echo "run-gui-tests: slice $index of $count holds no test"; exit 0; fi
  slice="$(printf '%s\n' "$names" | sed -n "${first},${last}p" | paste -sd: -)"
  echo "run-gui-tests: slice $index of $count: tests $first to $last of $total"
  set -- "$@" --gtest_filter="$slice"
fi
log="$(mktemp)"
trap 'rm -f "$log"' EXIT

"$HERE/with-display.sh" "$program" "$@" 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
[ "$rc" -eq 0 ] && exit 0

# Only a run that finished and reported its failures is retried.
grep -q '^\[==========\] [0-9]* tests\? from .* ran\.' "$log" || exit "$rc"
grep -q 'ERROR: [A-Za-z]*Sanitizer\|runtime error:' "$log" && exit "$rc"
failed="$(sed -n 's/^\[  FAILED  \] \([A-Za-z0-9_/]*\.[A-Za-z0-9_/]*\)$/\1/p' "$log" | sort -u)"
count="$(printf '%s\n' "$failed" | grep -c .)"
if [ "$count" -eq 0 ] || [ "$count" -gt 3 ]; then
  exit "$rc"
fi

echo "run-gui-tests: $count test(s) failed; running them once more on a fresh X server:"
printf '  %s\n' $failed
"$HERE/with-display.sh" "$program" "$@" --gtest_filter="$(printf '%s\n' "$failed" | paste -sd: -)"
rc=$?
if [ "$rc" -eq 0 ]; then
  echo "run-gui-tests: passed on the second run: $(printf '%s\n' "$failed" | paste -sd' ' -)"
fi
exit "$rc"
