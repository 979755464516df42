#!/usr/bin/env bash
# INTRO.EXE with its start-up broken on purpose, on Bochs: each variant must fault where a 386
# would, and the harness (or Bochs, when CPU errors end the run) must name the fault. So the
# Bochs comparisons are shown to catch a start-up that would stop the intro on every real PC.
#   - the switch to flat real mode skipped (its call made NOPs): the move of the far data, the
#     first access past 64 KiB, raises a general protection fault;
#   - the descriptor that the switch loads given a limit of 64 KiB in bytes: the same;
#   - the refusal of virtual 8086 mode skipped, run under the harness's monitor: the switch
#     itself faults at its LGDT, in virtual 8086 mode.
#   bochs_broken_start.sh HARNESS INTRO_EXE START_OBJECT
set -euo pipefail
export LC_ALL=C
harness=$1 intro=$2 start=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The start-up's code is the first in the code segment, which follows the 32-byte MZ header.
code=$(objdump -d -m i8086 -j .text.dos_start "$start" | grep -P '^\s+[0-9a-f]+:\t')
address_of() {  # the first instruction whose text matches the pattern, as a number
  local line
  line=$(grep -m1 -P "$1" <<< "$code") || { echo "no '$1' in the start-up" >&2; exit 1; }
  echo $((0x$(awk -F: '{ gsub(/ /, "", $1); print $1 }' <<< "$line")))
}
call_flat=$(address_of 'call\s+\w+ <enter_flat>')
v86_branch=$(( $(address_of 'smsw') + 5 ))  # after smsw (3 bytes) and test $1,%al (2)
far_move=$(address_of 'rep movsb %ds:\(%esi\)')
lgdt=$(address_of 'lgdtl')
gdt=$(nm "$start" | awk '$3 == "gdt" { print "0x" $1 }')
[ -n "$gdt" ] || { echo "no gdt in the start-up"; exit 1; }
descriptor_flags=$((gdt + 8 + 6))  # limit 19:16 and granularity of the data descriptor

# patch NAME OFFSET OPCODE NEW: a copy of the intro whose code at OFFSET, an instruction that
# starts with the byte OPCODE, is overwritten with the bytes NEW (hex).
patch() {
  local exe="$work/$1.EXE" at=$((32 + $2))
  cp "$intro" "$exe"
  local found
  found=$(od -An -tx1 -j "$at" -N1 "$exe" | tr -d ' ')
  [ "$found" = "$3" ] || { echo "$1: expected opcode $3 at $at, found $found"; exit 1; }
  local escaped
  escaped=$(sed 's/../\\x&/g' <<< "$4")
  printf '%b' "$escaped" | dd of="$exe" bs=1 seek="$at" conv=notrunc status=none
}
patch NOFLAT "$call_flat" e8 909090  # call rel16
patch BYTELIM "$descriptor_flags" 8f 00  # 4 GiB in pages becomes 64 KiB in bytes
patch NOV86 "$v86_branch" 75 9090  # jnz rel8

fail=0
# expect NAME PATTERN BOCHS_RUN_OPTION...: the variant's run fails, and says PATTERN.
expect() {
  local name=$1 pattern=$2
  shift 2
  local status=0
  python3 "$here/bochs_run.py" --timeout 120 "$@" "$harness" "$work/$name.EXE" "$work/$name" \
    > "$work/said.txt" || status=$?
  if [ $status -eq 0 ] || ! grep -qP "$pattern" "$work/said.txt"; then
    echo "FAIL: $name ($*) should have ended with /$pattern/; it said:"
    cat "$work/said.txt"
    fail=1
  else
    echo "$name ($*): $(grep -P "$pattern" "$work/said.txt")"
  fi
}
hex() { printf '%04X' "$1"; }
at_move="general protection fault \\(exception 0Dh\\) at [0-9A-F]{4}:$(hex "$far_move")\$"
expect NOFLAT "$at_move" --cpu-errors report
expect NOFLAT "read beyond limit"
expect BYTELIM "$at_move" --cpu-errors report
expect BYTELIM "read beyond limit"
at_lgdt="general protection fault \\(exception 0Dh\\) at [0-9A-F]{4}:$(hex "$lgdt")"
expect NOV86 "$at_lgdt in virtual 8086 mode\$" --v86 --cpu-errors report
exit $fail
