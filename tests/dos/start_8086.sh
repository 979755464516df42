#!/usr/bin/env bash
# The start-up's code before its processor check (from _start to dos_start_386) is 8086 code:
# no operand-size or address-size prefix, no 32-bit register, no FS or GS, no instruction an
# 8086 lacks. An 8086 or a 286 must get as far as the message.
#   start_8086.sh START_OBJECT
set -euo pipefail
obj=$1
addr() { nm "$obj" | awk -v s="$1" '$3 == s { print "0x" $1 }'; }
start=$(addr _start) stop=$(addr dos_start_386)
[ -n "$start" ] && [ -n "$stop" ] || { echo "no _start or dos_start_386 in $obj"; exit 1; }
code=$(objdump -d -m i8086 -j .text.dos_start --start-address="$start" --stop-address="$stop" \
         "$obj" | grep -P '^\s+[0-9a-f]+:\t' | cut -f3)
[ -n "$code" ] || { echo "nothing disassembled"; exit 1; }
allowed='^(cld|mov|push|pop|pushf|popf|and|or|xor|test|cmp|sub|add|jmp|je|jne|jz|jnz|jb|jae|int)$'
bad=0
while read -r mnemonic operands; do
  if ! [[ $mnemonic =~ $allowed ]] || [[ "$operands" =~ (%e[a-z][a-z]|%fs|%gs|%cr|data32|addr32) ]]; then
    echo "not 8086: $mnemonic $operands"
    bad=1
  fi
done <<< "$code"
echo "$(wc -l <<< "$code") instructions checked"
exit $bad
