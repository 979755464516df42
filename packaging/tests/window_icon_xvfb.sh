#!/usr/bin/env bash
# The window shows the programs' icon: its _NET_WM_ICON holds the 64x64 icon the install puts in
# the desktop's icon theme, pixel for pixel.
#   window_icon_xvfb.sh PROGRAM ICON_64.png
set -u
source "$(dirname "$0")/../../tests/script_lib.bash"
needs_virtual_display xdotool xprop convert python3
export LC_ALL=C
program=$1 icon=$2
make_work_folder

convert "$icon" -depth 8 rgba:"$work/icon.rgba" || { fail "cannot read $icon"; exit 1; }
cat >"$work/inner.sh" <<'INNER'
set -u
program=$1 work=$2
name=$(basename "$program")
"$program" --no-sound >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
win=$(timeout 20 xdotool search --sync --onlyvisible --name "^$name\$" | head -1)
if [ -n "$win" ]; then
  xprop -id "$win" -notype -f _NET_WM_ICON 32c _NET_WM_ICON >"$work/icon.txt"
  xdotool key --window "$win" Escape
fi
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill "$pid" 2>/dev/null
wait "$pid"
INNER
xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/inner.sh" "$program" "$work"
[ -s "$work/icon.txt" ] || { fail "no window or no _NET_WM_ICON; stderr: $(cat "$work/err.txt")"; exit 1; }

python3 - "$work/icon.txt" "$work/icon.rgba" <<'PY' || fail "the window's icon is not the programs' icon"
import sys
values = [int(v) for v in open(sys.argv[1]).read().split("=", 1)[1].replace(",", " ").split()]
rgba = open(sys.argv[2], "rb").read()
width, height, pixels = values[0], values[1], values[2:2 + values[0] * values[1]]
if (width, height) != (64, 64):
    sys.exit(f"the window's icon is {width}x{height}")
for i, argb in enumerate(pixels):
    r, g, b, a = rgba[4 * i:4 * i + 4]
    if argb != (a << 24 | r << 16 | g << 8 | b):
        sys.exit(f"pixel {i % 64},{i // 64} is {argb:08x}, not {a:02x}{r:02x}{g:02x}{b:02x}")
PY
[ $failures -eq 0 ] && echo "window icon: the programs' icon"
exit $((failures > 0))
