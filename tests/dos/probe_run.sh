#!/usr/bin/env bash
# A program's probe build on both PCs: NATIVE_PROBE headless on the emulated PC, DOS_PROBE in
# DOSBox, each in a folder of its own under OUT (native/, dos/), with the interrupt vector table
# written before and after the DOS run (IVT1.BIN, IVT2.BIN). NATIVE_OPTIONS are added to the
# native run's options, DOSBOX_CONF to DOSBox's configuration (dos/dosbox.sh).
#   probe_run.sh NATIVE_PROBE DOS_PROBE VECTORS_EXE OUT
set -euo pipefail
native=$1 dos_probe=$2 vectors=$3 out=$4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$out"
mkdir -p "$out/native" "$out/dos"
# shellcheck disable=SC2086
(cd "$out/native" && "$native" --headless ${NATIVE_OPTIONS:-} > run.txt)
cp "$dos_probe" "$out/dos/PROBE.EXE"
cp "$vectors" "$out/dos/VECTORS.EXE"
"$here/../../dos/dosbox.sh" --headless "$out/dos" "VECTORS.EXE IVT1.BIN" "PROBE.EXE > RUN.TXT" \
  "VECTORS.EXE IVT2.BIN"
for n in 1 2 3; do
  rc=$(tr -d ' \r\n' < "$out/dos/RC$n.TXT")
  [ "$rc" = 0 ] || { echo "DOS command $n ended with return code $rc"; exit 1; }
done
echo "probe runs done: $(ls "$out/native" | wc -l) files native, $(ls "$out/dos" | wc -l) in DOS"
