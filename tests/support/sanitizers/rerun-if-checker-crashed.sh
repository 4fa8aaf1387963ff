#!/usr/bin/env bash
# Runs a sanitized test program. Now and then LeakSanitizer's own checker crashes at exit, after
# every test passed ("Tracer caught signal 11", then "LeakSanitizer has encountered a fatal
# error"): the leak check did not happen, it did not find anything. Only then is the program run
# once more, and that run decides. A leak found, any other report and any failed test fail at once.
set -u
log="$(mktemp)"
trap 'rm -f "$log"' EXIT

"$@" 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
[ "$rc" -eq 0 ] && exit 0

if grep -q '^Tracer caught signal' "$log" \
   && grep -q 'LeakSanitizer has encountered a fatal error' "$log" \
   && ! grep -q 'ERROR: [A-Za-z]*Sanitizer\|runtime error:\|^\[  FAILED  \]' "$log"; then
  echo "rerun-if-checker-crashed: the leak checker crashed at exit; running the program once more" >&2
  "$@"
  exit $?
fi
exit "$rc"
