# What the shell tests share (sourced, so not a test of its own): failures counted as they come,
# a work folder that goes when the script ends, a run's exit code and message, and a PNG's size.
# The programs under test run in the caller's locale, whatever it is; the tools whose output a
# test reads (awk, sort, convert and the like) run with LC_ALL=C, so that a decimal comma or
# another collation cannot change what they print.

# The tests' own folder, as an absolute path.
tests_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# make_work_folder: a fresh folder as $work, removed when the script ends, together with what the
# script left running in the background.
make_work_folder() {
  work=$(mktemp -d)
  trap 'kill -KILL $(jobs -p) 2>/dev/null; wait; rm -rf "$work"' EXIT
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

# skip WHY: the test cannot run on this machine; CTest shows it as skipped (SKIP_RETURN_CODE).
skip() {
  echo "SKIP: $*"
  exit 77
}

# until_true SECONDS CMD...: runs CMD every quarter second until it succeeds, for at most SECONDS.
# A test waits for what it needs this way, with a limit far above what any machine takes, rather
# than for a time that a slow or loaded machine could overrun.
until_true() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.25
  done
}

# gone PID: the process has ended.
gone() { ! kill -0 "$1" 2>/dev/null; }

# writing PID DIR: the run PID has begun writing an output in DIR (a WAV, say): one of its
# descriptors leads to a file there that holds data, under construction without a name or under
# a hidden one. The runner opens its outputs once it has taken over the signals and the display,
# so that a signal or a lost display from then on ends the run cleanly. (The empty file it may
# make earlier to try the folder does not count.)
writing() {
  local fd dir
  dir=$(cd "$2" && pwd -P) || return 1
  for fd in /proc/"$1"/fd/*; do
    [ "${fd##*/}" -gt 2 ] 2>/dev/null || continue
    case "$(readlink "$fd")" in "$dir"/*) [ -s "$fd" ] && return 0 ;; esac
  done
  return 1
}

# png_size FILE: a PNG's width and height from its header, as WxH.
png_size() {
  od -An -tu1 -j16 -N8 "$1" | LC_ALL=C awk '{ print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8 }'
}

# needs_virtual_display TOOL...: a test on a virtual X display. Skipped without xvfb-run, failed
# without one of the tools it names. The display's libraries (D-Bus, Mesa) keep memory until the
# process ends, which LeakSanitizer would report as the program's: a sanitizer build does not
# look for leaks under it (the headless tests still do).
needs_virtual_display() {
  command -v xvfb-run >/dev/null || skip "xvfb-run is not installed (Debian package xvfb)"
  for tool in "$@"; do
    command -v "$tool" >/dev/null || {
      echo "FAIL: $tool is missing (./build.sh test installs it)"
      exit 1
    }
  done
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
}
