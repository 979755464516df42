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

# second_signal WHEN WANT ARGS...: runs the intro headless with ARGS in $work/run (fifo is a FIFO
# held open by a reader that reads nothing, its pipe as small as a page) and sends Ctrl+C twice,
# the second once the first is taken: WHEN "during" the run, both once the pipe is full; WHEN
# "finishing", the first once the run has taken over the signals and made some sound (so that it
# has a frame to end with), the second once the pipe is full as the run finishes its files. WANT is the line the run must end with.
second_signal() {
  local when=$1 want=$2
  shift 2
  rm -rf run && mkdir run && mkfifo run/fifo
  (cd run && LC_ALL=C python3 - "$when" "$bin/intro" "$@" >../py.txt 2>&1 <<'EOF'
import fcntl, os, signal, subprocess, sys, termios, time, struct

F_SETPIPE_SZ = 1031
reader = os.open("fifo", os.O_RDWR | os.O_NONBLOCK)
fcntl.fcntl(reader, F_SETPIPE_SZ, 4096)
when = sys.argv[1]
run = subprocess.Popen([sys.argv[2], "--headless"] + sys.argv[3:], stdout=subprocess.DEVNULL,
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

def caught(sig):
    with open(f"/proc/{run.pid}/status") as f:
        for line in f:
            if line.startswith("SigCgt:"):
                return int(line.split()[1], 16) >> (sig - 1) & 1
    return False

def grown():
    # One of the run's own files in this folder (the WAV, unnamed until it is complete) has more
    # than half a second of sound in it: the run has frames to finish.
    for fd in os.listdir(f"/proc/{run.pid}/fd"):
        try:
            name = os.readlink(f"/proc/{run.pid}/fd/{fd}")
            if name.startswith(os.getcwd() + "/") and not name.endswith("/fifo") and \
                    os.stat(f"/proc/{run.pid}/fd/{fd}").st_size > 100000:
                return True
        except OSError:
            pass  # a file closed since it was listed
    return False

def taken(sig):
    # Neither pending for the process nor for one of its threads: the handler has run.
    try:
        tasks = os.listdir(f"/proc/{run.pid}/task")
    except OSError:
        return False  # the run has ended: until() says so
    for task in tasks:
        try:
            with open(f"/proc/{run.pid}/task/{task}/status") as f:
                for line in f:
                    if line.startswith(("SigPnd:", "ShdPnd:")) and int(line.split()[1], 16) >> (sig - 1) & 1:
                        return False
        except FileNotFoundError:
            pass  # a thread that has ended since it was listed holds nothing pending
    return True

until("the signals taken over", lambda: caught(signal.SIGINT))
if when == "during":
    until("the pipe full", full)
else:
    until("the run's frames begun", grown)
run.send_signal(signal.SIGINT)
until("Ctrl+C taken", lambda: taken(signal.SIGINT))
if when == "finishing":
    until("the pipe full", full)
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
second_signal during "kept 's.png'; removed 'v.mkv', unfinished; cut short 'fifo'" \
  --wav fifo --video v.mkv --video-size 320x240 --input ../shots.txt
[ "$(ls -A run | sort | tr '\n' ' ')" = "fifo s.png " ] || fail "the run left: $(ls -A run)"

# While finishing: the sound and the video are complete when the screenshot the run ends with
# (large enough to fill the pipe) goes into the FIFO.
second_signal finishing "kept 'w.wav', 'v.mkv'; cut short 'fifo'" \
  --wav w.wav --video v.mkv --video-size 320x240 --screenshot fifo --screenshot-size 1920x1440
[ "$(ls -A run | sort | tr '\n' ' ')" = "fifo v.mkv w.wav " ] || fail "the run left: $(ls -A run)"

[ "$failures" -eq 0 ] && echo "second_signal: all passed"
exit $((failures > 0))
