#!/bin/bash
# The window's sound through an audio device: SDL's disk driver writes what the device plays into
# a file, which must be the run's own sound (its --wav), sample for sample. The device plays
# silence before the sound reaches it; the window puts a cushion of silence before the first
# sound and again should the device run dry, leaves out the oldest of what comes while its queue
# is full (a loaded machine catching up), and still holds a few hundredths of a second when it
# closes. Nothing else may differ: not a sample changed, doubled or moved, and only a little
# sound left out. $1 is the build folder.
#
# The disk driver's clock is a sleep between blocks (by default 11 ms for a block of 11.6 ms):
# on a loaded machine each sleep ends late, the "device" then plays slower than the run makes
# sound, and the window rightly leaves out what would make its queue too long, a little at every
# block. A sleep of 3 ms makes the device faster than the run whatever the load, so that it runs
# dry instead (which costs silence, not sound) and only a stall of the whole machine costs sound.
set -u
bin="$1/bin"
source "$(dirname "$0")/script_lib.bash"
needs_virtual_display python3
make_work_folder
cd "$work" || exit 1

# Six seconds of the intro, its music from the first second on.
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=played.raw SDL_DISKAUDIODELAY=3 \
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  "$bin/intro" --time 99 --frames 360 --wav run.wav >out.txt 2>err.txt ||
  fail "the windowed run failed: $(cat err.txt)"
# SDL's disk driver says where it writes, in two lines of its own; the run may say nothing.
grep -v -e "^CRITICAL: You are using the SDL disk i/o audio driver!" \
  -e "^CRITICAL:  Writing to file \[played.raw\]" err.txt | grep -q . &&
  fail "the windowed run wrote on stderr (no sound device?): $(cat err.txt)"

python3 - run.wav played.raw <<'PY' || fail "the device did not play the run's sound"
import bisect, struct, sys

def frames(data):
    """Stereo 16-bit frames as (left, right) pairs, the silent ones left out."""
    pairs = struct.iter_unpack("<hh", data[: len(data) // 4 * 4])
    return [p for p in pairs if p != (0, 0)]

def wav_data(path):
    data = open(path, "rb").read()
    assert data[:4] in (b"RIFF", b"RF64") and data[8:12] == b"WAVE", "no WAV file"
    at = 12
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if kind == b"fmt ":
            channels, rate, _, _, bits = struct.unpack("<HIIHH", data[at + 10:at + 24])
            assert (channels, rate, bits) == (2, 44100, 16), "not 16-bit stereo at 44100 Hz"
        if kind == b"data":
            return data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    raise AssertionError("no data chunk")

made = frames(wav_data(sys.argv[1]))
played_data = open(sys.argv[2], "rb").read()
played = frames(played_data)
print(f"the run made {len(made)} frames of sound that is not silence, the device played "
      f"{len(played)} of them and {len(played_data) // 4 - len(played)} of silence")
if len(made) < 44100 * 4:
    sys.exit("the run made less than four seconds of sound")

# The device's sound as stretches of the run's, each the same frame for frame, in the run's order.
KEY = 16  # frames that find where a stretch begins in the run's sound
starts, at_frame = {}, {}  # where each KEY frames, and each frame, are in the run's sound
for i, frame in enumerate(made):
    starts.setdefault(tuple(made[i:i + KEY]), []).append(i)
    at_frame.setdefault(frame, []).append(i)

def after(places, m, within=len(made)):
    """The places after m, up to `within` frames on."""
    return places[bisect.bisect_right(places, m):bisect.bisect_right(places, m + within)]

def agreeing(i, j):
    """How many frames of the run's sound from i on the device played from j on, up to KEY."""
    n = 0
    while n < KEY and i + n < len(made) and j + n < len(played) and made[i + n] == played[j + n]:
        n += 1
    return n

# A machine with every core busy leaves out a few stretches of sound in a run like this one; far
# more, or a little out of every frame's sound, is a fault.
MOST_STRETCHES = 360 // 5
m = 0  # the next frame of the run's sound
stretches_left_out = frames_left_out = 0
for j, frame in enumerate(played):
    if m < len(made) and frame == made[m]:
        m += 1
        continue
    later = after(starts.get(tuple(played[j:j + KEY]), []), m)
    if not later:
        # A stretch shorter than KEY: what was kept of one frame's sound when the next frame's
        # was cut as well. The first place within a second where the most of it agrees.
        later = after(at_frame.get(frame, []), m, 44100)
        if later:
            most = max(agreeing(i, j) for i in later)
            later = [i for i in later if agreeing(i, j) == most]
    if not later:
        sys.exit(f"frame {j} the device played, {frame}, is not the run's next, {made[m:m + 3]}, "
                 f"nor is it in the second of the run's sound after that (the next it played: "
                 f"{played[j + 1:j + 4]})")
    stretches_left_out += 1
    frames_left_out += later[0] - m
    m = later[0] + 1
    if stretches_left_out > MOST_STRETCHES:
        sys.exit(f"more than {MOST_STRETCHES} stretches of the run's sound were left out, the "
                 f"last before frame {j} the device played")
print(f"left out: {frames_left_out} frames in {stretches_left_out} stretches; "
      f"still queued at the end: {len(made) - m}")
# What the window may still hold when it closes: its queue and the device's buffer.
if len(made) - m > 44100 // 5:
    sys.exit(f"the device stopped {len(made) - m} frames before the end of the run's sound")
if frames_left_out > len(made) // 20:
    sys.exit("too much of the run's sound was left out")
PY

[ "$failures" -eq 0 ] && echo "window sound: all passed"
exit $((failures > 0))
