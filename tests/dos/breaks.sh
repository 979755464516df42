#!/usr/bin/env bash
# BREAKS.EXE in DOSBox (its checks are in breaks.cpp): return code 0, and the vector table after
# it as before it.
#   breaks.sh BIN_DOS
set -euo pipefail
bin=$1
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$bin/BREAKS.EXE" "$bin/VECTORS.EXE" "$dir/"
DOSBOX_TIMEOUT=120 "$here/../../dos/dosbox.sh" --headless "$dir" "VECTORS.EXE IVT1.BIN" \
  "BREAKS.EXE" "VECTORS.EXE IVT2.BIN"
rc=$(tr -d ' \r\n' < "$dir/RC2.TXT")
[ "$rc" = 0 ] || { echo "BREAKS.EXE: check $rc failed"; exit 1; }
cmp "$dir/IVT1.BIN" "$dir/IVT2.BIN"
