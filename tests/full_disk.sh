#!/bin/bash
# An output that cannot be written on (a full disk, a file past the size limit) ends the run at
# once with its one line, and the other outputs are written whole. A file system that fills up is
# made with the file size limit (ulimit -f, which any user may lower), whose writes fail as on a
# full disk, and with /dev/full, which takes nothing. $1 is the build folder.
set -u
bin="$1/bin"
source "$(dirname "$0")/script_lib.bash"
in_work_folder

# The runs would take 100000 frames (28 minutes of the intro) if a failure did not end them.
long=(--headless --frames 100000)

# seconds FILE: how long a WAV file or a video lasts, as sox or ffprobe reads it; nothing when it
# cannot be read.
seconds() {
  case "$1" in
    *.wav) LC_ALL=C sox "$1" -n stat 2>&1 | LC_ALL=C awk '/^Length \(seconds\)/ { print $3 }' ;;
    *) LC_ALL=C ffprobe -v error -show_entries format=duration -of csv=p=0 "$1" ;;
  esac
}

# full LIMIT FAILED WHY KEPT ARGS...: a run with ARGS under the file size limit LIMIT (KiB, or
# "none") must end with "cannot write 'FAILED': WHY" alone, leave no FAILED, and leave KEPT whole
# and short: under a minute.
full() {
  local limit=$1 failed=$2 why=$3 kept=$4
  shift 4
  rm -rf run && mkdir run
  (
    cd run || exit 1
    [ "$limit" = none ] || ulimit -f "$limit"
    exec "$bin/intro" "${long[@]}" "$@" >../out.txt 2>../err.txt
  )
  local code=$?
  [ "$code" -eq 1 ] || fail "$*: exited $code, wanted 1; $(cat err.txt)"
  [ "$(cat err.txt)" = "intro: cannot write '$failed': $why" ] || fail "$*: said $(cat err.txt)"
  [ -e "run/$failed" ] && fail "$*: the failed $failed was left"
  local s
  s=$(seconds "run/$kept")
  [ -n "$s" ] || fail "$*: $kept cannot be read"
  [ -n "$s" ] && LC_ALL=C awk -v s="$s" 'BEGIN { exit !(s > 0 && s < 60) }' ||
    fail "$*: $kept lasts '$s' s: the run did not end at once"
  [ "$(ls -A run | grep -c '^\.')" -eq 0 ] || fail "$*: hidden files were left: $(ls -A run)"
}

# The video grows faster than the sound and fails first; then the sound, beside a small GIF.
full 6000 v.mkv "File too large" w.wav --video v.mkv --video-size 1280x960 --wav w.wav
full 1000 w.wav "File too large" v.gif --video v.gif --video-size 160x120 --wav w.wav
# A device that is always full.
full none /dev/full "No space left on device" v.mkv --video v.mkv --video-size 320x240 --wav /dev/full
# The screenshot the run ends with is written too.
full 6000 v.mkv "File too large" w.wav --video v.mkv --video-size 1280x960 --wav w.wav \
  --screenshot s.png
[ "$(od -An -c -j1 -N3 run/s.png | tr -d ' ')" = PNG ] || fail "no screenshot beside a failed video"

[ "$failures" -eq 0 ] && echo "full_disk: all passed"
exit $((failures > 0))
