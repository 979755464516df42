#!/bin/bash
# --video as a user meets it: the file a run leaves, read back by ffprobe; what a bad name or
# size says; a capture stopped by Ctrl+C. $1 is the build folder.
set -u
bin="$1/bin"
source "$(dirname "$0")/script_lib.bash"
in_work_folder

# probe FILE ENTRIES: ffprobe's key=value lines for the streams' ENTRIES.
probe() {
  ffprobe -v error -count_frames -show_entries "$2" -of default=noprint_wrappers=1 "$1"
}

# Usage errors come before the run and leave nothing behind.
expect 2 "$bin/intro" --headless --frames 10 --video run.avi
one_line_naming "run.avi"
expect 2 "$bin/intro" --headless --frames 10 --video run.mp4 --video-size 1280x720
one_line_naming "4:3"
expect 2 "$bin/intro" --headless --frames 10 --video run.mp4 --video-size big
one_line_naming "--video-size"
expect 2 "$bin/intro" --headless --frames 10 --video-size 640x480
one_line_naming "--video"
expect 1 "$bin/intro" --headless --frames 10 --video /nonexistent/run.mp4
one_line_naming "/nonexistent/run.mp4"
[ -z "$(ls)" ] || [ "$(ls | grep -v -e '^out.txt$' -e '^err.txt$')" = "" ] ||
  fail "a refused capture left files: $(ls)"

# Three seconds of the intro for sharing: H.264 in 4:2:0 with AAC, at the intro's own rate.
expect 0 "$bin/intro" --headless --frames 180 --video run.mp4 --video-size 320x240
[ -s err.txt ] && fail "a capture that is not on a terminal wrote to stderr: $(cat err.txt)"
probe run.mp4 stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_read_frames,sample_rate,channels >p.txt
for want in codec_name=h264 pix_fmt=yuv420p width=320 height=240 r_frame_rate=125875/2108 \
  nb_read_frames=180 codec_name=aac sample_rate=44100 channels=2; do
  grep -qx "$want" p.txt || fail "run.mp4: no $want in: $(tr '\n' ' ' <p.txt)"
done
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 run.mp4)
awk -v d="$duration" 'BEGIN { exit !(d > 2.8 && d < 3.2) }' || fail "run.mp4 lasts $duration s"

# On a terminal a long capture tells how far it has got, on one line rewritten in place.
if command -v script >/dev/null; then
  script -qec "'$bin/intro' --headless --frames 2400 --video long.mkv --video-size 320x240" \
    /dev/null >tty.txt 2>&1
  grep -q "intro: long.mkv: [0-9]* frames, 0:[0-9.]* of the run in 0:[0-9.]* ([0-9.]*x real time)" \
    tty.txt || fail "no progress on a terminal: $(cat -v tty.txt)"
  grep -q "2400 frames, 0:40\.[0-9] of the run" tty.txt || fail "the progress ends elsewhere: $(cat -v tty.txt)"
fi

# A GIF: no sound, frames on the 1/50 s grid.
expect 0 "$bin/intro" --headless --frames 120 --video run.gif
probe run.gif stream=codec_name,width,height,r_frame_rate >p.txt
for want in codec_name=gif width=640 height=480 r_frame_rate=50/1; do
  grep -qx "$want" p.txt || fail "run.gif: no $want in: $(tr '\n' ' ' <p.txt)"
done
[ "$(ffprobe -v error -show_entries format=nb_streams -of csv=p=0 run.gif)" = 1 ] ||
  fail "run.gif has more than its picture"

# Ctrl+C in the middle: the capture ends as a complete file of what was recorded.
# A background job of a script ignores SIGINT; a terminal's Ctrl+C reaches one that does not.
env --default-signal=INT "$bin/intro" --headless --video stopped.mkv --video-size 320x240 \
  >out.txt 2>err.txt &
pid=$!
sleep 2
kill -INT $pid
for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done
kill -0 $pid 2>/dev/null && { kill -KILL $pid; fail "Ctrl+C did not stop the capture"; }
wait $pid
code=$?
[ "$code" -eq 130 ] || fail "a capture stopped by Ctrl+C exited $code; stderr: $(cat err.txt)"
frames=$(probe stopped.mkv stream=nb_read_frames | grep -m1 -o '[0-9]*')
[ "${frames:-0}" -gt 10 ] || fail "stopped.mkv holds ${frames:-no} frames"
ls -a | grep -q '^\.stopped' && fail "a temporary file was left: $(ls -a)"

[ "$failures" -eq 0 ] && echo "video_runner: all passed"
exit $((failures > 0))
