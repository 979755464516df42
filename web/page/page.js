// The page: a chooser, the PC's screen at 4:3, its keyboard, mouse and sound, paced by the
// page's clock against the emulated time.
//
// URL: #intro or #pattern powers that program on at once (its sound starts with the first click
// or key, as browsers require); ?time=SECONDS sets the emulated clock at power-on (by default
// the host's), as the native runner's --time does, and is checked as --time is: with a value
// that is no such time the page says so and starts no program.
import { PC, SAMPLE_RATE, frameToRGBA, indexedPNG } from './pc.js';
import { pcKey, pageKey } from './keys.js';
import { layoutPicture, pictureToDriver } from './layout.js';
import { Pacer } from './pacing.js';

// The mouse driver's range in text mode 3 and mode 13h.
const DRIVER_W = 640;
const DRIVER_H = 200;
// Frames run at most in one animation frame of the page, so that a slow machine falls behind
// (and the pacer picks up from there) instead of freezing the page.
const MAX_FRAMES_PER_TICK = 8;

const $ = (id) => document.getElementById(id);
const box = $('box');
const canvas = $('screen');
const params = new URLSearchParams(location.search);
// ?time=, read once the machine can check it.
let fixedTime = null;
let timeProblem = null;
// ?record: keep a log of the input as the PC took it (for tests, which replay it natively).
const inputLog = params.has('record') ? [] : null;

const stats = {
  program: null,
  running: false,
  ended: false,
  frameNumber: 0,   // the frame on screen
  textMode: true,
  framesShown: 0,
  framesRun: 0,
  restarts: 0,
  sound: { state: 'off' },
};

// The screen: the frame at its own size, scaled by whole multiples (nearest neighbour) into the
// canvas, which the page shows over the 4:3 area of its box: that last step is the browser's
// own linear one, of less than 2 in each direction.
class Screen {
  constructor() {
    this.frameCanvas = document.createElement('canvas');
    this.frameCtx = this.frameCanvas.getContext('2d');
    this.ctx = canvas.getContext('2d');
    this.image = null;
    this.layoutFor = '';
    new ResizeObserver(() => this.relayout()).observe(box);
  }

  // The frame in colour at its own size; draw() puts it on screen.
  take(frame) {
    if (!this.image || this.image.width !== frame.width || this.image.height !== frame.height) {
      this.frameCanvas.width = frame.width;
      this.frameCanvas.height = frame.height;
      this.image = this.frameCtx.createImageData(frame.width, frame.height);
    }
    frameToRGBA(frame, this.image.data);
    this.frameCtx.putImageData(this.image, 0, 0);
  }

  relayout() {
    this.layoutFor = '';
    if (this.image) this.draw();
  }

  draw() {
    const dpr = devicePixelRatio || 1;
    const { width, height } = this.image;
    const key = `${box.clientWidth}x${box.clientHeight}@${dpr}/${width}x${height}`;
    if (key !== this.layoutFor) {
      this.layoutFor = key;
      const l = layoutPicture(box.clientWidth * dpr, box.clientHeight * dpr, width, height);
      canvas.width = width * l.scaleX;
      canvas.height = height * l.scaleY;
      Object.assign(canvas.style, {
        left: `${l.x / dpr}px`, top: `${l.y / dpr}px`, width: `${l.w / dpr}px`, height: `${l.h / dpr}px`,
      });
    }
    this.ctx.imageSmoothingEnabled = false;
    this.ctx.drawImage(this.frameCanvas, 0, 0, canvas.width, canvas.height);
  }
}

// The sound: an AudioWorklet fed with each frame's samples. Browsers let sound start only after
// a click or a key, so it is set up on the first one.
class Sound {
  constructor() {
    this.node = null;
    this.starting = null;
  }

  start() {
    if (this.starting) return this.starting;
    this.starting = (async () => {
      try {
        let ctx;
        try {
          ctx = new AudioContext({ sampleRate: SAMPLE_RATE, latencyHint: 'interactive' });
        } catch {
          ctx = new AudioContext({ latencyHint: 'interactive' });  // the worklet resamples
        }
        await ctx.audioWorklet.addModule('sound.js');
        const node = new AudioWorkletNode(ctx, 'vux-sound', {
          numberOfInputs: 0,
          outputChannelCount: [2],
          processorOptions: { lowMs: 8, targetMs: 30, limitMs: 90, sourceRate: SAMPLE_RATE },
        });
        node.port.onmessage = (e) => Object.assign(stats.sound, e.data, { at: performance.now() });
        node.connect(ctx.destination);
        if (ctx.state !== 'running') await ctx.resume();
        this.ctx = ctx;
        this.node = node;
        stats.sound.state = ctx.sampleRate === SAMPLE_RATE ? 'on' : `on at ${ctx.sampleRate} Hz`;
      } catch (e) {
        stats.sound.state = `unavailable: ${e.message}`;
      }
      updateStatus();
    })();
    return this.starting;
  }

