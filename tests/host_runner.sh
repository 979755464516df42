#!/bin/bash
# The runner as a user meets it: the intro executable's options, exit codes, captures and
# messages. $1 is the build folder.
set -u
bin="$1/bin"
source "$(dirname "$0")/script_lib.bash"
in_work_folder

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

# A WAV file's data size from its header.
wav_data() {
  od -An -tu4 -j76 -N4 "$1" | tr -d ' '
}

# Stopped by any signal that would end it, the run still ends with whole files, says so in one
# line and exits 128 + the signal's number. SIGINT and SIGQUIT are ignored in a background job of
# a script, as a terminal's Ctrl+C is not: env gives them back their default.
signals="INT TERM HUP PIPE QUIT USR1 USR2 ALRM VTALRM PROF XCPU XFSZ IO PWR STKFLT RTMIN RTMAX"
for sig in $signals; do
  mkdir "sig_$sig"
  (cd "sig_$sig" && exec env --default-signal=INT,QUIT "$bin/intro" --headless --wav s.wav \
    --screenshot end.png 2>err.txt) &
  echo $! >"sig_$sig/pid"
done
for sig in $signals; do
  until_true 60 writing "$(cat "sig_$sig/pid")" "sig_$sig" || fail "SIG$sig: the run did not start"
done
for sig in $signals; do kill -s "$sig" "$(cat "sig_$sig/pid")"; done
for sig in $signals; do
  d="sig_$sig"
  wait "$(cat "$d/pid")"
  code=$?
  want=$((128 + $(kill -l "$sig")))
  [ "$code" = "$want" ] || fail "SIG$sig: the run exited $code, wanted $want"
  [ "$(wc -l <"$d/err.txt")" -eq 1 ] || fail "SIG$sig: wanted one line, got: $(cat "$d/err.txt")"
  case $sig in
    INT) grep -q "^intro: stopped by Ctrl+C$" "$d/err.txt" || fail "SIGINT: $(cat "$d/err.txt")" ;;
    *) grep -q "^intro: stopped by a signal (SIG$sig)$" "$d/err.txt" || fail "SIG$sig: $(cat "$d/err.txt")" ;;
  esac
  [ "$(ls -A "$d" | LC_ALL=C sort | tr '\n' ' ')" = "end.png err.txt pid s.wav " ] || fail "SIG$sig left: $(ls -A "$d")"
  [ $(($(wav_data "$d/s.wav") + 80)) -eq "$(stat -c %s "$d/s.wav")" ] || fail "SIG$sig: the WAV's sizes are wrong"
  [ "$(od -An -c -j1 -N3 "$d/end.png" | tr -d ' ')" = PNG ] || fail "SIG$sig: the screenshot is no PNG"
done

# A pipe whose reader goes away: the run stops, its other files are written, and the broken
# output is named.
mkdir pipe
(cd pipe && "$bin/intro" --headless --wav /dev/stdout --screenshot end.png 2>err.txt |
  head -c 1000 >/dev/null; echo "${PIPESTATUS[0]}" >code)
