// The page's side of the sound: an AudioContext with the worklet of sound.js, fed with each
// frame's samples, through a gain for the volume.
//
// Browsers let sound start only in a click, a tap or a key press: start() must be called in one,
// and creates the context at once. It resolves when the device has begun to play (or has been
// given up on), so that the PC can wait for it and none of its sound is lost at the start.

// How long the PC waits for the sound to begin before it runs without it (it joins later).
const START_WAIT_MS = 3000;

export class Sound {
  // `rate`: the machine's sample rate; `workletURL`: where the worklet's module is.
  // `onChange()`: the state changed; `onReport(report)`: the worklet's report, four times a
  // second, with the page time it came at and the context's state.
  constructor({ rate, workletURL, onChange = () => {}, onReport = () => {} }) {
    this.rate = rate;
    this.workletURL = workletURL;
    this.onChange = onChange;
    this.onReport = onReport;
    this.state = 'off';  // 'off', 'starting', 'on', or 'unavailable: why'
    this.report = {};    // the worklet's last report, with the page time it came at
    this.ctx = null;
    this.node = null;
    this.gain = null;
    this.volume = 1;
    this.muted = false;
    this.paused = false;
    this.starting = null;
  }

  get available() {
    return !this.state.startsWith('unavailable');
  }

  start() {
    if (this.starting) return this.starting;
    let ctx;
    try {
      try {
        ctx = new AudioContext({ sampleRate: this.rate, latencyHint: 'interactive' });
      } catch {
        ctx = new AudioContext({ latencyHint: 'interactive' });  // the worklet resamples
      }
      // Still inside the gesture: a context made here may play.
      ctx.resume().catch(() => {});
    } catch (e) {
      this.starting = Promise.resolve(this.fail(e));
      return this.starting;
    }
    this.set('starting');
    this.starting = this.connect(ctx).catch((e) => this.fail(e));
    return this.starting;
  }

  async connect(ctx) {
    await ctx.audioWorklet.addModule(this.workletURL);
    const node = new AudioWorkletNode(ctx, 'vux-sound', {
      numberOfInputs: 0,
      outputChannelCount: [2],
      processorOptions: { lowMs: 8, targetMs: 30, limitMs: 90, sourceRate: this.rate },
    });
    const begun = new Promise((resolve) => {
      node.port.onmessage = (e) => {
        if (e.data.type === 'started') resolve();
        // (Not the context's outputLatency: Firefox asks the device for it on the page's thread,
        // which can wait on the sound's own thread for a minute or more on a busy machine.)
        else this.onReport(Object.assign(this.report, e.data, { at: performance.now(), context: ctx.state }));
      };
    });
    const gain = new GainNode(ctx);
    node.connect(gain).connect(ctx.destination);
    this.ctx = ctx;
    this.node = node;
    this.gain = gain;
    this.applyVolume();
    if (this.paused) this.pause();
    await Promise.race([this.flowing(ctx, begun), new Promise((resolve) => setTimeout(resolve, START_WAIT_MS))]);
    this.set(ctx.sampleRate === this.rate ? 'on' : `on at ${ctx.sampleRate} Hz`);
  }

  // Once the device takes the sound: the worklet has begun, and the context's clock (which only
  // moves as the device plays) has gone on by a tenth of a second. A sound server can take a
  // second or more to open its stream after the first blocks: sound made before then would only
  // fill the queue and be left out.
  async flowing(ctx, begun) {
    await begun;
    const from = ctx.currentTime;
    while (ctx.currentTime < from + 0.1) await new Promise((resolve) => setTimeout(resolve, 10));
  }

  fail(e) {
    this.set(`unavailable: ${e.message || e}`);
  }

  set(state) {
    this.state = state;
    this.onChange();
  }

  play(samples) {
    if (this.node && samples.length) this.node.port.postMessage({ samples }, [samples.buffer]);
  }

  // The program has ended: no more sound is expected.
  stop() {
    this.node?.port.postMessage({ type: 'stop' });
  }

  // The page is hidden: what is queued waits, and plays on after resume(). The device plays
  // silence meanwhile: a stream stopped and started again can take seconds to come back.
  pause() {
    this.paused = true;
    this.node?.port.postMessage({ type: 'pause' });
  }

  resume() {
    this.paused = false;
    this.node?.port.postMessage({ type: 'play' });
  }

  // The page goes away: the device is let go at once.
  close() {
    this.ctx?.close().catch(() => {});
  }

  // The volume from 0 to 1 (heard as the square, so that the slider's middle sounds like half).
  setVolume(volume, muted) {
    this.volume = Math.min(1, Math.max(0, volume));
    this.muted = muted;
    this.applyVolume();
  }

  applyVolume() {
    if (this.gain) this.gain.gain.value = this.muted ? 0 : this.volume * this.volume;
  }
}
