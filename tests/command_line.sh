#!/bin/bash
# The command line's conventions: -h and -V, -- ending the options, - as the standard output and
# input, names that promise another format refused, a video's format given where its name has
# none, and a headless run on a terminal that would run for ever saying so. $1 is the build
# folder.
set -u
bin="$1/bin"
source "$(dirname "$0")/script_lib.bash"
export LC_ALL=C
in_work_folder

# The short options are the long ones.
"$bin/intro" --help >long.txt && "$bin/intro" -h >short.txt || fail "-h or --help failed"
[ -s short.txt ] && cmp -s long.txt short.txt || fail "-h does not print what --help prints"
"$bin/intro" --version >long.txt && "$bin/intro" -V >short.txt || fail "-V or --version failed"
[ -s short.txt ] && cmp -s long.txt short.txt || fail "-V does not print what --version prints"
"$bin/intro" --help | grep -q -- "-h, --help" || fail "--help does not name -h"

# -- ends the options; nothing after it is one, and the programs take no other argument.
expect 0 "$bin/intro" --headless --frames 5 --
expect 2 "$bin/intro" --headless --frames 5 -- --wav
one_line_naming "unexpected argument '--wav'"
expect 2 "$bin/intro" -x
one_line_naming "unknown option '-x'"

# - is the standard output: a WAV into a pipe that sox reads, sample for sample the file's.
expect 0 "$bin/intro" --headless --frames 120 --wav file.wav
"$bin/intro" --headless --frames 120 --wav - 2>err.txt | sox -V1 -t wav - -t raw piped.raw
[ "${PIPESTATUS[*]}" = "0 0" ] || fail "--wav - into sox: ${PIPESTATUS[*]}; $(cat err.txt)"
sox -V1 file.wav -t raw file.raw
[ -s file.raw ] && cmp -s piped.raw file.raw || fail "the WAV sox read from the pipe is not the file's sound"
# A screenshot, and a video as a stream: fragmented MP4 and Matroska, each read as it comes.
"$bin/intro" --headless --frames 60 --screenshot - 2>err.txt | cat >shot.png
[ "$(identify -format '%wx%h' shot.png 2>/dev/null)" = 720x400 ] || fail "--screenshot - gave: $(identify shot.png 2>&1)"
for format in mp4 mkv; do
  "$bin/intro" --headless --frames 120 --video - --video-format $format 2>err.txt |
    ffprobe -v error -count_frames -show_entries stream=codec_type,nb_read_frames -of csv=p=0 -i - \
      >probe.txt
  grep -q '^video,120$' probe.txt && grep -q '^audio,[1-9]' probe.txt ||
    fail "--video - as $format: $(cat probe.txt) $(cat err.txt)"
done
# A name without an ending takes its format from --video-format, one with another is refused.
expect 0 "$bin/intro" --headless --frames 30 --video /dev/stdout --video-format gif
[ "$(head -c 6 out.txt)" = GIF89a ] || fail "--video /dev/stdout --video-format gif wrote no GIF"
expect 2 "$bin/intro" --headless --frames 30 --video /dev/stdout
one_line_naming "add --video-format"
for args in "--wav s.mp3" "--screenshot s.jpg" "--text-dump t.png" "--video v.webm" \
  "--video v.mkv --video-format mp4"; do
  # shellcheck disable=SC2086
  expect 2 "$bin/intro" --headless --frames 30 $args
  one_line_naming "names a"
done
[ -z "$(ls -A | grep -v -e '\.txt$' -e '\.raw$' -e '\.wav$' -e '\.png$')" ] ||
  fail "files left behind: $(ls -A)"

# - is the standard input for --input, named so in its messages.
printf '30 key Esc\n' | "$bin/intro" --headless --input - --text-dump end.txt >out.txt 2>err.txt ||
  fail "--input - failed: $(cat err.txt)"
grep -q '^C:\\VUX>' end.txt || fail "the script from the standard input did not end the intro"
printf '30 press middle\n' | "$bin/intro" --headless --input - >out.txt 2>err.txt
[ $? = 2 ] || fail "a bad script from the standard input did not fail"
one_line_naming "^intro: standard input:1:"

# On a terminal: pictures and sound are not written to it, and a headless run with no end says
# so, once. A pseudo-terminal stands for one here.
if script -qec true /dev/null >/dev/null 2>&1; then
  script -qec "$bin/intro --headless --frames 5 --wav -" /dev/null >tty.txt 2>&1
  grep -q "the standard output is a terminal" tty.txt || fail "--wav - onto a terminal: $(cat tty.txt)"
  grep -q RIFF tty.txt && fail "--wav - wrote its WAV onto a terminal"
  script -qec "timeout -s INT 3 $bin/intro --headless" /dev/null >tty.txt 2>&1
  [ "$(grep -c 'no --frames and no output: running headless until' tty.txt)" = 1 ] ||
    fail "a headless run with no end on a terminal said: $(cat tty.txt)"
  script -qec "$bin/intro --headless --frames 5" /dev/null >tty.txt 2>&1
  grep -q "running headless until" tty.txt && fail "a run with --frames said it runs until stopped"
else
  echo "SKIP: no pseudo-terminal for the terminal's cases"
fi
# Not on a terminal it says nothing.
expect 0 "$bin/intro" --headless --frames 5
[ -s err.txt ] && fail "a headless run off a terminal said: $(cat err.txt)"

# The window's capture folder is checked before the window opens.
expect 1 "$bin/intro" --capture-dir "$work/no/such/folder"
one_line_naming "--capture-dir '$work/no/such/folder': neither it nor the folder it would be made in exists"
expect 2 "$bin/intro" --headless --capture-dir .
one_line_naming "--capture-dir goes with the window"

exit $((failures > 0))
