#!/bin/bash
# The runner as a user meets it: the intro executable's options, exit codes, captures and
# messages. $1 is the build folder.
set -u
bin="$1/bin"
source "$(dirname "$0")/script_lib.bash"
in_work_folder

# expect CODE CMD...: runs CMD, keeps its stdout and stderr in out.txt and err.txt.
expect() {
  local want=$1
  shift
  "$@" >"$work/out.txt" 2>"$work/err.txt"
  local got=$?
  [ "$got" -eq "$want" ] || fail "$* exited $got, wanted $want; stderr: $(cat "$work/err.txt")"
}

one_line_naming() {
  [ "$(wc -l <err.txt)" -eq 1 ] || fail "wanted one line on stderr, got: $(cat err.txt)"
  grep -q -- "$1" err.txt || fail "stderr does not say '$1': $(cat err.txt)"
}

expect 0 "$bin/intro" --help
grep -q -- "--headless" out.txt || fail "--help does not list --headless"
[ -s err.txt ] && fail "--help wrote to stderr"
expect 0 "$bin/intro" --version
grep -q "^intro [0-9]" out.txt || fail "--version printed: $(cat out.txt)"

expect 0 "$bin/intro" --headless --frames 30 --screenshot x.png
[ -f x.png ] || fail "no x.png"
size=$(png_size x.png)
case "$size" in 720x400 | 320x240 | 320x200) ;; *) fail "x.png is $size" ;; esac
[ "$(od -An -tu1 -j24 -N2 x.png | tr -s ' ')" = " 8 3" ] || fail "x.png is not 8-bit indexed"

expect 2 "$bin/intro" --headless --bogus
one_line_naming "unknown option '--bogus'"
expect 2 "$bin/intro" --headless --frames soon
one_line_naming "--frames"
expect 2 "$bin/pattern" --headless --scale 0
one_line_naming "--scale"

printf '10 key Esc\n11 press middle\n' >bad.txt
expect 2 "$bin/intro" --headless --input bad.txt --screenshot never.png
one_line_naming "bad.txt:2:"
[ -e never.png ] && fail "a bad script still produced a screenshot"

expect 1 "$bin/intro" --headless --frames 5 --screenshot /nonexistent/x.png
one_line_naming "/nonexistent/x.png"
mkdir ro && chmod 500 ro
if [ "$(id -u)" -ne 0 ]; then
  expect 1 "$bin/intro" --headless --frames 5 --wav ro/s.wav
  one_line_naming "ro/s.wav"
fi

# Without a display the window cannot open; the message points to --headless.
expect 1 env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$bin/intro" --frames 5
one_line_naming "--headless"

# The same options give the same bytes, and no temporary files are left behind.
mkdir a b
printf '# the fade, then a key\n200 screenshot mid.png\n400 key Space\n' >in.txt
for d in a b; do
  (cd $d && expect 0 "$bin/intro" --headless --input ../in.txt --time 12345 --frames 600 \
    --screenshot end.png --wav s.wav --text-dump t.txt)
done
for f in mid.png end.png s.wav t.txt; do
  [ -f "a/$f" ] || fail "no $f"
  cmp -s "a/$f" "b/$f" || fail "$f differs between two runs"
done
[ "$(ls -A a | wc -l)" -eq 4 ] || fail "files left in the run folder: $(ls -A a)"

# Frames and sound do not depend on how many frames a run draws.
(cd a && expect 0 "$bin/intro" --headless --time 12345 --frames 200 --screenshot f200.png)
cmp -s a/f200.png a/mid.png || fail "frame 200 differs when it is the last frame"

# Stopped by a signal, the run still ends with whole files and says so.
mkdir sig
(
  cd sig || exit 1
  "$bin/intro" --headless --wav s.wav --screenshot end.png 2>"$work/err.txt" &
  pid=$!
  sleep 0.5
  kill -TERM "$pid"
  wait "$pid"
  echo $? >code
)
[ "$(cat sig/code)" = 143 ] || fail "a stopped run exited $(cat sig/code), wanted 143"
one_line_naming "stopped by a signal"
[ "$(ls -A sig | sort | tr '\n' ' ')" = "code end.png s.wav " ] || fail "after a stop: $(ls -A sig)"
size=$(stat -c %s sig/s.wav)
data=$(od -An -tu4 -j40 -N4 sig/s.wav | tr -d ' ')
[ $((data + 44)) -eq "$size" ] || fail "the stopped run's WAV says $data bytes of sound in $size"
[ "$(od -An -c -j1 -N3 sig/end.png | tr -d ' ')" = PNG ] || fail "the stopped run's screenshot is no PNG"

exit $((failures > 0))
