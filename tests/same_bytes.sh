#!/bin/bash
# Runs of both programs, headless, whose every output must keep the bytes it has: keys, typed text
# and Alt with the keypad, the pattern program's answer, clicks and mouse moves, long runs,
# screenshots at many frames and around each mode change, text dumps, and the sound. The list at
# the end holds each file's SHA-256. A change that means to alter what the programs show or play
# writes the list anew (same_bytes.sha256 beside this script: run this with --print after the
# build folder); no other change may.
# $1 is the build folder.
set -u
bin="$(cd "$1" && pwd)/bin"
list="$(cd "$(dirname "$0")" && pwd)/same_bytes.sha256"
source "$(dirname "$0")/script_lib.bash"
in_work_folder
mkdir out && cd out || exit 1

# shots PREFIX FRAME...: script lines that take a screenshot PREFIX_FRAME.png at each frame.
shots() {
  local prefix=$1
  shift
  for f in "$@"; do echo "$f screenshot ${prefix}_$f.png"; done
}

# run NAME PROGRAM SCRIPT OPTION...: a headless run with SCRIPT as its input.
run() {
  local name=$1 program=$2 script=$3
  shift 3
  printf '%s\n' "$script" >"$name.in"
  "$bin/$program" --headless --input "$name.in" "$@" 2>"$name.err"
  local code=$?
  [ "$code" -eq 0 ] || fail "$name exited $code: $(cat "$name.err")"
  rm -f "$name.in" "$name.err"
}

# The intro from power-on into its second minute with the sound: the text fade, the mode set, the
# fade-in, the writer, the sway, the morphs.
run long intro "$(shots long 1 2 3 30 63 64 65 66 67 100 150 200 250 263 300 301 302 500 777 1000 \
  1500 2000 2500 3000 3500 3999)" --time 12345 --frames 4000 --wav long.wav --screenshot long_end.png
# A key in the show, silent: the frames around the way back to text mode.
run esc intro "263 key Esc
$(shots esc 261 262 263 264 265)" --no-sound --screenshot esc_end.png --text-dump esc.txt
# Alt with the keypad (scan code 0) in the fade-in.
run alt intro "100 key Alt+65
$(shots alt 99 100 101 102)" --wav alt.wav --text-dump alt.txt
# A key during the start-up, and typed text beyond ASCII.
run early intro "5 key Enter
$(shots early 5 6 7 8 9 10 11 12)" --wav early.wav --text-dump early.txt --time 777
run typed intro "700 type é!" --screenshot typed_end.png --text-dump typed.txt
run first intro "" --frames 1 --screenshot first.png
# The pattern program: a refusal typed and an extended key as the answer.
run refuse pattern "10 type n" --frames 200 --text-dump refuse.txt
run f1 pattern "12 key F1" --screenshot f1.png --text-dump f1.txt
# The show stepped by clicks with the pointer moved about, then ended with the right button.
run show pattern "10 type y
20 mouse 0 0
30 press left
31 release left
60 mouse 320 100
90 mouse 639 199
120 mouse 13 177
151 press left
152 release left
170 mouse 200 -5
180 mouse 700 300
200 mouse 31 17
401 press left
402 release left
600 mouse 100 100
900 press left
901 release left
1000 mouse 500 20
1300 press left
1301 release left
1400 mouse 40 190
1700 press left
1702 release left
2000 press right
2010 press left
$(shots show 29 30 31 32 33 60 61 91 121 150 151 152 153 200 250 400 402 500 640 700 899 902 \
  950 1001 1299 1350 1401 1699 1750 1999 2011 2012 2013)" \
  --frames 3000 --wav show.wav --screenshot show_end.png --text-dump show.txt
# The left button held from the answer on races through the pictures; the right one ends it.
run race pattern "7 press left
8 type Y
1500 press right
$(shots race 20 38 39 40 41 100 300 700 1000 1400)" --wav race.wav --screenshot race_end.png \
  --text-dump race.txt

sha256sum -- * | LC_ALL=C sort -k2 >"$work/got.sha256"
if [ "${2:-}" = --print ]; then
  cat "$work/got.sha256"
  exit $((failures > 0))
fi
diff "$list" "$work/got.sha256" >"$work/diff.txt" || fail "outputs differ from the list:
$(cat "$work/diff.txt")"
[ "$failures" -eq 0 ] || exit 1
echo "same bytes: all $(grep -c . "$list") outputs as listed"
