#!/usr/bin/env bash
# The DOS release archive as a PC owner gets it: INTRO.EXE, PATTERN.EXE, FILE_ID.DIZ and
# README.TXT, with 8.3 names, made under MS-DOS and deflated or stored (what PKUNZIP reads); the
# texts in code page 437 with CR LF, the same text as their sources, lines that fit the screen
# (FILE_ID.DIZ: at most 10 lines of 45 characters); the executables the build's. Then both run
# in DOSBox from the unpacked folder: the intro up to its first pass, which sees a key waiting and
# ends it, and pattern to its refusal.
#   dos_archive.sh ARCHIVE BIN_DOS SOURCE
set -u
source "$(dirname "$0")/../../tests/script_lib.bash"
export LC_ALL=C
archive=$1 bin=$2 source=$3
make_work_folder

names=$(unzip -Z1 "$archive" | sort | tr '\n' ' ')
[ "$names" = "FILE_ID.DIZ INTRO.EXE PATTERN.EXE README.TXT " ] || fail "the archive holds: $names"
for name in $names; do
  [[ $name =~ ^[A-Z0-9_-]{1,8}(\.[A-Z0-9_-]{1,3})?$ ]] || fail "$name is no 8.3 name"
done
unzip -Zv "$archive" >"$work/zipinfo.txt"
os=$(grep -c "file system or operating system of origin: *MS-DOS" "$work/zipinfo.txt")
[ "$os" -eq 4 ] || fail "$os of 4 entries are made under MS-DOS"
methods=$(sed -n 's/^ *compression method: *//p' "$work/zipinfo.txt" | sort -u | tr '\n' ' ')
[[ $methods =~ ^((deflated|none \(stored\)) )+$ ]] || fail "entries are compressed as: $methods"
grep "length of extra field" "$work/zipinfo.txt" | grep -qv ": *0 bytes" && fail "entries carry extra fields"

mkdir "$work/dos"
unzip -q "$archive" -d "$work/dos" || { fail "unzip failed"; exit 1; }
d=$work/dos
for exe in INTRO.EXE PATTERN.EXE; do
  cmp -s "$d/$exe" "$bin/$exe" || fail "$exe is not the build's"
done

version=$(sed -n 's/^project(vux VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
for text in FILE_ID.DIZ README.TXT; do
  f=$d/$text
  [ -s "$f" ] || { fail "$text is empty"; continue; }
  # Every line ends in CR LF; no other CR or LF.
  [ "$(tail -c 2 "$f" | od -An -tx1 | tr -d ' ')" = 0d0a ] || fail "$text does not end in CR LF"
  [ "$(tr -cd '\n' <"$f" | wc -c)" -eq "$(grep -c $'\r$' "$f")" ] || fail "$text has a line without CR LF"
  [ "$(tr -cd '\r' <"$f" | wc -c)" -eq "$(tr -cd '\n' <"$f" | wc -c)" ] || fail "$text has a stray CR"
  # Read as code page 437 it is its source, filled in.
  iconv -f CP437 -t UTF-8 "$f" | tr -d '\r' >"$work/$text.utf8"
  awk -v version="$version" -v licence="$source/LICENSE" '
    $0 == "@LICENCE@" { while ((getline line < licence) > 0) print line; next }
    { gsub(/@VERSION@/, version); print }' "$source/packaging/dos/$text" >"$work/$text.want"
  cmp -s "$work/$text.utf8" "$work/$text.want" || fail "$text read as code page 437 is not its source"
  grep -q '@' "$work/$text.utf8" && fail "$text has a placeholder left: $(grep '@' "$work/$text.utf8")"
done
lines=$(wc -l <"$work/FILE_ID.DIZ.utf8")
widest=$(LC_ALL=C.UTF-8 wc -L <"$work/FILE_ID.DIZ.utf8")
[ "$lines" -le 10 ] && [ "$widest" -le 45 ] || fail "FILE_ID.DIZ is $lines lines of up to $widest characters"
widest=$(LC_ALL=C.UTF-8 wc -L <"$work/README.TXT.utf8")
[ "$widest" -le 79 ] || fail "README.TXT has a line of $widest characters"

# Both programs from the unpacked folder in DOSBox. KEYSTUFF.EXE (a test tool) puts Esc into the
# keyboard buffer before the intro starts.
command -v dosbox >/dev/null || { fail "DOSBox is missing (./build.sh test installs it)"; exit 1; }
cp "$bin/KEYSTUFF.EXE" "$d/"
printf 'n' >"$d/N.TXT"
DOSBOX_TIMEOUT=120 "$source/dos/dosbox.sh" --headless "$d" "KEYSTUFF.EXE" "INTRO.EXE > INTRO.TXT" \
  "PATTERN.EXE < N.TXT > PATTERN.TXT" || fail "DOSBox failed"
rc() { tr -d ' \r\n' <"$d/RC$1.TXT" 2>/dev/null; }
[ "$(rc 1)" = 0 ] || fail "KEYSTUFF.EXE: return code $(rc 1)"
[ "$(rc 2)" = 0 ] || fail "INTRO.EXE: return code $(rc 2)"
[ -f "$d/INTRO.TXT" ] && [ ! -s "$d/INTRO.TXT" ] || fail "INTRO.EXE said: $(cat "$d/INTRO.TXT" 2>/dev/null)"
[ "$(rc 3)" = 0 ] || fail "PATTERN.EXE: return code $(rc 3)"
grep -q "Goodbye" "$d/PATTERN.TXT" 2>/dev/null || fail "PATTERN.EXE did not run: $(cat "$d/PATTERN.TXT" 2>/dev/null)"

[ $failures -eq 0 ] && echo "DOS archive: $(basename "$archive") follows the rules and runs in DOSBox"
exit $((failures > 0))
