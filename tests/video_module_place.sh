#!/bin/bash
# Where a program finds its video module: beside itself, or in the library folder of the tree it
# is installed in, and nowhere else: not in the build folder it was made in, and not in a folder
# another user could have put a library into. $1 is the build folder.
set -u
build="$1"
source "$(dirname "$0")/script_lib.bash"
in_work_folder

# No path of the build folder is compiled into the program to look for code in.
grep -q -F "$build/bin" "$build/bin/intro" && fail "intro holds the build's bin folder"

# A program copied elsewhere on its own has no module, even with the build folder still there.
mkdir alone
cp "$build/bin/intro" alone/
expect 1 alone/intro --headless --frames 2 --video alone/a.mp4
one_line_naming "no video encoder"
[ -e alone/a.mp4 ] && fail "a run without its module left a video"

# Installed: the module in the tree's library folder, found from the program's own.
mkdir -p tree/bin tree/lib/vux
cp "$build/bin/intro" tree/bin/
cp "$build/bin/vux-video.so" tree/lib/vux/
expect 0 tree/bin/intro --headless --frames 2 --video tree.mp4
[ -s tree.mp4 ] || fail "the installed program wrote no video"
# Reached through a link to the program, the tree is still the program's own.
ln -s "$work/tree/bin/intro" linked
expect 0 ./linked --headless --frames 2 --video linked.mp4

# A folder everyone may write, or a module they may change, could hold anyone's code: refused
# before any output is made.
chmod 0777 tree/lib/vux
expect 1 tree/bin/intro --headless --frames 2 --video open.mp4 --wav open.wav
one_line_naming "writable by everyone"
chmod 0755 tree/lib/vux
chmod 0666 tree/lib/vux/vux-video.so
expect 1 tree/bin/intro --headless --frames 2 --video open.mp4
one_line_naming "another user"
chmod 0644 tree/lib/vux/vux-video.so
[ -e open.mp4 ] && fail "a refused module left a video"

# A damaged module is one line and exit 1 before any output is made, never a crash in the loader.
# HOW MESSAGE: how the module is damaged, and what the line says.
module=tree/lib/vux/vux-video.so
cp "$module" good.so
size=$(stat -c %s good.so)
while read -r how message; do
  cp good.so "$module"
  case "$how" in
    cut-in-half) truncate -s $((size / 2)) "$module" ;;
    cut-to-header) truncate -s 40 "$module" ;;
    empty) : >"$module" ;;
    not-elf) head -c "$size" /dev/zero | tr '\0' 'x' >"$module" ;;
    headers-elsewhere) printf '\377\377\377\377' | dd of="$module" bs=1 seek=32 conv=notrunc 2>/dev/null ;;
    other-version) perl -pi -e 's/vux-video \K[0-9.]+/$&=~tr#1-9#0#r/ge' "$module" ;;
  esac
  expect 1 tree/bin/intro --headless --frames 2 --wav damaged.wav --video damaged.mp4
  one_line_naming "$message"
  [ -z "$(ls -A | grep damaged)" ] || fail "$how: a damaged module left: $(ls -A | grep damaged)"
done <<'CASES'
cut-in-half cut short or damaged
cut-to-header cut short
empty cut short
not-elf it is no library
headers-elsewhere cut short or damaged
other-version of another version (vux-video 0.
CASES
cp good.so "$module"

exit $((failures > 0))
