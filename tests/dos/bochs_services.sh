#!/usr/bin/env bash
# The DOS services of the harness, through programs that use them on Bochs:
#   - CLOCK.EXE: the door's time of day from the date and time (2Ah, 2Ch), which the harness
#     reads from the real-time clock that Bochs starts at 1995-05-09 06:13:20 (800000000 s), a
#     Tuesday (2);
#   - PATTERN.EXE answered "n": its texts (09h), the key it reads (01h), its goodbye;
#   - EATMEM.EXE, which stays resident (31h), a service the harness does not give: reported,
#     with where it was called from, and the run fails.
#   bochs_services.sh HARNESS BIN_DOS
set -euo pipefail
export LC_ALL=C
harness=$1 bin=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
run() {  # NAME EXE BOCHS_RUN_OPTION...: the run's status; what it said in $work/NAME.txt
  local name=$1 exe=$2
  shift 2
  local status=0
  python3 "$here/bochs_run.py" --timeout 120 "$@" "$harness" "$bin/$exe" "$work/$name" \
    > "$work/$name.txt" || status=$?
  return $status
}

if run clock CLOCK.EXE; then
  read -r t day < <(tr -d '\r' < "$work/clock/RUN.TXT") || true
  # The boot takes a few emulated seconds before the program reads the clock.
  if ! [[ ${t:-} =~ ^[0-9]+$ ]] || [ "$t" -lt 800000000 ] || [ "$t" -gt 800000060 ] ||
     [ "${day:-}" != 2 ]; then
    echo "FAIL: CLOCK.EXE read '$(cat "$work/clock/RUN.TXT")'," \
      "not 800000000 and a few seconds, day 2"
    fail=1
  else
    echo "CLOCK.EXE: $t, day $day"
  fi
else
  echo "FAIL: CLOCK.EXE:"; cat "$work/clock.txt"; fail=1
fi

if run pattern PATTERN.EXE --input n && grep -q "Goodbye" "$work/pattern/RUN.TXT"; then
  echo "PATTERN.EXE: $(grep -o "You suck.*Goodbye." "$work/pattern/RUN.TXT")"
else
  echo "FAIL: PATTERN.EXE answered n:"; cat "$work/pattern.txt" "$work/pattern/RUN.TXT"; fail=1
fi

pattern='^harness: int 21h AH=31h \(AX=3100h\) is not a service it gives, '
pattern+='called from [0-9A-F]{4}:[0-9A-F]{4}$'
if run eatmem EATMEM.EXE; then
  echo "FAIL: EATMEM.EXE's run passed"; fail=1
elif ! grep -qE "$pattern" "$work/eatmem.txt"; then
  echo "FAIL: EATMEM.EXE's unknown service not reported:"; cat "$work/eatmem.txt"; fail=1
else
  grep -E "$pattern" "$work/eatmem.txt"
fi
exit $fail
