#!/bin/bash
# The HSC player builds as the real-mode DOS build compiles it: freestanding 16-bit code that
# reaches nothing but the door to the machine (and the compiler's memset/memcpy), runs nothing
# before the program starts and uses no floating point. Prints the size of its code and state.
# Needs g++ with -m16 (g++-multilib).
set -u
src="$(cd "$(dirname "$0")/.." && pwd)"
source "$(dirname "$0")/script_lib.bash"
make_work_folder

obj="$work/hscplayer.o"
# -fno-pic: real-mode code is never position-independent (with Debian's default PIE the
# assembler refuses the GOT-relative addresses in 16-bit code).
g++ -std=c++20 -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -nostdlib -Os \
  -fno-pic -fno-pie -fno-asynchronous-unwind-tables -Wall -Wextra -Wconversion \
  -Wno-sign-conversion -Wshadow -Werror -I"$src" -c "$src/intro/platform/hscplayer.cpp" \
  -o "$obj" || { echo "FAIL: the player does not compile as freestanding 16-bit code"; exit 1; }

# What it needs from outside: the door's port and tick functions only.
nm -C -u "$obj" | sed 's/^ *U //' >"$work/undefined"
others=$(grep -v -E '^pc::(inb|outb|set_tick_handler)\(|^mem(set|cpy|move)$' "$work/undefined")
[ -z "$others" ] || fail "needs more than the door: $(echo $others)"
grep -q '^pc::outb(' "$work/undefined" || fail "writes no port?"

# Nothing to run at start-up; all state starts at zero, as the player's reset leaves it.
sections=$(objdump -h "$obj" | awk '$1 ~ /^[0-9]+$/ { print $2 }')
for s in .init_array .ctors .data; do
  if echo "$sections" | grep -qx -- "$s"; then
    size=$(objdump -h "$obj" | awk -v s="$s" '$2 == s { print $3 }')
    [ $((16#$size)) = 0 ] || fail "has a $s section"
  fi
done

# No x87 instruction.
if objdump -d -m i8086 "$obj" | grep -q -E $'\tf(ld|st|add|sub|mul|div|ild|ist|comp?|init)'; then
  fail "uses floating point"
fi

size -A "$obj" | awk '$1 == ".text" || $1 == ".rodata" || $1 == ".bss" { printf "%s: %d bytes\n", $1, $2 }'
[ $failures = 0 ] && echo "music player 16-bit: all checks passed"
exit $((failures > 0))
