#!/usr/bin/env bash
# Runs a command on a private virtual X display: Xvfb picks a free display
# number itself (-displayfd), so tests running side by side never share one.
set -u
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
read -r display <"$fifo"
rm -f "$fifo"
if [ -z "$display" ]; then
  echo "with_xvfb: Xvfb did not start" >&2
  exit 1
fi
# Leaks of the X, OpenGL and D-Bus libraries are none of the program's; Mesa
# draws in the calling thread, as the machine is shared with other tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export LP_NUM_THREADS=0
DISPLAY=":$display" "$@"
status=$?
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
exit $status
