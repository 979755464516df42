# What the shell tests share (sourced, so not a test of its own): failures counted as they come,
# a work folder that goes when the script ends, a run's exit code and message, and a PNG's size.

# The tests' own folder, as an absolute path.
tests_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# make_work_folder: a fresh folder as $work, removed when the script ends.
make_work_folder() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
}

# in_work_folder: the same, made the current folder.
in_work_folder() {
  make_work_folder
  cd "$work" || exit 1
}

# expect CODE CMD...: runs CMD, keeps its stdout and stderr in $work/out.txt and $work/err.txt.
expect() {
  local want=$1
  shift
  "$@" >"$work/out.txt" 2>"$work/err.txt"
  local got=$?
  [ "$got" -eq "$want" ] || fail "$* exited $got, wanted $want; stderr: $(cat "$work/err.txt")"
}

# one_line_naming TEXT: $work/err.txt (the last run's stderr) is one line that says TEXT.
one_line_naming() {
  [ "$(wc -l <"$work/err.txt")" -eq 1 ] || fail "wanted one line on stderr, got: $(cat "$work/err.txt")"
  grep -q -- "$1" "$work/err.txt" || fail "stderr does not say '$1': $(cat "$work/err.txt")"
}

# png_size FILE: a PNG's width and height from its header, as WxH.
png_size() {
  od -An -tu1 -j16 -N8 "$1" | awk '{ print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8 }'
}

# needs_virtual_display TOOL...: a test on a virtual X display. Skipped without xvfb-run, failed
# without one of the tools it names. The display's libraries (D-Bus, Mesa) keep memory until the
# process ends, which LeakSanitizer would report as the program's: a sanitizer build does not
# look for leaks under it (the headless tests still do).
needs_virtual_display() {
  if ! command -v xvfb-run >/dev/null; then
    echo "SKIP: xvfb-run is not installed (Debian package xvfb)"
    exit 0
  fi
  for tool in "$@"; do
    command -v "$tool" >/dev/null || {
      echo "FAIL: $tool is missing (./build.sh test installs it)"
      exit 1
    }
  done
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
}
