#!/bin/bash
# The intro's sound over two minutes, headless, measured as a listener would judge it: from one
# second after the music starts it is never silent for a second, it peaks below -1 dBFS, its RMS
# lies between -26 and -12 dBFS, and when the song loops its opening comes back. $1 is the build
# folder. Needs sox.
set -u
bin="$1/bin"
source "$(dirname "$0")/script_lib.bash"
in_work_folder
command -v sox >/dev/null || { echo "FAIL: sox is not installed"; exit 1; }

# stat FILE FIELD [sox stats options]: a field of sox's stats, both channels together.
stat() {
  local f=$1 field=$2
  shift 2
  sox "$f" -n stats "$@" 2>&1 | LC_ALL=C awk -v k="$field" 'index($0, k) == 1 { print $(NF - 2) }'
}
# number NAME VALUE: VALUE is a number (sox says -inf for the level of silence); a tool that
# printed nothing, or something else, fails the test.
number() {
  [[ $2 =~ ^-?([0-9]+(\.[0-9]+)?|inf)$ ]] && return
  fail "$1 is '$2', not a number"
  return 1
}
# check NAME VALUE OP LIMIT
check() {
  number "$1" "$2" || return
  LC_ALL=C awk -v v="$2" -v l="$4" "BEGIN { exit !(v $3 l) }" || fail "$1 is $2, wanted $3 $4"
  echo "$1: $2"
}

"$bin/intro" --headless --frames 7200 --wav run.wav >/dev/null 2>&1 || fail "the intro run failed"
[ -s run.wav ] || { echo "FAIL: no WAV written"; exit 1; }
length=$(soxi -D run.wav)
check "run length (s)" "$length" ">" 119

# The music from its first sample on, which comes within a second of power-on.
sox run.wav music.wav silence 1 1 0
check "music length (s)" "$(soxi -D music.wav)" ">" "$(LC_ALL=C awk -v a="$length" 'BEGIN { print a - 1 }')"
sox music.wav listen.wav trim 1
check "peak (dBFS)" "$(stat listen.wav 'Pk lev dB')" "<" -1
rms=$(stat listen.wav 'RMS lev dB')
check "RMS (dBFS)" "$rms" ">" -26
check "RMS (dBFS)" "$rms" "<" -12
# The quietest half second: a silent second would hold a silent half second on sox's grid.
check "quietest 0.5 s, RMS (dBFS)" "$(stat listen.wav 'RMS Tr dB' -w 0.5)" ">" -60

# One pass of the song is 13 positions x 64 rows x 2 ticks at 1193182/65536 Hz.
loop=$(LC_ALL=C awk 'BEGIN { printf "%.9f", 1664 * 65536 / 1193182 }')
sox music.wav opening.wav trim 1 10
sox music.wav again.wav trim "$(LC_ALL=C awk -v l="$loop" 'BEGIN { print 1 + l }')" 10
level=$(stat opening.wav 'RMS lev dB')
diff=$(sox -m -v 1 opening.wav -v -1 again.wav -n stats 2>&1 |
  LC_ALL=C awk 'index($0, "RMS lev dB") == 1 { print $(NF - 2) }')
number "the opening's RMS (dBFS)" "$level"
number "the difference's RMS (dBFS)" "$diff"
# A different ten seconds would leave a difference louder than either; a repeat, one far below.
check "opening vs. one loop later: difference below the opening (dB)" \
  "$(LC_ALL=C awk -v a="$level" -v b="$diff" 'BEGIN { print a - b }')" ">" 6

[ $failures = 0 ] && echo "music wav: all checks passed"
exit $((failures > 0))
