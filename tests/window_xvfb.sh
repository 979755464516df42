#!/bin/bash
# The real window on a virtual X display: it opens at 4:3, shows the intro letterboxed at 4:3 in
# any window shape, a key ends the intro with exit code 0, and so does closing the window.
# $1 is the build folder.
set -u
bin="$1/bin"
source "$(dirname "$0")/script_lib.bash"
needs_virtual_display xdotool import convert python3
make_work_folder

cat >"$work/inner.sh" <<'EOF'
set -u
bin=$1
work=$2
source "$3/script_lib.bash"
source "$3/window_lib.bash"
cd "$work" || exit 1

# 1. The window opens at a whole multiple of 320x240, shows the intro, and a key ends it.
# A link planted under the first screenshot's name leads nowhere: the screenshot takes the next.
ln -s "$work/elsewhere.png" intro-0001.png
start_window intro --text-dump end.txt || exit 1
eval "$(xdotool getwindowgeometry --shell "$win")"
[ $((WIDTH * 3)) -eq $((HEIGHT * 4)) ] || fail "the window is ${WIDTH}x${HEIGHT}, not 4:3"
[ $((WIDTH % 320)) -eq 0 ] || fail "the window is ${WIDTH} wide, not a multiple of 320"
shows_something() { shoot shot.png "${WIDTH}x${HEIGHT}" && lit shot.png "${WIDTH}x${HEIGHT}+0+0"; }
until_true 60 shows_something || fail "the window stayed black"

# Letterboxed at 4:3 in a wide window: 1200x600 holds an 800x600 picture between two bars, from
# the first frame drawn after the resize on.
xdotool windowsize "$win" 1200 600
bars_beside() { shoot wide.png 1200x600 && black wide.png 200x600+0+0 && black wide.png 200x600+1000+0; }
until_true 60 bars_beside || fail "no bars beside the picture in a wide window"
left=1200
right=0
for _ in $(seq 16); do
  shoot wide.png 1200x600 || fail "the wide window could not be read back"
  black wide.png 200x600+0+0 || fail "the left bar is not black"
  black wide.png 200x600+1000+0 || fail "the right bar is not black"
  # Where the picture's content reaches, over a few seconds of the sway.
  box=$(LC_ALL=C convert wide.png -fuzz 3% -trim -format "%w %X" info: 2>/dev/null)
  read -r w x <<<"$box"
  x=${x#+}
  [ "${w:-0}" -gt 1 ] && [ "$x" -lt "$left" ] && left=$x
  [ "${w:-0}" -gt 1 ] && [ $((x + w)) -gt "$right" ] && right=$((x + w))
  sleep 0.25
done
[ "$left" -ge 200 ] && [ "$right" -le 1000 ] || fail "content outside the picture: $left..$right"
[ "$right" -gt 600 ] && [ "$left" -lt 600 ] || fail "no picture in the middle: $left..$right"
# And in a tall one: 800x900 holds an 800x600 picture between bars above and below.
xdotool windowsize "$win" 800 900
bars_above_below() {
  shoot tall.png 800x900 && black tall.png 800x150+0+0 && black tall.png 800x150+0+750 &&
    lit tall.png 800x600+0+150
}
until_true 60 bars_above_below || fail "no bars above and below the picture in a tall window"

# The window's own keys never reach the program (any key would end the intro): F12 saves an
# indexed PNG of the picture into the current folder, Alt+Enter toggles full screen.
# A capture's name is taken (an empty file) as the key is pressed, and the capture written over
# it when complete.
xdotool key --window "$win" F12
until_true 30 test -s intro-0002.png || fail "F12 saved no screenshot"
[ -e elsewhere.png ] && fail "the F12 screenshot followed a link planted under its name"
[ "$(LC_ALL=C identify -format '%w %h %[type]' intro-0002.png 2>/dev/null)" = "320 240 Palette" ] ||
  fail "the F12 screenshot is $(LC_ALL=C identify intro-0002.png 2>&1)"
xdotool key --window "$win" alt+Return
sleep 1 # full screen for a moment, however long: any time shows the same
xdotool key --window "$win" alt+Return

# Shift+F12 starts a recording into the current folder and stops it. A screenshot between the
# two keys shows that a frame went by, which the recording holds (it takes the frames from the
# one after its key).
xdotool key --window "$win" shift+F12
xdotool key --window "$win" F12
until_true 30 test -s intro-0003.png || fail "F12 saved no screenshot while recording"
xdotool key --window "$win" shift+F12
if until_true 30 test -s intro-0001.mp4; then
  recorded=$(ffprobe -v error -count_frames -show_entries stream=codec_name,nb_read_frames \
    -of csv=p=0 intro-0001.mp4 | tr '\n' ' ')
  case "$recorded" in
    h264,[1-9]*\ aac,[1-9]*) ;;
    *) fail "the recording holds: $recorded" ;;
  esac
else
  fail "Shift+F12 recorded nothing"
fi
# After all these keys the show still runs: a key that reached the intro would have ended it.
xdotool key --window "$win" F12
until_true 30 test -s intro-0004.png || fail "F12 saved no screenshot after the recording"
[ "$(LC_ALL=C identify -format '%w %h' intro-0004.png 2>/dev/null)" = "320 240" ] ||
  fail "a window key reached the intro: it left its show"

xdotool key --window "$win" space
wait_exit
[ "$code" = 0 ] || fail "a key ended the intro with exit code $code"
grep -q '^C:\\VUX>$' end.txt 2>/dev/null || fail "the run did not end at the DOS prompt: $(cat end.txt)"
quiet_stderr "the intro"

# 2. Closing the window powers the machine off: exit code 0.
start_window intro || exit 1
python3 "$tests_dir/x11_window.py" close "$win"
wait_exit
[ "$code" = 0 ] || fail "closing the window gave exit code $code"
quiet_stderr "the intro"

# 3. The keyboard and the mouse reach the pattern program: "y" at its question, then a click on
# the picture takes it into mode 13h, where the last frame is 320x200. The click is a quick tap,
# down and up at once, which the program must see all the same. A click before the program
# waits for it goes unseen, so it clicks until F12's screenshots show mode 13h.
shots() { ls pattern-*.png 2>/dev/null | wc -l; }
more_shots_than() { [ "$(shots)" -gt "$1" ]; }
in_mode_13h() {
  local before
  before=$(shots)
  xdotool key --window "$win" F12
  until_true 10 more_shots_than "$before" &&
    [ "$(png_size "$(ls pattern-*.png | tail -1)")" = 320x200 ]
}
clicked_into_show() {
  xdotool mousemove --window "$win" 400 300 mousedown 1 mouseup 1
  in_mode_13h
}
if start_window pattern --screenshot pattern.png; then
  xdotool key --window "$win" y
  until_true 60 clicked_into_show || fail "pattern did not start its show on y and a click"
  python3 "$tests_dir/x11_window.py" close "$win"
  wait_exit
  [ "$code" = 0 ] || fail "closing the pattern window gave exit code $code"
  size=$(LC_ALL=C identify -format '%wx%h' pattern.png 2>/dev/null)
  [ "$size" = 320x200 ] || fail "pattern's last frame is '$size', not mode 13h: no key or click?"
fi

# 4. A window shows the same frames and gives the same sound as a headless run.
"$bin/intro" --time 99 --frames 240 --screenshot win.png --wav win.wav 2>err.txt ||
  fail "the windowed run failed: $(cat err.txt)"
same_as_headless 240 "the window"

exit $((failures > 0))
EOF

xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" bash "$work/inner.sh" "$bin" "$work" \
  "$tests_dir"
