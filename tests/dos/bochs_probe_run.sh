#!/usr/bin/env bash
# A program's probe build on the emulated PC and on Bochs: NATIVE_PROBE headless into OUT/native,
# DOS_PROBE booted through the harness into OUT/dos (with IVT1.BIN and IVT2.BIN, the interrupt
# vector table before and after it); what the harness said into OUT/harness.txt. NATIVE_OPTIONS are
# added to the native run's options; the options after OUT go to bochs_run.py.
#   bochs_probe_run.sh NATIVE_PROBE HARNESS DOS_PROBE OUT [BOCHS_RUN_OPTION...]
set -euo pipefail
native=$1 harness=$2 dos_probe=$3 out=$4
shift 4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$out"
mkdir -p "$out/native"
# shellcheck disable=SC2086
(cd "$out/native" && "$native" --headless ${NATIVE_OPTIONS:-} > run.txt)
status=0
python3 "$here/bochs_run.py" "$@" "$harness" "$dos_probe" "$out/dos" > "$out/harness.txt" ||
  status=$?
cat "$out/harness.txt"
[ $status -eq 0 ] || exit $status
count() { find "$1" -maxdepth 1 -type f | wc -l; }
echo "probe runs done: $(count "$out/native") files native, $(count "$out/dos") on Bochs"
