#!/usr/bin/env bash
# INTRO.EXE in virtual 8086 mode, under the harness's monitor on Bochs: its one line, return code
# 2, and the vector table as it was (a refused start hooks nothing).
#   bochs_v86_refusal.sh HARNESS INTRO_EXE
set -euo pipefail
harness=$1 intro=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/bochs_run.py" --v86 --expect-rc 2 --timeout 120 "$harness" "$intro" \
  "$work/out"
fail=0
expected='This program cannot run in virtual 8086 mode: '
expected+=$'start DOS without EMM386, QEMM or Windows.\r'
said=$(cat "$work/out/RUN.TXT")
[ "$said" = "$expected" ] || { echo "INTRO.EXE said: '$said'"; fail=1; }
cmp "$work/out/IVT1.BIN" "$work/out/IVT2.BIN" || {
  echo "INTRO.EXE changed the vector table"
  fail=1
}
exit $fail
