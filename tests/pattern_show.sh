#!/bin/bash
# The pattern executable run headless through its question: a refusal, and a show scripted
# through three pairs with a screenshot of each, the same bytes on a second run. $1 is the build
# folder.
set -u
bin="$1/bin"
source "$(dirname "$0")/script_lib.bash"
in_work_folder

# Refusal: "n" ends the program with return code 0 in text mode, the key on its own line.
printf '10 type n\n' >refuse.txt
"$bin/pattern" --headless --input refuse.txt --frames 200 --text-dump refuse.out 2>err.txt
code=$?
[ "$code" -eq 0 ] || fail "refusal exited $code: $(cat err.txt)"
grep -qx "n" refuse.out || fail "the echoed key is not on a line of its own"
grep -A1 -x "n" refuse.out | grep -qx "You suck. :)  Goodbye." ||
  fail "the refusal does not follow the key: $(cat refuse.out)"

# The show: yes, a click, then a click after each screenshot. Clicks last one displayed frame.
cat >show.txt <<'SCRIPT'
10 type y
20 mouse 0 0
30 press left
31 release left
150 screenshot pair1.png
151 press left
152 release left
250 screenshot pair2.png
251 press left
252 release left
350 screenshot pair3.png
SCRIPT
for run in a b; do
  mkdir "$run"
  (cd "$run" && "$bin/pattern" --headless --input ../show.txt --frames 360 2>err.txt)
  code=$?
  [ "$code" -eq 0 ] || fail "show run $run exited $code: $(cat "$run/err.txt")"
done
for shot in pair1 pair2 pair3; do
  [ -s "a/$shot.png" ] || {
    fail "$shot.png not written"
    continue
  }
  [ "$(png_size "a/$shot.png")" = "320x200" ] || fail "$shot.png is $(png_size "a/$shot.png")"
  cmp -s "a/$shot.png" "b/$shot.png" || fail "$shot.png differs between two runs"
done
cmp -s a/pair1.png a/pair2.png && fail "the click did not change the picture"

[ "$failures" -eq 0 ] || exit 1
echo "pattern show: all checks passed"
