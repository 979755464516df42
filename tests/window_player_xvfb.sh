#!/bin/bash
# The window as a player, on a virtual X display: a run paused, stepped frame by frame and
# resumed, with its volume changed and muted, gives the same frames and the same sound as a
# headless run that was never paused; what the window's keys save holds no on-screen message,
# though one showed all along; the window names the program and its state, and its class is the
# installed program's. $1 is the build folder.
set -u
bin="$1/bin"
source "$(dirname "$0")/script_lib.bash"
needs_virtual_display xdotool xprop import convert ffmpeg ffprobe
export LC_ALL=C
make_work_folder

frames=900
# A video's pictures and sound, one checksum a line (the stream's own numbering left out).
sums() {
  ffmpeg -v error -i "$1" -map "0:${2:-v}" -pix_fmt rgb24 -f framemd5 - | grep -v '^#' |
    awk -F', *' '{ print $NF }'
}

# The run the window's must equal, headless and never paused.
(cd "$work" && "$bin/intro" --headless --time 0 --frames $frames --wav ref.wav --video ref.mkv \
  --screenshot ref.png 2>ref-err.txt) || fail "the headless run failed: $(cat "$work/ref-err.txt")"

cat >"$work/inner.sh" <<'EOF'
set -u
bin=$1 work=$2 frames=$3
source "$4/script_lib.bash"
cd "$work" || exit 1
mkdir caps
"$bin/intro" --time 0 --frames "$frames" --wav win.wav --video win.mkv --screenshot win.png \
  --capture-dir caps >out.txt 2>err.txt &
pid=$!
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^intro$' | head -1)
[ -n "$win" ] || { echo "FAIL: no window appeared; stderr: $(cat err.txt)"; kill "$pid"; exit 1; }
xprop -id "$win" WM_CLASS >class.txt

# red_pixels PNG: the pixels of the recording's light's red along the window's top.
red_pixels() {
  convert "$1" -crop 1280x120+0+0 +repage -depth 8 rgb:- | od -An -v -tu1 -w3 |
    awk '$1 > 180 && $2 < 80 && $3 < 80 { n++ } END { print n + 0 }'
}

# until_titled PATTERN: waits up to 20 s for the window's title to match.
until_titled() {
  for _ in $(seq 200); do
    xdotool getwindowname "$win" 2>/dev/null | grep -q -- "$1" && return 0
    sleep 0.1
  done
  echo "FAIL: the title never matched '$1': $(xdotool getwindowname "$win")"
  return 1
}

sleep 1
xdotool key --window "$win" Pause
until_titled '^intro - paused$'
xdotool getwindowname "$win" >title-paused.txt
# A recording starts while paused: its light shows from now on, over all that is saved.
xdotool key --window "$win" shift+F12
until_titled '^intro - paused, recording caps/intro-0001.mkv$'
xdotool getwindowname "$win" >title-recording.txt
# The keys take effect in the order they are sent.
xdotool key --window "$win" period period period F12 ctrl+Down ctrl+Down ctrl+F11
# The light shows while the recording runs, over the picture in the window.
for _ in $(seq 100); do
  import -window "$win" recording.png 2>/dev/null
  [ "$(red_pixels recording.png)" -gt 50 ] && break
  sleep 0.1
done
xdotool key --window "$win" Pause
until_titled '^intro - recording'
xdotool key --window "$win" alt+Pause
until_titled 'paused'
xdotool key --window "$win" period period ctrl+F11 ctrl+Up Pause
until_titled '^intro - recording'
xdotool key --window "$win" shift+F12
until_titled '^intro$'
# Paused with no recording: once its message has faded (after three seconds), the window holds
# the frame alone, which F12 then saves.
xdotool key --window "$win" Pause
until_titled '^intro - paused$'
sleep 3
for _ in $(seq 50); do
  import -window "$win" faded.png 2>/dev/null
  sleep 0.2
  import -window "$win" still.png 2>/dev/null
  cmp -s <(convert faded.png rgb:-) <(convert still.png rgb:-) && break
