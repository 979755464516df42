#!/usr/bin/env bash
# The Debian package: CPack makes it from the build; it holds exactly what the install puts in
# place, every file listed in its md5sums; its dependencies are computed (none typed in the
# build); unpacked into a scratch root, its program writes the same screenshot bytes as the
# build tree's and finds its video module; lintian reports no error.
#   package.sh BUILD
set -u
source "$(dirname "$0")/../../tests/script_lib.bash"
export LC_ALL=C.UTF-8
build=$1
make_work_folder

for tool in cpack dpkg-deb dpkg-shlibdeps lintian; do
  command -v $tool >/dev/null || fail "$tool is missing (./build.sh test installs it)"
done
[ $failures -eq 0 ] || exit 1

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.txt" 2>&1 ||
  { fail "cpack failed: $(tail -5 "$work/cpack.txt")"; exit 1; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -s "${debs[0]}" ] || { fail "cpack made no single package: ${debs[*]}"; exit 1; }
deb=${debs[0]}

# The control fields: a name, a version, and dependencies on the packages of the libraries.
dpkg-deb -f "$deb" Package Version Architecture Depends >"$work/fields.txt"
grep -qx "Package: vux" "$work/fields.txt" || fail "the package is not named vux: $(cat "$work/fields.txt")"
depends=$(sed -n 's/^Depends: //p' "$work/fields.txt")
for lib in libc6 libsdl2 libadplug libpng16 libavcodec libavformat; do
  grep -q "\b$lib" <<<"$depends" || fail "the package does not depend on $lib: $depends"
done

# Unpacked, it holds what the install puts under /usr, and its md5sums list every file.
dpkg-deb -x "$deb" "$work/root"
DESTDIR="$work/staged" cmake --install "$build" --prefix /usr >"$work/install.txt" 2>&1 ||
  fail "cmake --install failed: $(tail -3 "$work/install.txt")"
(cd "$work/root" && find . ! -type d | sort) >"$work/packaged.txt"
(cd "$work/staged" && find . ! -type d | sort) >"$work/installed.txt"
[ -s "$work/packaged.txt" ] || fail "the package holds no files"
diff "$work/installed.txt" "$work/packaged.txt" >"$work/diff.txt" ||
  fail "the package and the install differ: $(cat "$work/diff.txt")"
dpkg-deb -e "$deb" "$work/control"
(cd "$work/root" && find . -type f | sed 's|^\./||' | sort) >"$work/files.txt"
awk '{ print $2 }' "$work/control/md5sums" | sort >"$work/summed.txt"
diff "$work/files.txt" "$work/summed.txt" >"$work/diff.txt" ||
  fail "md5sums does not list exactly the files: $(cat "$work/diff.txt")"
(cd "$work/root" && md5sum --quiet -c "$work/control/md5sums") >"$work/md5.txt" 2>&1 ||
  fail "md5sums do not match: $(cat "$work/md5.txt")"

# Its program, from the scratch root, as the build tree's.
expect 0 "$work/root/usr/bin/vux-intro" --headless --frames 120 --screenshot "$work/packaged.png"
expect 0 "$build/bin/intro" --headless --frames 120 --screenshot "$work/built.png"
[ -s "$work/built.png" ] || fail "the build tree's program wrote no screenshot"
cmp -s "$work/packaged.png" "$work/built.png" ||
  fail "the packaged program's screenshot differs from the build tree's"
expect 0 "$work/root/usr/bin/vux-intro" --headless --frames 30 --video "$work/x.mkv"
[ -s "$work/x.mkv" ] || fail "the packaged program recorded no video"

# lintian: no error; its warnings are shown. Its temporary files go with the work folder (it
# leaves one behind).
TMPDIR=$work lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1 ||
  fail "lintian reports errors: $(grep '^E:' "$work/lintian.txt")"
cat "$work/lintian.txt"

[ $failures -eq 0 ] && echo "package: $(basename "$deb") holds the install and runs from a scratch root"
exit $((failures > 0))
