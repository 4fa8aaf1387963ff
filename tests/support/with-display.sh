#!/usr/bin/env bash
# Runs a command on a private X server with a window manager, then tears both down.
# A bare X server without a window manager makes JUCE windows opened outside a
# JUCEApplication die on X errors; openbox also gives real window-manager behaviour.
set -u
NUMFILE="$(mktemp)"
# -displayfd lets the server pick a free display, so parallel runs never collide.
Xvfb -displayfd 5 -screen 0 1600x1200x24 -nolisten tcp 5>"$NUMFILE" >/dev/null 2>&1 &
XVFB_PID=$!
for _ in $(seq 1 200); do
  [ -s "$NUMFILE" ] && break
  sleep 0.05
done
if [ ! -s "$NUMFILE" ]; then echo "with-display: Xvfb did not start" >&2; kill "$XVFB_PID" 2>/dev/null; exit 1; fi
export DISPLAY=":$(head -n1 "$NUMFILE")"
rm -f "$NUMFILE"
# Wait until openbox manages the screen: a window mapped before then gets reparented and
# refocused under the test's feet (a call-out box then dismisses itself).
READYFILE="$(mktemp -u)"
openbox --startup "touch $READYFILE" >/dev/null 2>&1 &
WM_PID=$!
for _ in $(seq 1 200); do
  [ -e "$READYFILE" ] && break
  sleep 0.05
done
rm -f "$READYFILE"
# Tests that play a window manager slowed down by a busy machine stop and resume it.
export BRIVOTA_TEST_WM_PID="$WM_PID"
"$@"
rc=$?
# A test that died while it held the window manager up would leave it stopped: the TERM would
# then wait for ever.
kill -CONT "$WM_PID" 2>/dev/null
kill "$WM_PID" "$XVFB_PID" 2>/dev/null
wait "$WM_PID" "$XVFB_PID" 2>/dev/null
exit $rc
