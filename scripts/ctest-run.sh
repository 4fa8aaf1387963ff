#!/usr/bin/env bash
# Runs ctest in the current build folder with the given arguments. When tests fail, their output
# is printed again at the end: in a long parallel run it is otherwise buried among thousands of
# lines, and whoever reads only the tail sees the names without the reason.
set -uo pipefail
ctest "$@"
rc=$?
failed=Testing/Temporary/LastTestsFailed.log
if [ "$rc" -ne 0 ] && [ -s "$failed" ] && [ -f Testing/Temporary/LastTest.log ]; then
  echo
  echo "=== the output of each failed test, again ==="
  cut -d: -f2- "$failed" | while IFS= read -r name; do
    echo "--- $name"
    # A test's section runs from its "Test: <name>" line to its end time line.
    awk -v name="$name" '
      $0 ~ /^[0-9]+\/[0-9]+ Test: / { inside = (substr ($0, index ($0, "Test: ") + 6) == name) }
      inside { print }
      inside && /end time:/ { inside = 0 }' Testing/Temporary/LastTest.log | tail -n 80
  done
fi
exit "$rc"
