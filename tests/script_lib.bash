# What the shell tests share (sourced, so not a test of its own): failures counted as they come,
# a work folder that goes when the script ends, and a PNG's size.

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# in_work_folder: a fresh folder, removed when the script ends, made the current one as $work.
in_work_folder() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cd "$work" || exit 1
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
