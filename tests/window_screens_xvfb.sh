#!/bin/bash
# The window on the displays a user may have: a laptop's 1366x768 screen, smaller than the
# window's usual four times; a 16-bit screen, where the X server's scaling is not offered; and a
# desktop whose SDL renderer is chosen (SDL_RENDER_DRIVER), here OpenGL on Mesa's software
# rasteriser. On each the intro's window fits the screen at 4:3, shows its picture, and closing
# it ends the run with exit code 0 and nothing on stderr but the word that there is no sound.
# $1 is the build folder.
set -u
bin="$1/bin"
source "$(dirname "$0")/script_lib.bash"
needs_virtual_display xdotool import convert python3
make_work_folder

cat >"$work/inner.sh" <<'EOF'
set -u
bin=$1
dir=$2
size=$3 # WxH
screen=$4 # as the messages name it
source "$5/script_lib.bash"
source "$5/window_lib.bash"
mkdir -p "$dir" && cd "$dir" || exit 1
start_window intro || exit 1
eval "$(xdotool getwindowgeometry --shell "$win")"
[ $((WIDTH * 3)) -eq $((HEIGHT * 4)) ] || fail "$screen: the window is ${WIDTH}x${HEIGHT}, not 4:3"
[ "$WIDTH" -le "${size%x*}" ] && [ "$HEIGHT" -le "${size#*x}" ] ||
  fail "$screen: the window is ${WIDTH}x${HEIGHT}, larger than the screen"
shows_something() { shoot shot.png "${WIDTH}x${HEIGHT}" && lit shot.png "${WIDTH}x${HEIGHT}+0+0"; }
until_true 60 shows_something || fail "$screen: the window stayed black"
python3 "$5/x11_window.py" close "$win"
wait_exit
[ "$code" = 0 ] || fail "$screen: closing the window gave exit code $code"
quiet_stderr "$screen: the intro"
exit $((failures > 0))
EOF

# WIDTHxHEIGHTxDEPTH, and the renderer chosen if any.
for case in 1366x768x24 1024x768x16 1280x1024x24:opengl; do
  screen=${case%:*}
  renderer=${case#"$screen"}
  renderer=${renderer#:}
  size=${screen%x*}
  name="${size} ${screen##*x}-bit screen${renderer:+ with $renderer}"
  env ${renderer:+SDL_RENDER_DRIVER=$renderer} xvfb-run -a -s "-screen 0 $screen -nolisten tcp" \
    bash "$work/inner.sh" "$bin" "$work/$screen" "$size" "the $name" "$tests_dir" ||
    fail "on the $name"
done
[ "$failures" -eq 0 ] && echo "window screens: all passed"
exit $((failures > 0))
