#!/usr/bin/env bash
# The DOS release archive: INTRO.EXE, PATTERN.EXE and the texts in one ZIP that DOS unzippers
# read (deflated, names and attributes as MS-DOS keeps them, no extra fields). The texts go from
# UTF-8 with LF to code page 437 with CR LF, with @VERSION@ and @LICENCE@ filled in; every file
# carries the release's time, so the same release gives the same archive.
#   dos_release.sh ARCHIVE VERSION EPOCH BIN_DOS LICENSE TEXT...
set -euo pipefail
archive=$1 version=$2 epoch=$3 bin=$4 licence=$5
shift 5
export LC_ALL=C
work=$(mktemp -d)
partial=${archive%.zip}.partial.zip
trap 'rm -rf "$work" "$partial"' EXIT
cp "$bin/INTRO.EXE" "$bin/PATTERN.EXE" "$work/"
names=(INTRO.EXE PATTERN.EXE)
for text in "$@"; do
  name=$(basename "$text")
  awk -v version="$version" -v licence="$licence" '
    $0 == "@LICENCE@" { while ((getline line < licence) > 0) print line; next }
    { gsub(/@VERSION@/, version); print }' "$text" |
    iconv -f UTF-8 -t CP437 | sed 's/$/\r/' >"$work/$name"
  names+=("$name")
done
# A ZIP holds local time, which DOS shows as it is: the time is written as UTC.
export TZ=UTC0
touch -d "@$epoch" "$work"/*
rm -f "$partial"
(cd "$work" && zip -q -X -k -9 "$partial" "${names[@]}")
mv "$partial" "$archive"
