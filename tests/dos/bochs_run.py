#!/usr/bin/env python3
"""One DOS executable on Bochs, booted through the test harness (boot_harness.S), headless.

    bochs_run.py [options] HARNESS EXE OUT

The harness sends everything through port E9h as records; this splits them back into OUT/: the
files the program created, RUN.TXT (what it wrote to the console) and IVT1.BIN, IVT2.BIN (the
interrupt vector table before the program and after it). What happened is told on stdout, a line
each, "harness: ..." or "bochs: ...". Exit status: 0 when the program ended with the expected
return code, 1 when it did not (another code, a CPU exception, a service the harness does not
give, a run that did not end), 2 for a usage error.
"""

import argparse
import ctypes
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

BIOS = "/usr/share/bochs/BIOS-bochs-latest"
VGA_BIOS = "/usr/share/bochs/VGABIOS-lgpl-latest"
ROMS = (BIOS, VGA_BIOS)
SETTINGS_MAGIC = b"VUX1"
FLAG_V86 = 1
FLAG_DROP = 2
CYLINDER = 16 * 63 * 512  # Bochs takes a flat image's geometry from its size in cylinders
TIME0 = 800000000  # the real-time clock at power-on: 1995-05-09 06:13:20
EXCEPTIONS = {
    0x00: "divide error",
    0x06: "invalid opcode",
    0x0C: "stack fault",
    0x0D: "general protection fault",
    0x0E: "page fault",
}
MODES = {0: "", 1: " in virtual 8086 mode", 2: " in the monitor"}
OWN_FILES = {"RUN.TXT", "IVT1.BIN", "IVT2.BIN"}
DOS_NAME = re.compile(r"[A-Z0-9_-]{1,8}(\.[A-Z0-9_-]{1,3})?")


def say(text):
    print(text, flush=True)


def settings_sector(args):
    flags = (FLAG_V86 if args.v86 else 0) | (FLAG_DROP if args.drop_limits else 0)
    tail = args.tail.encode("ascii")
    data = args.input.encode("latin-1")
    sector = bytearray(512)
    struct.pack_into("<4sHHH", sector, 0, SETTINGS_MAGIC, flags, args.drop_limits or 0, len(data))
    sector[16] = len(tail)
    sector[17 : 17 + len(tail)] = tail
    sector[17 + len(tail)] = 0x0D
    sector[144 : 144 + len(data)] = data
    return bytes(sector)


def bochsrc(args, image, log):
    lines = [
        "megs: 16",
        f"romimage: file={BIOS}",
        f"vgaromimage: file={VGA_BIOS}",
        "vga: extension=none",
        f"ata0-master: type=disk, path={image}, mode=flat",
        "boot: disk",
        # Emulated time does not follow the host's clock: every run is the same, on any machine.
        "cpu: ips=50000000",
        f"clock: sync=none, time0={TIME0}",
        "panic: action=fatal",
        # A CPU error (a segment limit broken, say) ends the run at once with its message, unless
        # the run means the CPU to raise the exception and the program to handle it.
        f"error: action=report, cpu0={args.cpu_errors}",
        "info: action=ignore",
        "debug: action=ignore",
        f"log: {log}",
        "display_library: sdl2",
        "mouse: enabled=0",
        "sound: driver=dummy",
        "port_e9_hack: enabled=1",
        f"plugin_ctrl: sb16={1 if args.opl else 0}",
    ]
    if args.opl:
        lines.append("sb16: midimode=0, wavemode=0, dmatimer=600000")
    return "\n".join(lines) + "\n"


