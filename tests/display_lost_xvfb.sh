#!/bin/bash
# A window whose display goes away while it runs: the X server killed, the program's connection
# killed, its window destroyed by another program. Each time the run ends through the runner,
# with one line of its own, exit code 1, and its screenshot and sound written whole.
# $1 is the build folder.
set -u
bin="$1/bin"
source "$(dirname "$0")/script_lib.bash"
needs_virtual_display xdotool python3
make_work_folder

cat >"$work/inner.sh" <<'EOF2'
set -u
bin=$1
how=$2
dir=$3
source "$4/script_lib.bash"
mkdir -p "$dir" && cd "$dir" || exit 1
"$bin/intro" --no-sound --screenshot end.png --wav s.wav >out.txt 2>err.txt &
pid=$!
win=$(timeout 60 xdotool search --sync --onlyvisible --name '^intro$' | head -1)
if [ -z "$win" ]; then
  echo "FAIL ($how): no window appeared; stderr: $(cat err.txt)"
  kill "$pid"
  exit 1
fi
until_true 60 writing "$pid" . || echo "FAIL ($how): the run did not start"
case $how in
  server) kill -TERM "$(tr -d ' ' <"/tmp/.X${DISPLAY#:}-lock")" ;;
  connection) xdotool windowkill "$win" ;;
  window) python3 "$tests_dir/x11_window.py" destroy "$win" ;;
esac
until_true 60 gone "$pid"
if kill -0 "$pid" 2>/dev/null; then
  echo "FAIL ($how): the run went on without its display"
  kill -KILL "$pid"
fi
wait "$pid"
echo $? >code
EOF2

for how in server connection window; do
  d="$work/$how"
  xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash "$work/inner.sh" "$bin" "$how" "$d" \
    "$tests_dir"
  [ "$(cat "$d/code" 2>/dev/null)" = 1 ] || fail "$how: exit code $(cat "$d/code" 2>/dev/null), wanted 1"
  [ "$(wc -l <"$d/err.txt")" -eq 1 ] || fail "$how: wanted one line on stderr, got: $(cat "$d/err.txt")"
  grep -q "^intro: lost the" "$d/err.txt" || fail "$how: stderr says: $(cat "$d/err.txt")"
  [ "$(od -An -c -j1 -N3 "$d/end.png" 2>/dev/null | tr -d ' ')" = PNG ] || fail "$how: no screenshot"
  size=$(stat -c %s "$d/s.wav" 2>/dev/null || echo 0)
  data=$(od -An -tu4 -j76 -N4 "$d/s.wav" 2>/dev/null | tr -d ' ')
  [ $((${data:-0} + 80)) -eq "$size" ] || fail "$how: the WAV says ${data:-nothing} bytes of sound in $size"
  [ "$(ls -A "$d" | LC_ALL=C sort | tr '\n' ' ')" = "code end.png err.txt out.txt s.wav " ] ||
    fail "$how: files left: $(ls -A "$d")"
  echo "$how: $(cat "$d/err.txt")"
done
exit $((failures > 0))
