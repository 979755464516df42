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
