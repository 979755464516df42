#!/usr/bin/env bash
# INTRO.EXE with too little free memory: one line, return code 3, no vector changed; PATTERN.EXE,
# which needs much less, still runs.
#   low_memory.sh BIN_DOS
set -euo pipefail
bin=$1
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$bin/INTRO.EXE" "$bin/PATTERN.EXE" "$bin/EATMEM.EXE" "$bin/VECTORS.EXE" "$dir/"
printf 'n' > "$dir/N.TXT"
DOSBOX_TIMEOUT=120 "$here/../../dos/dosbox.sh" --headless "$dir" "EATMEM.EXE" "VECTORS.EXE IVT1.BIN" \
  "INTRO.EXE > INTRO.TXT" "VECTORS.EXE IVT2.BIN" "PATTERN.EXE < N.TXT > PATTERN.TXT"
rc() { tr -d ' \r\n' < "$dir/RC$1.TXT"; }
fail=0
[ "$(rc 3)" = 3 ] || { echo "INTRO.EXE: return code $(rc 3), expected 3"; fail=1; }
expected=$'Not enough free memory for this program.\r'
[ "$(cat "$dir/INTRO.TXT")" = "$expected" ] || { echo "INTRO.EXE said:"; cat "$dir/INTRO.TXT"; fail=1; }
cmp -s "$dir/IVT1.BIN" "$dir/IVT2.BIN" || { echo "INTRO.EXE changed the vector table"; fail=1; }
[ "$(rc 5)" = 0 ] || { echo "PATTERN.EXE: return code $(rc 5)"; fail=1; }
grep -q "Goodbye" "$dir/PATTERN.TXT" || { echo "PATTERN.EXE did not run"; fail=1; }
exit $fail