[ "$(cat pipe/code)" = 141 ] || fail "a broken pipe ended the run with $(cat pipe/code), wanted 141"
[ "$(od -An -c -j1 -N3 pipe/end.png | tr -d ' ')" = PNG ] || fail "no screenshot after a broken pipe"
[ "$(cat pipe/err.txt)" = "intro: cannot write '/dev/stdout': Broken pipe
intro: stopped by a signal (SIGPIPE)" ] || fail "after a broken pipe: $(cat pipe/err.txt)"

# outlives PID SIGNAL WHY_ENDED WHY_NOT_ENDED: the run PID gets SIGNAL and must still run 0.3 s
# later (a machine slower than that only makes it likelier to be found running); a SIGTERM must
# then end it with 143.
outlives() {
  local pid=$1
  kill -"$2" "$pid"
  sleep 0.3
  kill -0 "$pid" 2>/dev/null || fail "$3"
  kill -TERM "$pid"
  wait "$pid"
  [ $? = 143 ] || fail "$4"
}

# A signal the caller ignores stays ignored (nohup): the run is stopped by the SIGTERM after it.
mkdir nohup
(cd nohup && exec env --ignore-signal=HUP "$bin/intro" --headless --wav s.wav 2>err.txt) &
run=$!
until_true 60 writing $run nohup || fail "nohup: the run did not start"
outlives $run HUP "an ignored SIGHUP ended the run" \
  "after an ignored SIGHUP, SIGTERM did not end the run cleanly"
grep -qx "intro: stopped by a signal (SIGTERM)" nohup/err.txt || fail "nohup: $(cat nohup/err.txt)"

# hold_full FIFO MARK: opens FIFO for reading, reads nothing, and makes MARK once the pipe is
# full: its writer then can write nothing more, not even the last of a file.
hold_full() {
  exec python3 -c '
import array, fcntl, os, sys, termios, time
fd = os.open(sys.argv[1], os.O_RDONLY)
size = fcntl.fcntl(fd, fcntl.F_GETPIPE_SZ)
held = array.array("i", [0])
while fcntl.ioctl(fd, termios.FIONREAD, held) or held[0] < size:
    time.sleep(0.05)
open(sys.argv[2], "w").close()
time.sleep(3600)' "$1" "$2"
}

# A second signal ends the run at once, here while it cannot finish (its WAV goes into a FIFO
# whose reader reads no more), and leaves none of its files behind. The first comes once the
# pipe is full, so the run cannot have ended by then, on any machine.
mkdir twice
mkfifo twice/s.wav
hold_full twice/s.wav full &
reader=$!
(cd twice && exec "$bin/intro" --headless --wav s.wav --text-dump t.txt 2>err.txt) &
run=$!
until_true 60 test -e full || fail "twice: the sound's pipe did not fill"
outlives $run TERM "one signal ended a run blocked on a full pipe" \
  "the second signal did not end the run"
kill $reader
[ "$(ls -A twice | LC_ALL=C sort | tr '\n' ' ')" = "err.txt s.wav " ] || fail "after two signals: $(ls -A twice)"

# Outputs into devices and pipes are written straight; /dev/full fails the run.
expect 0 "$bin/intro" --headless --frames 60 --wav /dev/stdout
[ "$(head -c 4 out.txt)" = RIFF ] || fail "no WAV on the standard output"
"$bin/intro" --headless --frames 60 --wav /dev/stdout 2>err.txt | cat >piped.wav
[ "${PIPESTATUS[0]}" = 0 ] || fail "a WAV into a pipe failed: $(cat err.txt)"
[ "$(stat -c %s piped.wav)" -gt 80 ] || fail "the piped WAV is empty"
# Into a file the header has the sizes, into a pipe it says they are unknown; the sound is the same.
[ $(($(wav_data out.txt) + 80)) -eq "$(stat -c %s out.txt)" ] || fail "the WAV on stdout has wrong sizes"
[ "$(wav_data piped.wav)" = 4294967295 ] || fail "the piped WAV claims a size"
cmp -s <(tail -c +81 out.txt) <(tail -c +81 piped.wav) || fail "the WAV into a pipe differs"
expect 0 "$bin/intro" --headless --frames 60 --screenshot /dev/null --text-dump /dev/null
[ -c /dev/null ] || fail "/dev/null is no longer a device"
for opt in --screenshot --wav --text-dump; do
  expect 1 "$bin/intro" --headless --frames 60 "$opt" /dev/full
  one_line_naming "cannot write '/dev/full': No space left on device"
done
# A read-only file is not overwritten, not even by root.
echo old >ro.png
chmod 444 ro.png
expect 1 "$bin/intro" --headless --frames 5 --screenshot ro.png
one_line_naming "cannot write 'ro.png': the file is read-only"
[ "$(cat ro.png)" = old ] || fail "a read-only file was overwritten"

# A requested output that was not written fails the run.
expect 1 "$bin/intro" --headless --frames 600 --text-dump t.txt
one_line_naming "the run ended in a graphics mode; t.txt not written"
"$bin/intro" --help >/dev/full 2>err.txt
[ $? = 1 ] || fail "--help into /dev/full did not fail"
one_line_naming "cannot write to the standard output: No space left on device"
"$bin/intro" --version >&- 2>err.txt
[ $? = 1 ] || fail "--version into a closed standard output did not fail"
one_line_naming "cannot write to the standard output: Bad file descriptor"

# A folder or an endless file is no input script.
expect 2 "$bin/intro" --headless --input .
one_line_naming ".: cannot read: Is a directory"
expect 2 "$bin/intro" --headless --input /dev/zero
one_line_naming "/dev/zero: larger than 16 MiB"

exit $((failures > 0))