  play(samples) {
    if (this.node && samples.length) this.node.port.postMessage({ samples }, [samples.buffer]);
  }

  stop() {
    if (this.node) this.node.port.postMessage({ type: 'stop' });
  }
}

const screen = new Screen();
const sound = new Sound();
const pacer = new Pacer();
let pc = null;
let shown = null;       // a copy of the frame on screen, for the screenshot button
let pending = [];       // samples made since the last post

function updateStatus() {
  let s = '';
  if (timeProblem) s = `The address's ?time= ${timeProblem}.`;
  else if (stats.ended) s = 'The program has ended.';
  else if (stats.running && stats.sound.state === 'off') s = 'Click or press a key for sound.';
  else if (stats.sound.state.startsWith('unavailable')) s = 'No sound in this browser.';
  $('status').textContent = s;
  $('shot').disabled = !shown;
  $('again').hidden = !stats.ended;
  $('hello').hidden = stats.program !== null || timeProblem !== null;
  for (const b of document.querySelectorAll('button[data-program]')) {
    b.setAttribute('aria-pressed', String(b.dataset.program === stats.program));
    b.disabled = timeProblem !== null;
  }
}

function powerOn(program) {
  if (!pc || timeProblem) return;
  pc.powerOn(program, { timeOfDay: fixedTime ?? Date.now() / 1000, sound: true });
  stats.program = program;
  stats.ended = false;
  stats.running = true;
  pacer.reset();
  pending = [];
  buttons = 0;
  lateReleases = [];
  locks = '';
  held.clear();
  // The first frame, ready to be shown when it is due.
  runOne();
  if (location.hash !== `#${program}`) history.replaceState(null, '', `#${program}`);
  box.focus();
  updateStatus();
}

// Runs the machine to its next frame and collects its sound. False once the program has ended.
function runOne() {
  const more = pc.runFrame();
  releaseLate();
  const s = pc.samples();
  if (s.length) pending.push(s.slice());
  if (more) ++stats.framesRun;
  return more;
}

// Takes the machine's frame as the one on screen (drawn after the tick's last frame).
function takeFrame() {
  const f = pc.frame();
  if (!f) return false;
  screen.take(f);
  shown = { number: f.number, width: f.width, height: f.height, textMode: f.textMode,
            pixels: f.pixels.slice(), dac: f.dac.slice(), mixed: f.bands.length > 0 };
  stats.frameNumber = f.number;
  stats.textMode = f.textMode;
  ++stats.framesShown;
  canvas.style.cursor = f.textMode ? 'default' : 'none';
  return true;
}

function postSound() {
  if (!pending.length) return;
  const n = pending.reduce((a, s) => a + s.length, 0);
  const all = new Int16Array(n);
  let at = 0;
  for (const s of pending) {
    all.set(s, at);
    at += s.length;
  }
  pending = [];
  sound.play(all);
}

// Each animation frame: every machine frame that is due by now is shown (the last one stays on
// screen), and the machine runs on to the next.
function tick(now) {
  requestAnimationFrame(tick);
  if (!pc || !stats.running) return;
  let taken = false;
  for (let n = 0; n < MAX_FRAMES_PER_TICK && pacer.due(now, pc.timeMs) <= now; ++n) {
    taken = takeFrame() || taken;
    if (!runOne()) {
      // The program has ended: the DOS prompt it left stays on screen.
      stats.running = false;
      stats.ended = true;
      postSound();
      sound.stop();
      updateStatus();
      break;
    }
  }
  if (taken) screen.draw();
  stats.restarts = pacer.restarts;
  postSound();
}

// Input takes effect at the retrace of the frame the machine waits at.
function record(entry) {
  if (inputLog && stats.running) inputLog.push({ frame: pc.frame().number, ...entry });
}

// The host's Caps Lock and Num Lock, handed on when they change.
let locks = '';
function followLocks(e) {
  const caps = e.getModifierState('CapsLock');
  const num = e.getModifierState('NumLock');
  if (locks === `${caps}${num}`) return;
  locks = `${caps}${num}`;
  pc.setLocks(caps, num);
  record({ type: 'locks', caps, num });
}

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else box.requestFullscreen().catch(() => {});
}

function saveScreenshot() {
  if (!shown) return;
  const png = indexedPNG(pc, shown);
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob([png], { type: 'image/png' }));
  a.download = `${stats.program}-${String(shown.number).padStart(6, '0')}.png`;
  a.click();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

