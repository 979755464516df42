#!/usr/bin/env bash
# Every file NAME matching GLOB in A/ is byte for byte the same in B/, and there are at least
# COUNT of them, none empty unless ALLOW_EMPTY is set.
#   same_files.sh A B GLOB COUNT
set -euo pipefail
a=$1 b=$2 glob=$3 count=$4
n=0 bad=0
shopt -s nullglob
for f in "$a"/$glob; do
  name=$(basename "$f")
  n=$((n + 1))
  if [ ! -s "$f" ] && [ -z "${ALLOW_EMPTY:-}" ]; then
    echo "$name: empty"
    bad=1
  elif ! [ -f "$b/$name" ]; then
    echo "$name: missing in $b"
    bad=1
  elif ! cmp -s "$f" "$b/$name"; then
    echo "$name: differs: $(cmp "$f" "$b/$name" | head -1)"
    bad=1
  fi
done
echo "$n files compared"
[ "$n" -ge "$count" ] || { echo "expected at least $count"; exit 1; }
exit $bad
