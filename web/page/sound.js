// The sound card's output in the page: an AudioWorklet that plays the machine's 16-bit stereo
// sound from a short queue. The page posts each piece as the machine makes it; the queue takes a
// cushion of silence when it runs low and leaves out what would make it too long, as the native
// window's does. Every quarter of a second it reports how full the queue was and how often it
// ran dry while sound was expected. A browser that will not run its audio at the machine's rate
// gets the sound resampled (linearly) to its own.
import { planAudio } from './pacing.js';

const RING = 1 << 15;  // stereo frames, about 0.74 s at 44100 Hz

class VuxSound extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const ms = (n) => Math.round((n * sampleRate) / 1000);
    const o = options.processorOptions || {};
    this.limits = { low: ms(o.lowMs), target: ms(o.targetMs), limit: ms(o.limitMs) };
    this.step = o.sourceRate / sampleRate;  // source frames a frame of ours
    this.phase = 0;                          // where in the source the next frame of ours falls
    this.last = [0, 0];                      // the source frame before the current piece
    this.left = new Float32Array(RING);
    this.right = new Float32Array(RING);
    this.read = 0;
    this.queued = 0;
    this.playing = false;  // sound is expected: pieces arrive
    this.underruns = 0;
    this.played = 0;
    this.skipped = 0;
    this.window = { min: Infinity, max: 0, sum: 0, blocks: 0 };
    this.reportEvery = Math.round(sampleRate / 4);
    this.sinceReport = 0;
    this.port.onmessage = (e) => this.receive(e.data);
  }

  receive(msg) {
    if (msg.type === 'stop') {
      this.playing = false;
      return;
    }
    const s = msg.samples;  // Int16Array, interleaved left/right
    // Ours from this piece: those whose place in the source falls before its last frame.
    const frames = Math.max(0, Math.ceil((s.length / 2 - this.phase) / this.step));
    const plan = planAudio(this.queued, frames, this.limits);
    for (let i = 0; i < plan.silence; ++i) this.push(0, 0);
    // Source frame -1 is the last one of the piece before.
    const at = (i, c) => (i < 0 ? this.last[c] : s[2 * i + c] / 32768);
    for (let i = 0; i < frames; ++i) {
      const x = this.phase + i * this.step - 1;
      const j = Math.floor(x);
      const f = x - j;
      if (i < plan.skip) continue;
      this.push(at(j, 0) * (1 - f) + at(j + 1, 0) * f, at(j, 1) * (1 - f) + at(j + 1, 1) * f);
    }
    this.phase += frames * this.step - s.length / 2;
    if (s.length) this.last = [s[s.length - 2] / 32768, s[s.length - 1] / 32768];
    this.skipped += plan.skip;
    this.playing = true;
  }

  push(l, r) {
    if (this.queued >= RING) return;
    const at = (this.read + this.queued) % RING;
    this.left[at] = l;
    this.right[at] = r;
    ++this.queued;
  }

  process(inputs, outputs) {
    const [outL, outR] = outputs[0];
    const n = outL.length;
    const w = this.window;
    w.min = Math.min(w.min, this.queued);
    w.max = Math.max(w.max, this.queued);
    w.sum += this.queued;
    ++w.blocks;
    let i = 0;
    for (; i < n && this.queued > 0; ++i) {
      outL[i] = this.left[this.read];
      if (outR) outR[i] = this.right[this.read];
      this.read = (this.read + 1) % RING;
      --this.queued;
    }
    this.played += i;
    if (i < n) {
      if (this.playing) ++this.underruns;
      outL.fill(0, i);
      if (outR) outR.fill(0, i);
    }
    this.sinceReport += n;
    if (this.sinceReport >= this.reportEvery) {
      const ms = (frames) => (frames * 1000) / sampleRate;
      this.port.postMessage({
        queuedMs: ms(this.queued),
        minMs: ms(w.min),
        maxMs: ms(w.max),
        meanMs: ms(w.sum / w.blocks),
        underruns: this.underruns,
        playedFrames: this.played,
        skippedFrames: this.skipped,
      });
      this.window = { min: Infinity, max: 0, sum: 0, blocks: 0 };
      this.sinceReport = 0;
    }
    return true;
  }
}

registerProcessor('vux-sound', VuxSound);