// Keys: every key the PC has goes to it by its place on the keyboard, going down and up.
const held = new Map();  // code -> the PC key it went down as
box.addEventListener('keydown', (e) => {
  const action = pageKey(e);
  if (action) {
    e.preventDefault();
    if (!e.repeat) (action === 'fullscreen' ? toggleFullscreen : saveScreenshot)();
    return;
  }
  if (!pc) return;
  const name = held.get(e.code) ?? pcKey(e.code, e.key);
  if (name === undefined || !pc.hasKey(name)) return;
  e.preventDefault();
  followLocks(e);
  held.set(e.code, name);
  pc.key(name, true);  // a repeat is the keyboard's typematic make code
  record({ type: 'key', name, down: true });
});
function keyUp(code) {
  const name = held.get(code);
  if (name === undefined) return false;
  held.delete(code);
  pc.key(name, false);
  record({ type: 'key', name, down: false });
  return true;
}
box.addEventListener('keyup', (e) => {
  if (keyUp(e.code)) e.preventDefault();
});
// Keys let go while the page had no focus are never told: they go up when it is lost.
box.addEventListener('blur', () => {
  for (const code of [...held.keys()]) keyUp(code);
});

// The pointer over the picture is the PC's mouse; buttons by the event's button mask (a second
// button pressed while another is held comes as a move). A button let go at the same retrace
// as it went down (a quick tap) is let go one frame later, so that the program sees the click.
let buttons = 0;
const pressedAt = [-1, -1];  // the frame at whose retrace each button went down
let lateReleases = [];
function pointer(e) {
  if (!pc || !stats.running) return;
  const r = canvas.getBoundingClientRect();
  const [x, y] = pictureToDriver(e.clientX - r.left, e.clientY - r.top, r.width, r.height, DRIVER_W, DRIVER_H);
  pc.mouseMove(x, y);
  record({ type: 'mouse', x, y });
  const now = e.buttons & 3;
  for (const [bit, button] of [[1, 0], [2, 1]]) {
    if ((now & bit) === (buttons & bit)) continue;
    const down = (now & bit) !== 0;
    if (down) pressedAt[button] = pc.frame().number;
    if (!down && pressedAt[button] === pc.frame().number) lateReleases.push(button);
    else mouseButton(button, down);
  }
  buttons = now;
}
function mouseButton(button, down) {
  pc.mouseButton(button, down);
  record({ type: 'button', button, down });
}
// After the machine has gone on by a frame.
function releaseLate() {
  for (const button of lateReleases) mouseButton(button, false);
  lateReleases = [];
}
canvas.addEventListener('pointerdown', (e) => {
  canvas.setPointerCapture(e.pointerId);
  box.focus();
  pointer(e);
});
canvas.addEventListener('pointermove', pointer);
canvas.addEventListener('pointerup', pointer);
canvas.addEventListener('contextmenu', (e) => e.preventDefault());

// Sound starts with the first click or key anywhere on the page.
for (const type of ['pointerdown', 'keydown']) {
  window.addEventListener(type, () => sound.start(), { capture: true });
}

for (const b of document.querySelectorAll('button[data-program]')) {
  b.addEventListener('click', () => powerOn(b.dataset.program));
}
$('again').addEventListener('click', () => powerOn(stats.program));
// A hidden page gets no animation frames: the sound runs dry on purpose, and the pacer picks
// the show up again when the page is back.
document.addEventListener('visibilitychange', () => {
  if (document.hidden) sound.stop();
});
$('full').addEventListener('click', toggleFullscreen);
$('shot').addEventListener('click', saveScreenshot);
document.addEventListener('fullscreenchange', () => box.focus());

// For tests and the curious: the page's state, and the frame on screen.
window.vux = {
  stats,
  inputLog,
  // The frame on screen, all taken at the same moment: its number, its indexed PNG, the colours
  // put on the canvas at its own size (RGBA), both in base 64, and whether the DAC changed
  // while it was drawn (then its lines have colours that the PNG's palette does not give).
  shot: () => (shown ? { number: shown.number, png: base64(indexedPNG(pc, shown)),
                         rgba: base64(screen.image.data), mixed: shown.mixed } : null),
};

function base64(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(s);
}

pc = await PC.load(globalThis.createVuxModule);
if (params.has('time')) {
  ({ seconds: fixedTime = null, problem: timeProblem = null } = pc.timeFromText(params.get('time')));
}
const wanted = location.hash.slice(1);
if (wanted === 'intro' || wanted === 'pattern') powerOn(wanted);
updateStatus();
requestAnimationFrame(tick);
window.vux.ready = true;
