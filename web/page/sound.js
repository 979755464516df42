// The sound card's output in the page: an AudioWorklet that plays the machine's 16-bit stereo
// sound from a short queue. The page posts each piece as the machine makes it; the queue takes a
// cushion of silence when it runs low and leaves out what would make it too long, as the native
// window's does. Every quarter of a second it reports how full the queue was and how often it
// ran dry while sound was expected. A browser that will not run its audio at the machine's rate
// gets the sound resampled (linearly) to its own.
//
// The page's clock and the audio device's are never quite the same, and a device that takes its
// sound in bursts makes the queue swing: so the queue's level is followed over the last second
// or so, and the sound is played up to half a percent faster while it stays above its target,
// slower while below (a few cents of pitch, unheard), which holds it there without a gap or a
// cut. Should the queue run dry all the same (a device that takes larger blocks than it holds),
// its target goes up by 10 ms, to at most 30 ms below its limit.
//
// While the page is hidden the queue waits as it is ('pause'), and plays on with the first sound
// after it ('play'). The browser stops the page's animation frames before it says the page is
// hidden, so the queue may run dry in between: that is the pause beginning, not a dropout (no
// sound is lost, what was made plays on after it), and it is neither counted nor a reason for a
// deeper queue. A page shown again is busy for a while (its first paints after a hidden spell,
// on a slow machine tens of milliseconds at a time), so the sound goes on with the queue as deep
// as its target may ever be: silence is put before what was kept, heard as a pause a few
// milliseconds longer, and the queue comes back to its target over the next seconds.
import { planAudio } from './audio_queue.js';

const RING = 1 << 15;  // stereo frames, about 0.74 s at 44100 Hz

class VuxSound extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const ms = (n) => Math.round((n * sampleRate) / 1000);
    const o = options.processorOptions || {};
    this.limits = { low: ms(o.lowMs), target: ms(o.targetMs), limit: ms(o.limitMs) };
    this.maxTarget = Math.max(this.limits.target, this.limits.limit - ms(30));
    this.baseStep = o.sourceRate / sampleRate;  // source frames a frame of ours
    this.step = this.baseStep;
    this.level = null;  // the queue's level, smoothed
    this.phase = 0;                          // where in the source the next frame of ours falls
    this.last = [0, 0];                      // the source frame before the current piece
    this.left = new Float32Array(RING);
    this.right = new Float32Array(RING);
    this.read = 0;
    this.queued = 0;
    this.playing = false;  // sound is expected: pieces arrive
    this.underruns = 0;
    this.sincePiece = { underruns: 0, target: this.limits.target };  // as the last piece left them
    this.played = 0;
    this.skipped = 0;
    this.window = { min: Infinity, max: 0, sum: 0, blocks: 0 };
    this.reportEvery = Math.round(sampleRate / 4);
    this.sinceReport = 0;
    this.started = false;
    this.paused = false;
    this.resuming = false;
    this.port.onmessage = (e) => this.receive(e.data);
  }

  receive(msg) {
    if (msg.type === 'stop') {
      this.playing = false;
      return;
    }
    if (msg.type === 'pause') {
      this.paused = true;
      this.resuming = false;
      this.underruns = this.sincePiece.underruns;
      this.limits.target = this.sincePiece.target;
      this.postReport();
      return;
    }
    if (msg.type === 'play') {
      // What was queued plays on with the first sound made after the pause, not before it.
      this.resuming = this.paused;
      return;
    }
    const s = msg.samples;  // Int16Array, interleaved left/right
    // Ours from this piece: those whose place in the source falls before its last frame.
    const frames = Math.max(0, Math.ceil((s.length / 2 - this.phase) / this.step));
    if (this.resuming) {
      this.paused = this.resuming = false;
      this.silenceFirst(this.maxTarget - this.queued - frames);
    }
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
    this.sincePiece = { underruns: this.underruns, target: this.limits.target };
  }

  // `n` frames of silence played before what is queued.
  silenceFirst(n) {
    n = Math.max(0, Math.min(n, RING - this.queued));
    for (let i = 0; i < n; ++i) {
      this.read = (this.read + RING - 1) % RING;
      this.left[this.read] = this.right[this.read] = 0;
    }
    this.queued += n;
  }

  push(l, r) {
    if (this.queued >= RING) return;
    const at = (this.read + this.queued) % RING;
    this.left[at] = l;
    this.right[at] = r;
    ++this.queued;
  }

  // The rate the queue is drained at, from its level smoothed over about a second: the sound's
  // own within 5 ms of the target (each sample as it is), beyond that faster above the target and
  // slower below, by up to half a percent at 25 ms off.
  follow(n) {
    const a = Math.min(1, n / sampleRate);
    this.level = this.level === null ? this.queued : this.level + a * (this.queued - this.level);
    const ms = ((this.level - this.limits.target) * 1000) / sampleRate;
    const off = Math.sign(ms) * Math.min(1, Math.max(0, Math.abs(ms) - 5) / 20);
    this.step = this.baseStep * (1 + 0.005 * off);
  }

  process(inputs, outputs) {
    const [outL, outR] = outputs[0];
    const n = outL.length;
    if (!this.started) {
      this.started = true;
      this.port.postMessage({ type: 'started' });
    }
    if (this.paused) {
      outL.fill(0);
      if (outR) outR.fill(0);
      return true;
    }
    if (this.playing) this.follow(n);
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
      if (this.playing) {
        // A device that takes its sound in larger blocks than the queue holds: a deeper queue.
        ++this.underruns;
        this.limits.target = Math.min(this.limits.target + Math.round(sampleRate / 100), this.maxTarget);
      }
      outL.fill(0, i);
      if (outR) outR.fill(0, i);
    }
    this.sinceReport += n;
    if (this.sinceReport >= this.reportEvery) this.postReport();
    return true;
  }

  // How the queue fared since the last report (what it holds now, if no block was played since).
  postReport() {
    const ms = (frames) => (frames * 1000) / sampleRate;
    const q = this.queued;
    const w = this.window.blocks ? this.window : { min: q, max: q, sum: q, blocks: 1 };
    this.port.postMessage({
      queuedMs: ms(this.queued),
      minMs: ms(w.min),
      maxMs: ms(w.max),
      meanMs: ms(w.sum / w.blocks),
      underruns: this.underruns,
      playedFrames: this.played,
      skippedFrames: this.skipped,
      rate: this.baseStep / this.step,
      targetMs: ms(this.limits.target),
      paused: this.paused,
    });
    this.window = { min: Infinity, max: 0, sum: 0, blocks: 0 };
    this.sinceReport = 0;
  }
}

registerProcessor('vux-sound', VuxSound);
