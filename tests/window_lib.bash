# What the window tests share on a virtual X display (sourced after script_lib.bash): a program
# in a window, its end, the window read back, and what its stderr may say. Each waits for what
# it needs, never for a time.

# start_window PROGRAM OPTION...: runs PROGRAM from $bin in a window; sets pid and win.
start_window() {
  local program=$1
  shift
  "$bin/$program" "$@" >out.txt 2>err.txt &
  pid=$!
  win=$(timeout 60 xdotool search --sync --onlyvisible --name "^$program\$" | head -1)
  [ -n "$win" ] && return
  fail "no $program window appeared; stderr: $(cat err.txt)"
  kill "$pid"
  return 1
}

# wait_exit: waits up to 60 s for the program to end; sets code.
wait_exit() {
  code=timeout
  if until_true 60 gone "$pid"; then
    wait "$pid"
    code=$?
    return
  fi
  kill "$pid"
  wait "$pid"
}

# shoot FILE WxH: the window as a PNG, true when it came back at that size.
shoot() {
  LC_ALL=C import -window "$win" "$1" 2>/dev/null &&
    [ "$(LC_ALL=C identify -format '%wx%h' "$1" 2>/dev/null)" = "$2" ]
}

# brightest FILE WxH+X+Y: a picture's brightest value in a region (0 to 1); nothing when it
# cannot be read.
brightest() {
  LC_ALL=C convert "$1" -crop "$2" +repage -colorspace Gray -format "%[fx:maxima]" info: 2>/dev/null
}
# black FILE REGION, lit FILE REGION: the region is black, or shows something. A picture that
# cannot be read is neither.
black() { level "$(brightest "$1" "$2")" '<'; }
lit() { level "$(brightest "$1" "$2")" '>='; }
level() {
  [[ $1 =~ ^[0-9.]+(e-?[0-9]+)?$ ]] && LC_ALL=C awk -v v="$1" "BEGIN { exit !(v $2 0.02) }"
}

# quiet_stderr WHO: the stderr of a run says at most that there is no sound device.
quiet_stderr() {
  if grep -v "running without sound" err.txt | grep -q .; then
    fail "$1 wrote on stderr: $(cat err.txt)"
  fi
  [ "$(wc -l <err.txt)" -le 1 ] || fail "$1 wrote more than one line on stderr: $(cat err.txt)"
}

# same_as_headless FRAMES WHO: win.png and win.wav, the last frame and the sound of a windowed run
# of the intro with --time 99 --frames FRAMES, are those of the same run headless.
same_as_headless() {
  "$bin/intro" --headless --time 99 --frames "$1" --screenshot hl.png --wav hl.wav ||
    fail "the headless run failed"
  cmp -s win.png hl.png || fail "frame $1 differs between $2 and a headless run"
  cmp -s win.wav hl.wav || fail "the sound differs between $2 and a headless run"
}