def die_with_parent():
    """In the child: a SIGKILL when this script ends, however it ends."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(1, signal.SIGKILL, 0, 0, 0)  # PR_SET_PDEATHSIG


def run_bochs(work, image, args):
    """Bochs on the image; its stdout (the port E9h stream after the debugger's lines) and its
    log. Its own exit status is always 1."""
    log = os.path.join(work, "bochs.log")
    conf = os.path.join(work, "bochsrc")
    with open(conf, "w") as f:
        f.write(bochsrc(args, image, log))
    # Debian's Bochs has its debugger built in: "c" runs the machine until it shuts down.
    commands = os.path.join(work, "commands")
    with open(commands, "w") as f:
        f.write("c\n")
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", TZ="UTC", LC_ALL="C")
    stream = os.path.join(work, "e9.bin")
    start = time.monotonic()
    with open(stream, "wb") as out, open(os.path.join(work, "stderr.txt"), "wb") as err:
        process = subprocess.Popen(["bochs", "-q", "-f", conf, "-rc", commands],
                                   stdin=subprocess.DEVNULL, stdout=out, stderr=err, cwd=work,
                                   env=env, preexec_fn=die_with_parent)
        timed_out = False
        try:
            process.wait(timeout=args.timeout)
        except subprocess.TimeoutExpired:
            timed_out = True
        finally:
            # Also when this script is stopped (a test's time limit): Bochs goes with it.
            if process.poll() is None:
                process.kill()
                process.wait()
    seconds = time.monotonic() - start
    with open(stream, "rb") as f:
        data = f.read()
    try:
        with open(log, "rb") as f:
            log_text = f.read().decode("latin-1")
    except FileNotFoundError:
        with open(os.path.join(work, "stderr.txt"), "rb") as f:
            log_text = f.read().decode("latin-1")
    return data, log_text, seconds, timed_out


class Stream:
    """The records of the harness's stream, from its start record on."""

    def __init__(self, data):
        start = data.find(b"\xffS\x04\x00" + SETTINGS_MAGIC)
        self.data = data
        self.at = start + 8 if start >= 0 else None

    def records(self):
        """Up to the end of the stream, or to what is not a record: Bochs's own text after a
        run that ended before the harness's end mark."""
        data, at = self.data, self.at
        while at + 4 <= len(data) and data[at] == 0xFF:
            kind = chr(data[at + 1])
            (length,) = struct.unpack_from("<H", data, at + 2)
            payload = data[at + 4 : at + 4 + length]
            if len(payload) != length:
                break
            yield kind, payload
            at += 4 + length


def split(data, out):
    """The stream into files in OUT; the harness's lines; the program's return code or None."""
    stream = Stream(data)
    if stream.at is None:
        return ["harness: no output from the harness"], None, False
    lines, files, names = [], {}, {}
    console = bytearray()
    code, ended = None, False

    def write(name, content):
        with open(os.path.join(out, name), "wb") as f:
            f.write(content)

    try:
        for kind, p in stream.records():
            if kind == "T":
                console += p
            elif kind == "O":
                name = p[1:].decode("latin-1").upper()
                own = p[0] == 0xFF
                if not own and (not DOS_NAME.fullmatch(name) or name in OWN_FILES):
                    lines.append(f"harness: the program created a file not allowed here: {name!r}")
                    return lines, None, False
                files[p[0]], names[p[0]] = bytearray(), name
            elif kind == "W":
                files[p[0]] += p[1:]
            elif kind == "C":
                write(names.pop(p[0]), files.pop(p[0]))
            elif kind == "X":
                code = p[0]
                lines.append(f"harness: the program ended with return code {code}")
            elif kind == "F":
                vector, cs, ip, mode = struct.unpack("<BHHB", p)
                what = EXCEPTIONS.get(vector, "exception")
                lines.append(f"harness: {what} (exception {vector:02X}h) at {cs:04X}:{ip:04X}"
                             f"{MODES.get(mode, '')}")
            elif kind == "U":
                vector, ax, cs, ip = struct.unpack("<BHHH", p)
                lines.append(f"harness: int {vector:02X}h AH={ax >> 8:02X}h (AX={ax:04X}h) is not "
                             f"a service it gives, called from {cs:04X}:{ip:04X}")
            elif kind == "N":
                drops, faults = struct.unpack("<II", p)
                lines.append(f"harness: segment limits dropped {drops} times, "
                             f"{faults} faults reached the program's interrupt 0Dh")
            elif kind == "H":
                lines.append("harness: " + p.decode("latin-1"))
            elif kind == "E":
                ended = True
                break
            else:
                raise ValueError(f"unknown record {kind!r}")
    except (ValueError, KeyError, struct.error) as e:
        lines.append(f"harness: a broken stream: {e}")
        return lines, None, False
    for handle in list(files):  # left open at the end: DOS would close them
        write(names[handle], files[handle])
    write("RUN.TXT", bytes(console))
    if not ended:
        lines.append("harness: the run ended before the harness's end mark")
    return lines, code, ended


def bochs_errors(log_text):
    """Bochs's own errors and panics from its log, the first few."""
    found = [line for line in log_text.splitlines() if re.match(r"^\d+[ep]\[", line)]
    return [f"bochs: {line}" for line in found[:5]]


def stop(signum, _frame):
    raise SystemExit(128 + signum)


def main():
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGHUP, stop)
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("harness")
    parser.add_argument("exe")
    parser.add_argument("out")
    parser.add_argument("--v86", action="store_true", help="run the program in virtual 8086 mode")
    parser.add_argument("--drop-limits", type=int, metavar="TICKS",
                        help="drop the segment limits at each file creation and every TICKS ticks")
    parser.add_argument("--opl", action="store_true", help="an OPL2 at 388h (Bochs's SB16)")
    parser.add_argument("--cpu-errors", choices=["fatal", "report"], default="fatal")
    parser.add_argument("--tail", default="", help="the command tail")
    parser.add_argument("--input", default="", help="what int 21h function 01h reads")
    parser.add_argument("--expect-rc", type=int, default=0)
    parser.add_argument("--timeout", type=float, default=600, help="seconds")
    args = parser.parse_args()
    if args.v86 and args.drop_limits:
        parser.error("--drop-limits needs real mode, not --v86")
    if args.drop_limits is not None and not 0 < args.drop_limits < 65536:
        parser.error("--drop-limits takes 1 to 65535 ticks")
    if len(args.tail) > 126 or len(args.input) > 256:
        parser.error("--tail takes up to 126 characters, --input up to 256")

    missing = [f for f in ROMS if not os.path.exists(f)]
    if not shutil.which("bochs") or missing:
        say("bochs: Bochs or its BIOS is not installed (Debian: bochs bochsbios vgabios "
            "bochs-sdl, which ./build.sh test installs)")
        return 1
    with open(args.harness, "rb") as f:
        harness = f.read()
    with open(args.exe, "rb") as f:
        exe = f.read()
    if len(harness) % 512 or harness[510:512] != b"\x55\xaa":
        say(f"harness: {args.harness} is not the harness's boot image")
        return 1
    args.out = os.path.abspath(args.out)
    os.makedirs(args.out, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="bochs.", dir=args.out) as work:
        image = harness + settings_sector(args) + exe
        image += bytes(-len(image) % CYLINDER)
        image_path = os.path.join(work, "disk.img")
        with open(image_path, "wb") as f:
            f.write(image)
        data, log_text, seconds, timed_out = run_bochs(work, image_path, args)
        lines, code, ended = split(data, args.out)
        for line in lines:
            say(line)
        ok = ended and code == args.expect_rc
        if timed_out:
            say(f"bochs: still running after {args.timeout:.0f} s, stopped")
        if not ended:
            for line in bochs_errors(log_text):
                say(line)
        elif args.cpu_errors == "report":
            # What the CPU raised, as Bochs counts it: a read or a write past a segment's limit.
            faults = sum("beyond limit" in line for line in log_text.splitlines())
            say(f"bochs: {faults} accesses past a segment limit")
        if ended and code is not None and code != args.expect_rc:
            say(f"harness: expected return code {args.expect_rc}")
        say(f"bochs: {seconds:.1f} s")
        if not ok:
            with open(os.path.join(args.out, "bochs.log"), "w") as f:
                f.write(log_text)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
