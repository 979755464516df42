#!/usr/bin/env bash
# After a run with the segment limits dropped (bochs_run.py --drop-limits, CPU errors reported):
# the CPU raised faults, every one of them reached the program's interrupt 0Dh guard (the
# harness's count against Bochs's own), and there were no more than drops. That the outputs are
# still the native build's, byte for byte, is the test beside this one.
#   bochs_guard_count.sh HARNESS_TXT
set -euo pipefail
export LC_ALL=C
said=$1
drops=$(sed -nE 's/^harness: segment limits dropped ([0-9]+) times, .*/\1/p' "$said")
reached=$(sed -nE 's/^harness: .* ([0-9]+) faults reached the program.s interrupt 0Dh$/\1/p' \
  "$said")
raised=$(sed -nE 's/^bochs: ([0-9]+) accesses past a segment limit$/\1/p' "$said")
if [ -z "$drops" ] || [ -z "$reached" ] || [ -z "$raised" ]; then
  echo "no counts in $said:"
  cat "$said"
  exit 1
fi
echo "$drops drops, $raised faults raised, $reached recovered by the guard"
[ "$drops" -gt 0 ] || { echo "the limits were never dropped"; exit 1; }
[ "$raised" -gt 0 ] || { echo "no fault was raised: the drops did not reach the program"; exit 1; }
[ "$reached" -eq "$raised" ] || { echo "not every fault reached the guard"; exit 1; }
[ "$reached" -le "$drops" ] || {
  echo "more faults than drops: the guard did not restore the limits"
  exit 1
}