done
xdotool key --window "$win" F12 Pause
for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill "$pid" 2>/dev/null
wait "$pid"
echo $? >code.txt
EOF
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" bash "$work/inner.sh" "$bin" "$work" \
  "$frames" "$tests_dir"
cd "$work" || exit 1

[ "$(cat code.txt 2>/dev/null)" = 0 ] || fail "the window's run exited $(cat code.txt 2>/dev/null); stderr: $(cat err.txt)"
grep -v "running without sound" err.txt | grep -q . && fail "the window's run said: $(cat err.txt)"
grep -q '"vux-intro", "vux-intro"' class.txt || fail "the window's class: $(cat class.txt)"

# The same frames and the same sound, whatever the pauses and the volume did.
cmp -s win.wav ref.wav || fail "the sound of the paused run differs from the headless run's"
cmp -s win.png ref.png || fail "the last frame of the paused run differs from the headless run's"
sums ref.mkv >ref.sums
sums win.mkv >win.sums
[ "$(wc -l <ref.sums)" -gt $((frames - 20)) ] || fail "the headless video holds $(wc -l <ref.sums) frames"
cmp -s win.sums ref.sums || fail "the paused run's video differs from the headless run's"
cmp -s <(sums win.mkv a) <(sums ref.mkv a) || fail "the paused run's video sound differs"

# What the keys saved is the show's own, without the messages and the light on screen: the
# recording's frames are frames of the headless run, one after another, and each screenshot
# (twice its size, as the 640x480 video shows it) is one of its frames.
[ -f caps/intro-0001.mkv ] || fail "Shift+F12 saved no recording into the capture folder: $(ls caps)"
sums caps/intro-0001.mkv >rec.sums
[ "$(wc -l <rec.sums)" -gt 5 ] || fail "the recording holds $(wc -l <rec.sums) frames"
first=$(head -1 rec.sums)
start=$(grep -n -x -m1 -- "$first" ref.sums | cut -d: -f1)
if [ -z "$start" ]; then
  fail "the recording's first frame is none of the run's"
else
  tail -n +"$start" ref.sums | head -n "$(wc -l <rec.sums)" | cmp -s - rec.sums ||
    fail "the recording's frames are not the run's from frame $start on"
fi
for shot in caps/intro-0001.png caps/intro-0002.png; do
  [ -f "$shot" ] || { fail "no $shot; the capture folder holds: $(ls caps)"; continue; }
  sum=$(convert "$shot" -filter point -resize 200% -depth 8 rgb:- | md5sum | cut -d' ' -f1)
  grep -q -x -- "$sum" ref.sums || fail "$shot is none of the run's frames"
done

# The window showed the light, red, along the picture's top while recording; paused with nothing
# to say, it shows the frame alone, four times its size.
red=$(convert recording.png -crop 1280x120+0+0 +repage -depth 8 rgb:- | od -An -v -tu1 -w3 |
  awk '$1 > 180 && $2 < 80 && $3 < 80 { n++ } END { print n + 0 }')
[ "$red" -gt 50 ] || fail "no recording light on screen ($red red pixels)"
convert caps/intro-0002.png -filter point -resize 400% -depth 8 rgb:frame.rgb
convert faded.png -depth 8 rgb:window.rgb
cmp -s frame.rgb window.rgb || fail "the paused window does not hold the frame alone once the message has gone"

[ "$(cat title-paused.txt)" = "intro - paused" ] || fail "the paused title: $(cat title-paused.txt)"
[ "$(ls -A caps | tr '\n' ' ')" = "intro-0001.mkv intro-0001.png intro-0002.png " ] ||
  fail "the capture folder holds: $(ls -A caps)"
grep -q '^intro: saved caps/intro-0001.png$' out.txt || fail "the window's lines: $(cat out.txt)"

exit $((failures > 0))
