#!/bin/bash
# The inside view in the real window, on a virtual X display: F11 shows it beside the picture
# (the window grows by it and takes its size back when it goes), and a run with it shown gives the
# same frames and the same sound as a headless run. $1 is the build folder.
set -u
bin="$1/bin"
source "$(dirname "$0")/script_lib.bash"
needs_virtual_display xdotool import convert
make_work_folder

cat >"$work/inner.sh" <<'EOF'
set -u
bin=$1
work=$2
source "$3/script_lib.bash"
source "$3/window_lib.bash"
cd "$work" || exit 1

size_is() {
  eval "$(xdotool getwindowgeometry --shell "$win")"
  [ "${WIDTH}x${HEIGHT}" = "$1" ]
}
# The view's heading, in the view's light colours at the top of its column from x = 800.
heading_drawn() { shoot shown.png 1904x600 && lit shown.png 1104x20+800+0; }
shows_something() { shoot shot.png 640x480 && lit shot.png 640x480+0+0; }

# Ten seconds of the intro at twice its size, the view shown for most of them.
start_window intro --scale 2 --time 99 --frames 600 --screenshot win.png --wav win.wav || exit 1
until_true 60 shows_something || fail "the window stayed black"
# 640x480 grows to the view's 600 lines: the picture 800x600 beside the view's 1104x600.
xdotool key --window "$win" F11
until_true 20 size_is 1904x600 || fail "with the view the window is ${WIDTH}x${HEIGHT}"
until_true 20 heading_drawn || fail "the view's heading is not drawn"
xdotool key --window "$win" F11
until_true 20 size_is 640x480 || fail "without the view the window is ${WIDTH}x${HEIGHT}"
xdotool key --window "$win" F11
until_true 20 size_is 1904x600 || fail "shown again the window is ${WIDTH}x${HEIGHT}"
wait_exit
[ "$code" = 0 ] || fail "the windowed run exited $code: $(cat err.txt)"
quiet_stderr "the window with the view"

same_as_headless 600 "the window with the view"

exit $((failures > 0))
EOF

xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp -noreset" bash "$work/inner.sh" "$bin" "$work" \
  "$tests_dir"
