#!/usr/bin/env bash
# The install into a prefix of its own, as a user makes one: the programs by their installed
# names record a video with the module they find in the tree, also after the tree is moved; the
# man pages render; the desktop entries pass desktop-file-validate; the icons have their sizes;
# --version names the licence and the notices of the tree.
#   install.sh BUILD
set -u
source "$(dirname "$0")/../../tests/script_lib.bash"
export LC_ALL=C.UTF-8
build=$1
make_work_folder

for tool in desktop-file-validate man ffprobe; do
  command -v $tool >/dev/null || fail "$tool is missing (./build.sh test installs it)"
done
[ $failures -eq 0 ] || exit 1

cmake --install "$build" --prefix "$work/p" >"$work/install.txt" 2>&1 ||
  { fail "cmake --install failed: $(tail -3 "$work/install.txt")"; exit 1; }
# Moved after the install, the tree still works: the programs find what they need from their
# own place.
mv "$work/p" "$work/q"
p=$work/q

for f in bin/vux-intro bin/vux-pattern share/man/man6/vux-intro.6.gz share/man/man6/vux-pattern.6.gz \
         share/applications/vux-intro.desktop share/applications/vux-pattern.desktop \
         share/bash-completion/completions/vux-intro share/bash-completion/completions/vux-pattern \
         share/doc/vux/LICENSE share/doc/vux/THIRD-PARTY-NOTICES.txt share/doc/vux/copyright \
         share/doc/vux/changelog.gz; do
  [ -s "$p/$f" ] || fail "the install has no $f"
done
modules=$(find "$p" -name vux-video.so)
[ "$(echo "$modules" | grep -c .)" -eq 1 ] || fail "the install has not one video module: $modules"
case $modules in "$p"/lib*/vux/vux-video.so) ;; *) fail "the module is at $modules" ;; esac

# A video recorded by the installed program.
expect 0 "$p/bin/vux-intro" --headless --frames 60 --video "$work/x.mp4"
codecs=$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$work/x.mp4" | sort | tr '\n' ' ')
[ "$codecs" = "aac h264 " ] || fail "the installed program's video holds '$codecs'"

# --version names the tree's own licence and notices.
expect 0 "$p/bin/vux-pattern" --version
grep -q "^vux-pattern " "$work/out.txt" || fail "--version does not begin with the name: $(cat "$work/out.txt")"
for f in LICENSE THIRD-PARTY-NOTICES.txt; do
  grep -qF "$p/share/doc/vux/$f" "$work/out.txt" || fail "--version does not name $p/share/doc/vux/$f: $(cat "$work/out.txt")"
done

# The man page shows every option of --help.
for program in vux-intro vux-pattern; do
  MANWIDTH=100 MANPAGER=cat man -l "$p/share/man/man6/$program.6.gz" >"$work/man.txt" 2>"$work/man-err.txt" ||
    fail "man -l $program.6.gz failed: $(cat "$work/man-err.txt")"
  grep -q "^NAME" "$work/man.txt" && grep -q "$program - " "$work/man.txt" ||
    fail "the man page of $program has no name line"
  "$p/bin/$program" --help | grep -oE '^ +--[a-z-]+' | while read -r option; do
    grep -qF -- "$option" "$work/man.txt" || echo "$option"
  done >"$work/missing.txt"
  [ ! -s "$work/missing.txt" ] || fail "the man page of $program lacks $(tr '\n' ' ' <"$work/missing.txt")"
  grep -qE "MIT +licence" "$work/man.txt" || fail "the man page of $program names no licence"
done

for f in "$p"/share/applications/*.desktop; do
  out=$(desktop-file-validate "$f" 2>&1) || fail "desktop-file-validate $(basename "$f"): $out"
  [ -z "$out" ] || fail "desktop-file-validate $(basename "$f") says: $out"
done

count=0
for f in "$p"/share/icons/hicolor/*/apps/vux.png; do
  size=${f%/apps/vux.png}
  size=${size##*/}
  [ "$(png_size "$f")" = "$size" ] || fail "the icon in $size is $(png_size "$f")"
  count=$((count + 1))
done
[ $count -ge 6 ] || fail "the install has $count icons"

[ $failures -eq 0 ] && echo "install: the tree at $p works"
exit $((failures > 0))
