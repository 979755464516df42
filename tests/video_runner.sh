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
expect 2 "$bin/intro" --headless --frames 10 --video run.mp4 --video-size 120x90
one_line_naming "smaller than 160x120"
expect 2 "$bin/intro" --headless --frames 10 --video run.mp4 --video-size big
one_line_naming "--video-size"
expect 2 "$bin/intro" --headless --frames 10 --video-size 640x480
one_line_naming "--video"
expect 1 "$bin/intro" --headless --frames 10 --video /nonexistent/run.mp4
one_line_naming "/nonexistent/run.mp4"
# A size the machine has not the memory for is refused before the run, saying what it takes:
# the memory the process may take made small (ulimit -v). Not under AddressSanitizer, whose
# shadow memory alone is larger than that.
if ! grep -q '^VUX_SANITIZE:BOOL=ON' "$1/CMakeCache.txt"; then
  (ulimit -v 1500000; exec "$bin/intro" --headless --frames 10 --video big.mkv --video-size 7680x5760 \
    >out.txt 2>err.txt)
  code=$?
  [ "$code" -eq 1 ] || fail "a capture too large for the memory exited $code: $(cat err.txt)"
  one_line_naming "cannot record 'big.mkv': 7680x5760 needs about 2.[0-9] GiB of memory, and"
fi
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
LC_ALL=C awk -v d="$duration" 'BEGIN { exit !(d > 2.8 && d < 3.2) }' || fail "run.mp4 lasts $duration s"

# A GIF: no sound, frames on the 1/50 s grid.
expect 0 "$bin/intro" --headless --frames 120 --video run.gif
probe run.gif stream=codec_name,width,height,r_frame_rate >p.txt
for want in codec_name=gif width=640 height=480 r_frame_rate=50/1; do
  grep -qx "$want" p.txt || fail "run.gif: no $want in: $(tr '\n' ' ' <p.txt)"
done
[ "$(ffprobe -v error -show_entries format=nb_streams -of csv=p=0 run.gif)" = 1 ] ||
  fail "run.gif has more than its picture"

# Into a pipe: an MP4 in fragments behind its header (no index of them, which would need going
# back), a Matroska stream; each read whole.
for ext in mp4 mkv; do
  mkfifo "pipe.$ext"
  cat "pipe.$ext" >"piped.$ext" &
  reader=$!
  expect 0 "$bin/intro" --headless --frames 120 --video "pipe.$ext" --video-size 320x240
  wait $reader
  frames=$(probe "piped.$ext" stream=nb_read_frames | grep -m1 -o '[0-9]*')
  [ "${frames:-0}" -eq 120 ] || fail "piped.$ext holds ${frames:-no} frames"
done
boxes=$(python3 -c '
import struct, sys
d = open(sys.argv[1], "rb").read()
at, out = 0, []
while at + 8 <= len(d):
    size, kind = struct.unpack(">I4s", d[at:at + 8])
    out.append(kind.decode())
    at += size if size >= 8 else len(d)
print(" ".join(out[:4]))' piped.mp4)
[ "$boxes" = "ftyp moov moof mdat" ] || fail "piped.mp4 begins with: $boxes"

# On a terminal a long capture tells how far it has got, on one line rewritten in place, from its
# first second on; Ctrl+C in the middle ends it as a complete file of what was recorded, and the
# line's last figures are the file's. The capture goes on until the line has shown some frames, so
# that no machine is too fast or too slow for it. A background job of a script ignores SIGINT; a
# terminal's Ctrl+C reaches one that does not.
script -qec "echo \$\$ >pid; exec env --default-signal=INT '$bin/intro' --headless \
  --video stopped.mkv --video-size 320x240" /dev/null </dev/null >tty.txt 2>&1 &
terminal=$!
# shown_frames: the frames of the progress line's last figures, 0 before it shows any.
shown_frames() {
  local n
  n=$(tr '\r' '\n' <tty.txt | grep -o '^intro: stopped.mkv: [0-9]* frames' | tail -1 | tr -dc 0-9)
  echo "${n:-0}"
}
some_frames_shown() { [ "$(shown_frames)" -gt 10 ]; }
until_true 60 some_frames_shown || fail "no progress on a terminal: $(cat -v tty.txt)"
[ -s pid ] && kill -INT "$(cat pid)"
until_true 60 gone $terminal ||
  { kill -KILL "$(cat pid)"; fail "Ctrl+C did not stop the capture"; }
wait $terminal
code=$?
[ "$code" -eq 130 ] || fail "a capture stopped by Ctrl+C exited $code: $(cat -v tty.txt)"
grep -q "intro: stopped.mkv: [0-9]* frames, [0-9]*:[0-9][0-9]\.[0-9] of the run in [0-9]*:[0-9][0-9]\.[0-9] ([0-9.]*x real time)" \
  tty.txt || fail "the progress line says: $(cat -v tty.txt)"
grep -q "^intro: stopped by Ctrl+C" tty.txt || fail "no word of the stop: $(cat -v tty.txt)"
frames=$(probe stopped.mkv stream=nb_read_frames | grep -m1 -o '[0-9]*')
[ "${frames:-0}" -gt 10 ] || fail "stopped.mkv holds ${frames:-no} frames"
[ "${frames:-0}" = "$(shown_frames)" ] ||
  fail "stopped.mkv holds ${frames:-no} frames, the progress ended at $(shown_frames)"
ls -a | grep -q '^\.stopped' && fail "a temporary file was left: $(ls -a)"

[ "$failures" -eq 0 ] && echo "video_runner: all passed"
exit $((failures > 0))
