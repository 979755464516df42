#!/bin/bash
# The music composer: the committed module is what the committed score makes; a small score gives
# the bytes the player expects; a faulty score is refused with one line naming the fault.
# The composer has no dependencies, so it is compiled here from its one source file.
set -u
src="$(cd "$(dirname "$0")/.." && pwd)"
source "$(dirname "$0")/script_lib.bash"
in_work_folder

c++ -std=c++20 -O1 -o "$work/compose" "$src/tools/music/compose.cpp" || { echo "FAIL: cannot build the composer"; exit 1; }

# 1. The module in the tree is the score's.
if "$work/compose" "$src/intro/assets/music/vux.txt" "$work/vux.hsc" >/dev/null; then
  cmp -s "$work/vux.hsc" "$src/intro/assets/music/vux.hsc" ||
    fail "intro/assets/music/vux.hsc is not what vux.txt makes: run vux_compose again"
else
  fail "the intro's score does not compose"
fi

# 2. A small score, byte by byte.
cat >"$work/small.txt" <<'EOF'
voice lead 0
voice pad 1 2
define ph C5:2 E5:2 G5:4   # a phrase
instrument 0 tone
  mod mult=1 tl=20 vib=1
  car mult=2 tl=10 ksl=1 ar=15 dr=2 sl=3 rr=4 sus=1
  fb=3 con=add fine=2
end
instrument 1 soft
  car tl=30
end
instrument 2 soft2
  car tl=30
end
pattern a
  lead: A4:4 ^ .:3 [ C5 . ]*4 | $ph $ph+2 | .:16 | @1 A4/v3 .:14 |
  pad:  A3+C4:32 | .:32 |
end
pattern b rows=16
  lead: C#0 C8 Bb3/up3 .:13
end
order a b a
loop 1
EOF
byte() { od -An -tu1 -j "$2" -N 1 "$1" | tr -d ' '; }
if "$work/compose" "$work/small.txt" "$work/small.hsc" >"$work/out.txt"; then
  size=$(stat -c %s "$work/small.hsc")
  [ "$size" = $((1587 + 2 * 1152)) ] || fail "small module is $size bytes"
  grep -q "3 positions, 3 instruments" "$work/out.txt" || fail "summary: $(cat "$work/out.txt")"
  cell() { echo $((1587 + $1 * 1152 + ($2 * 9 + $3) * 2 + $4)); }  # pattern row channel byte
  # offset:expected pairs
  checks=(
    "0:34"                      # carrier 20h: sus | mult 2
    "1:97"                      # modulator 20h: vib | sus | mult 1
    "2:202"                     # carrier 40h: KSL 1, TL 10 = 4Ah, stored with bit 7 flipped
    "3:20"                      # modulator 40h: TL 20
    "4:242"                     # carrier 60h: AR 15, DR 2
    "6:52"                      # carrier 80h: SL 3, RR 4
    "8:7"                       # C0h: feedback 3, additive
    "11:32"                     # fine tune 2 in the high nibble
    "1536:0" "1537:1" "1538:0" "1539:129" "1540:255"  # order a b a, jump to 1, end
    "$(cell 0 0 0 0):57"        # A4
    "$(cell 0 4 0 0):127"       # key off
    "$(cell 0 8 0 0):60"        # C5 repeated on every other row
    "$(cell 0 9 0 0):0"
    "$(cell 0 14 0 0):60"
    "$(cell 0 16 0 0):60"       # the phrase
    "$(cell 0 18 0 0):64" "$(cell 0 20 0 0):67"
    "$(cell 0 24 0 0):62"       # the phrase, a tone up: D5
    "$(cell 0 26 0 0):66"       # F#5
    "$(cell 0 48 0 0):128" "$(cell 0 48 0 1):1"  # instrument load of slot 1
    "$(cell 0 49 0 0):57" "$(cell 0 49 0 1):195" # A4 with level effect C3h
    "$(cell 0 0 1 0):45" "$(cell 0 0 2 0):48"    # the chord over the pad's two channels
    "$(cell 1 0 0 0):1" "$(cell 1 1 0 0):96"     # C#0 and C8, the ends of the range
    "$(cell 1 2 0 0):46" "$(cell 1 2 0 1):19"    # Bb3 sliding up by 3
    "$(cell 1 15 0 1):1"                         # a 16-row pattern ends with a break
  )
  for c in "${checks[@]}"; do
    off=${c%%:*}
    want=${c##*:}
    got=$(byte "$work/small.hsc" "$off")
    [ "$got" = "$want" ] || fail "byte $off is $got, not $want"
  done
else
  fail "the small score does not compose"
fi

# 3. Faulty scores: exit status 1 and one line on stderr that names the fault.
head='voice lead 0
voice pad 1 2
instrument 0 tone
end
instrument 1 soft
end
instrument 2 soft2
end'
check_refused() {
  local what="$1" body="$2" want="$3"
  printf '%s\n%s\n' "$head" "$body" >"$work/bad.txt"
  "$work/compose" "$work/bad.txt" "$work/bad.hsc" 2>"$work/err.txt" >/dev/null
  local rc=$?
  [ $rc = 1 ] || fail "$what: exit status $rc"
  [ "$(wc -l <"$work/err.txt")" = 1 ] || fail "$what: $(cat "$work/err.txt")"
  grep -qF -- "$want" "$work/err.txt" || fail "$what: '$(cat "$work/err.txt")' does not say '$want'"
  [ ! -e "$work/bad.hsc" ] || fail "$what: a module was written"
  rm -f "$work/bad.hsc"
}
check_refused "short voice" $'pattern a\n  lead: A4:60\nend\norder a' "line 10: lead fills 60 of the 64 rows"
check_refused "long voice" $'pattern a\n  lead: A4:60 C5:8\nend\norder a' "runs past the end"
check_refused "not a note" $'pattern a\n  lead: H4:64\nend\norder a' "not a note: 'H4'"
check_refused "below the range" $'pattern a\n  lead: C0:64\nend\norder a' "not a note: 'C0'"
check_refused "bar line" $'pattern a\n  lead: A4:8 | .:56\nend\norder a' "bar line at row 8"
check_refused "chord size" $'pattern a\n  pad: A3:64\nend\norder a' "pad has 2 channel(s)"
check_refused "no phrase" $'pattern a\n  lead: $nope .:64\nend\norder a' "no phrase named 'nope'"
check_refused "no voice" $'pattern a\n  bass: .:64\nend\norder a' "no voice named 'bass'"
check_refused "two effects" $'pattern a\n  lead: A4/v1/up2 .:63\nend\norder a' "one effect per row"
check_refused "undefined slot" $'voice arp 5\npattern a\n  arp: A4:64\nend\norder a' "undefined slot 5"
check_refused "no pattern" $'pattern a\n  lead: .:64\nend\norder a b' "no pattern named 'b'"
check_refused "loop past the patterns" $'pattern a\n  lead: .:64\nend\norder a a\nloop 1' "needs more than 1 patterns"
check_refused "missing end" $'pattern a\n  lead: .:64' "missing 'end'"
check_refused "unclosed repeat" $'pattern a\n  lead: [ A4 .:63\nend\norder a' "'[' without ']'"
check_refused "bad field" $'instrument 3 x\n  car loud=1\nend' "unknown operator field 'loud'"

if "$work/compose" "$work/nowhere.txt" "$work/x.hsc" 2>/dev/null; then fail "a missing score composes"; fi

[ $failures = 0 ] && echo "music score: all checks passed"
exit $((failures > 0))
