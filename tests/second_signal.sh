#!/bin/bash
# A second signal ends the run at once, and its one line says what became of the outputs: the
# files complete are kept, the unfinished removed, what went into a pipe cut short. The run is
# held where the test wants it by a FIFO whose reader never reads: once the pipe is full, the
# run waits in its write however fast the machine is. $1 is the build folder.
set -u
bin="$1/bin"
source "$(dirname "$0")/script_lib.bash"
in_work_folder
command -v python3 >/dev/null || { echo "FAIL: python3 is missing (./build.sh test installs it)"; exit 1; }

# second_signal WANT ARGS...: runs the intro headless with ARGS in $work (fifo is a FIFO held open
# by a reader that reads nothing, its pipe as small as a page); once the pipe is full, sends
# Ctrl+C, and when that one is taken, another. WANT is the line the run must end with.
second_signal() {
  local want=$1
  shift
  rm -rf run && mkdir run && mkfifo run/fifo
  (cd run && LC_ALL=C python3 - "$bin/intro" "$@" >../py.txt 2>&1 <<'EOF'
import fcntl, os, signal, subprocess, sys, termios, time, struct

F_SETPIPE_SZ = 1031
reader = os.open("fifo", os.O_RDWR | os.O_NONBLOCK)
fcntl.fcntl(reader, F_SETPIPE_SZ, 4096)
run = subprocess.Popen([sys.argv[1], "--headless"] + sys.argv[2:], stdout=subprocess.DEVNULL,
                       stderr=open("../err.txt", "w"),
                       preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))

def until(what, check, seconds=120):
    end = time.monotonic() + seconds
    while not check():
        if run.poll() is not None or time.monotonic() > end:
            print("the run ended or never got so far:", what, run.poll())
            run.kill()
            sys.exit(1)
        time.sleep(0.01)

def full():
    n = struct.unpack("i", fcntl.ioctl(reader, termios.FIONREAD, b"\0\0\0\0"))[0]
    return n >= 4096

def taken(sig):
    # Neither pending for the process nor for one of its threads: the handler has run.
    for task in os.listdir(f"/proc/{run.pid}/task"):
        with open(f"/proc/{run.pid}/task/{task}/status") as f:
            for line in f:
                if line.startswith(("SigPnd:", "ShdPnd:")) and int(line.split()[1], 16) >> (sig - 1) & 1:
                    return False
    return True

until("the pipe full", full)
run.send_signal(signal.SIGINT)
until("Ctrl+C taken", lambda: taken(signal.SIGINT))
run.send_signal(signal.SIGINT)
try:
    print(run.wait(120))
except subprocess.TimeoutExpired:
    run.kill()
    print("the second Ctrl+C did not end the run")
EOF
  )
  [ "$(cat py.txt)" = -2 ] || fail "$*: wanted the end of SIGINT (-2), got: $(cat py.txt); $(cat err.txt)"
  [ "$(cat err.txt)" = "intro: stopped at once by a second Ctrl+C; $want" ] ||
    fail "$*: the line is: $(cat err.txt)"
}

# During the run: the script's screenshot is complete, the video is not, the sound went into the
# pipe.
echo "1 screenshot s.png" >shots.txt
second_signal "kept 's.png'; removed 'v.mkv', unfinished; cut short 'fifo'" \
  --wav fifo --video v.mkv --video-size 320x240 --input ../shots.txt
[ "$(ls -A run | sort | tr '\n' ' ')" = "fifo s.png " ] || fail "the run left: $(ls -A run)"

[ "$failures" -eq 0 ] && echo "second_signal: all passed"
exit $((failures > 0))
