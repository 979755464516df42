// Holding the emulated clock to the page's clock, and keeping the sound queue short but never
// dry: the native window's rules, in the page.

// Frame n is due when as much page time has passed since the first frame as emulated time has,
// so the show keeps the VGA's own rate with no drift. After a stall longer than `stallMs` (a
// hidden tab, a busy page) it carries on from where it is, at its normal speed, instead of
// racing through the frames it missed.
export class Pacer {
  constructor(stallMs = 250) {
    this.stallMs = stallMs;
    this.anchor = null;  // the page time of emulated time 0
    this.restarts = 0;
  }

  // The page time at which the frame at emulated time `emulatedMs` is due, given the time now.
  due(nowMs, emulatedMs) {
    if (this.anchor === null) {
      this.anchor = nowMs - emulatedMs;
    } else if (nowMs - (this.anchor + emulatedMs) > this.stallMs) {
      this.anchor = nowMs - emulatedMs;
      ++this.restarts;
    }
    return this.anchor + emulatedMs;
  }

  // A new machine: its emulated time starts again.
  reset() {
    this.anchor = null;
  }
}

// What to put into the sound queue with a piece of sound: silence first when the queue has run
// low, so that with the sound it holds the target (the same room above and below it for the
// device taking its blocks and the pieces coming a little early or late), and the part of the
// sound that would make it longer than the limit left out. All counts in stereo frames.
export function planAudio(queued, incoming, { low, target, limit }) {
  let silence = 0;
  if (queued < low && queued + incoming < target) {
    silence = target - queued - incoming;
    queued += silence;
  }
  const room = Math.max(0, limit - queued);
  const skip = Math.min(incoming, Math.max(0, incoming - room));
  return { silence, skip };
}
