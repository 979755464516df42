#!/usr/bin/env bash
# DOSBox with a folder as drive C:, a list of DOS command lines as its start-up, then exit.
#   dos/dosbox.sh [--headless | --stay] DIR COMMAND...
# DOSBox gives no exit code back: the return code of the n-th command goes to DIR/RCn.TXT
# (0 to 9, where 9 stands for 9 or more); the commands are written to DIR/DOSRUN.BAT.
# --headless: no window and no sound device (SDL's dummy drivers); the emulated PC, its OPL2 and
# its clock run all the same, in real time. --stay: DOSBox stays at its prompt afterwards.
# DOSBOX_CONF, if set, adds configuration lines, separated by ';' (e.g. "[sblaster];oplmode=none").
set -euo pipefail
headless=0
finish=exit
case "${1:-}" in
  --headless) headless=1; shift ;;
  --stay) finish=""; shift ;;
esac
[ $# -ge 2 ] || { echo "usage: dos/dosbox.sh [--headless | --stay] DIR COMMAND..." >&2; exit 2; }
command -v dosbox >/dev/null || { echo "dosbox.sh: DOSBox is not installed" >&2; exit 1; }
dir=$(cd "$1" && pwd)
shift

# A home of its own, so that DOSBox neither reads nor writes the user's configuration, and its
# runtime folder there too, where the sound libraries leave what they make.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# The commands run from a batch file on C:, where each return code can be told apart with
# IF ERRORLEVEL and GOTO (a redirection in the start-up lines would be opened even when its
# IF is false).
{
  echo "@echo off"
  n=0
  for line in "$@"; do
    n=$((n + 1))
    echo "$line"
    for code in 9 8 7 6 5 4 3 2 1; do echo "if errorlevel $code goto rc${n}_$code"; done
    echo "echo 0 > RC$n.TXT"
    echo "goto next$n"
    for code in 9 8 7 6 5 4 3 2 1; do
      echo ":rc${n}_$code"
      echo "echo $code > RC$n.TXT"
      echo "goto next$n"
    done
    echo ":next$n"
  done
} | sed 's/$/\r/' > "$dir/DOSRUN.BAT"
cat > "$home/dosbox.conf" <<CONF
[sdl]
output=surface
[cpu]
cycles=max
$(tr ';' '\n' <<< "${DOSBOX_CONF:-}")
[autoexec]
mount c "$dir"
c:
call DOSRUN.BAT
$finish
CONF

# A headless run that hangs is ended after DOSBOX_TIMEOUT seconds; a window stays as long as
# its user wants.
limit=()
if [ $headless -eq 1 ]; then
  export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
  limit=(timeout "${DOSBOX_TIMEOUT:-600}")
fi
if ! HOME=$home XDG_RUNTIME_DIR=$home "${limit[@]}" dosbox -conf "$home/dosbox.conf" > "$home/log" 2>&1; then
  echo "dosbox.sh: DOSBox failed or ran too long:" >&2
  tail -5 "$home/log" >&2
  exit 1
fi
