#!/bin/bash
# An output into a FIFO waits for its reader, says so, and a signal ends the wait as it ends a
# run: with its line and 128 + N. $1 is the build folder.
set -u
bin="$1/bin"
source "$(dirname "$0")/script_lib.bash"
in_work_folder

# wait_for_line FILE TEXT: until FILE holds TEXT, at most a minute.
wait_for_line() {
  until_true 60 grep -qs -- "$2" "$1"
}

# OPTION FILE SIGNAL CODE LINE: a FIFO nobody reads, and the signal that ends the wait. Each case
# has files of its own, so that no case reads what an earlier one wrote.
n=0
while read -r option file signal code line; do
  n=$((n + 1))
  mkdir "case$n"
  mkfifo "case$n/$file"
  err="case$n/err.txt"
  # A background job of a script ignores SIGINT; a terminal's Ctrl+C reaches one that does not.
  env --default-signal=INT "$bin/intro" --headless --frames 10 "$option" "case$n/$file" \
    >"case$n/out.txt" 2>"$err" &
  pid=$!
  if wait_for_line "$err" "waiting for a reader of 'case$n/$file'"; then
    kill -"$signal" $pid
  else
    fail "$option $file: never said it waits: $(cat "$err")"
    kill -KILL $pid
  fi
  wait $pid
  got=$?
  [ "$got" -eq "$code" ] || fail "$option $file, SIG$signal: exit $got, wanted $code"
  grep -q -- "$line" "$err" || fail "$option $file, SIG$signal: no '$line' in: $(cat "$err")"
  [ "$(wc -l <"$err")" -eq 2 ] || fail "$option $file: wanted two lines: $(cat "$err")"
done <<'CASES'
--wav w.wav TERM 143 stopped by a signal (SIGTERM)
--wav w.wav INT 130 stopped by Ctrl+C
--video v.mp4 TERM 143 stopped by a signal (SIGTERM)
--video v.mkv HUP 129 stopped by a signal (SIGHUP)
CASES

# A reader that comes late gets the whole file.
rm -f w.wav
mkfifo w.wav
"$bin/intro" --headless --frames 10 --wav w.wav >out.txt 2>err.txt &
pid=$!
wait_for_line err.txt "waiting for a reader" || fail "never said it waits: $(cat err.txt)"
cat w.wav >got.wav
wait $pid || fail "the run with a late reader failed: $(cat err.txt)"
[ "$(head -c 4 got.wav)" = RIFF ] || fail "the late reader got no WAV"

exit $((failures > 0))
