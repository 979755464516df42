#!/bin/bash
# A run killed outright (SIGKILL: no handler runs) leaves no file behind: its outputs are built
# in files without a name, which go with the process. $1 is the build folder.
set -u
bin="$1/bin"
source "$(dirname "$0")/script_lib.bash"
in_work_folder
mkdir out

"$bin/intro" --headless --frames 100000000 --wav out/a.wav --video out/a.mp4 \
  --screenshot out/a.png >/dev/null 2>&1 &
pid=$!
# Until both files under construction hold sound and pictures (a megabyte of WAV), however fast
# or slow the machine: polled, at most two minutes.
grown=""
for _ in $(seq 1200); do
  for fd in /proc/$pid/fd/*; do
    case "$(readlink "$fd")" in
      "$work/out/"*) [ "$(stat -L -c %s "$fd" 2>/dev/null || echo 0)" -gt 1000000 ] && grown=yes ;;
    esac
  done
  [ -n "$grown" ] && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
[ -n "$grown" ] || fail "the run's outputs never grew: $(ls -l /proc/$pid/fd 2>&1 | tail -n +2)"
kill -KILL $pid 2>/dev/null
wait $pid 2>/dev/null
[ -z "$(ls -A out)" ] || fail "a killed run left: $(ls -A out)"

exit $((failures > 0))
