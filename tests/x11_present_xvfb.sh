#!/bin/bash
# The presenters on a virtual X display, the one that lets the X server scale (the pixels through
# shared memory or over the connection) and SDL's OpenGL renderer on Mesa's software OpenGL: the
# window holds each frame scaled. $1 is the build folder.
set -u
source "$(dirname "$0")/script_lib.bash"
needs_virtual_display
# The server must not reset when its last client goes, as it would between two tests.
out=$(xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" \
  "$1/tests/vux_tests" --gtest_filter='Windows/Presenting.*/XServer*:Windows/Presenting.*/OpenGL*' 2>&1)
code=$?
echo "$out"
[ "$code" = 0 ] || exit 1
# On the display nothing may be skipped.
if grep -q '^\[  SKIPPED \]' <<<"$out" || ! grep -q '^\[  PASSED  \] [1-9]' <<<"$out"; then
  echo "FAIL: the tests on the X server did not run"
  exit 1
fi
