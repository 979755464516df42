// The page: a chooser, the PC's screen at 4:3, its keyboard, mouse and sound, paced by the
// page's clock against the emulated time.
//
// A program starts with a click (or a tap, or Enter on a button), which is also what lets the
// browser play its sound: the buttons at the top, or the start button over the picture when the
// address names a program. Addresses: #intro or #pattern, the program shown, and the address
// follows the program; ?time=SECONDS sets the emulated clock at power-on (by default the
// host's), as the native runner's --time does, and is checked as --time is (with a value that
// is no such time the page says so and starts no program); ?embed shows the picture with a minimal bar, for
// a frame in another site's page; ?renderer=2d draws without WebGL, ?renderer=webgl with it even
// where the CPU has to draw it.
import { SAMPLE_RATE } from './pc.js';
import { Sound } from './audio.js';
import { Input } from './input.js';
import { loadPC, workletURL } from './loader.js';
import { createScreen } from './screen.js';
import { InsideView } from './inside.js';

// Frames run at most in one animation frame of the page, so that a slow machine falls behind
// (and the pacer picks up from there) instead of freezing the page.
const MAX_FRAMES_PER_TICK = 8;
const PROGRAMS = { intro: 'the intro', pattern: 'pattern' };

const $ = (id) => document.getElementById(id);
const box = $('box');
const params = new URLSearchParams(location.search);
// ?time=, read once the machine can check it.
let fixedTime = null;
let timeProblem = null;
const embedded = params.has('embed');
// ?record: keep a log of the input as the PC took it (for tests, which replay it natively).
const inputLog = params.has('record') ? [] : null;
const coarse = matchMedia('(any-pointer: coarse)');
document.body.classList.toggle('embed', embedded);

const stats = {
  loading: { loaded: 0, total: 0 },
  error: null,
  program: null,    // the program shown, running or about to
  running: false,
  ended: false,
  paused: false,    // the page is hidden
  pausedAt: 0,      // the frame the PC waited at when it was
  frameNumber: 0,   // the frame on screen
  textMode: true,
  framesShown: 0,
  framesRun: 0,
  powerOns: 0,      // machines powered on since the page opened
  restarts: 0,
  renderer: null,
  sound: { state: 'off' },
};

let pc = null;          // the emulated PC, once loaded
let wanted = null;      // the program a click asked for, to start once the PC and its sound are
let shown = null;       // a copy of the frame on screen
let pending = [];       // samples made since the last post
const screen = createScreen($('screen'), box, () => pc, params.get('renderer') ?? 'auto');
const canvas = screen.canvas;
stats.renderer = screen.kind;
const inside = new InsideView(() => pc, box);
screen.area = (w, h) => inside.area(w, h);
const sound = new Sound({ rate: SAMPLE_RATE, workletURL: workletURL(), onChange: () => update(),
                          onReport: (report) => (stats.sound = { state: sound.state, ...report }) });
const input = new Input({
  box,
  canvas,
  loaded: () => pc,
  pc: () => (stats.running && !stats.paused ? pc : null),
  frame: () => pc.frame().number,
  record: (entry) => inputLog && stats.running && inputLog.push({ frame: pc.frame().number, ...entry }),
  pageAction: (action) => ({ fullscreen: toggleFullscreen, screenshot: saveScreenshot, leave: leavePicture })[action](),
});

// ---- What the page shows

function update() {
  stats.sound = { state: sound.state, ...sound.report };
  const program = stats.program;
  const startable = program && !stats.running && !stats.ended && !wanted;
  const starting = program && !stats.running && !stats.ended && wanted;
  $('overlay').hidden = stats.error !== null || timeProblem !== null || !(startable || starting);
  $('start').hidden = !startable;
  $('starting').hidden = !starting;
  if (program) {
    $('start-name').textContent = program === 'intro' ? 'Intro' : 'Pattern';
    $('start-verb').textContent = coarse.matches && !matchMedia('(pointer: fine)').matches ? 'Tap to start' : 'Click to start';
  }
  const { loaded, total } = stats.loading;
  const kb = (n) => Math.round(n / 1024).toLocaleString('en');
  const progressText = pc ? '' : total ? `Loading the PC: ${kb(loaded)} of ${kb(total)} KB` : `Loading the PC: ${kb(loaded)} KB`;
  for (const p of [$('progress'), $('hello-progress')]) {
    p.hidden = !!pc;
    if (total) [p.max, p.value] = [total, loaded];
    else p.removeAttribute('value');
  }
  $('starting-text').textContent = pc ? 'Starting…' : progressText;
  $('hello-text').textContent = progressText;
  $('hello').hidden = program !== null || stats.error !== null || timeProblem !== null;
  $('error').hidden = stats.error === null;
  $('error-text').textContent = stats.error ?? '';

  let status = '';
  if (timeProblem) status = `The address's ?time= ${timeProblem}.`;
  else if (stats.ended) status = 'The program has ended.';
  else if (stats.running && sound.state === 'starting') status = 'Starting the sound…';
  else if (stats.running && !sound.available) status = 'No sound in this browser.';
  $('status').textContent = status;
  $('shot').disabled = !shown;
  $('again').hidden = !stats.ended;
  for (const b of document.querySelectorAll('button[data-program]')) {
    b.setAttribute('aria-pressed', String(b.dataset.program === program));
    b.disabled = stats.error !== null || timeProblem !== null;
  }
  canvas.setAttribute('aria-label', program ? `The PC's screen, running ${PROGRAMS[program]}` : "The PC's screen");
  canvas.style.visibility = program ? '' : 'hidden';
  $('touch').hidden = !(touchShown && stats.program);
  $('right').setAttribute('aria-pressed', String(input.rightHeld));
  $('mute').setAttribute('aria-pressed', String(settings.muted));
  $('mute').textContent = settings.muted ? 'Sound off' : 'Sound on';
}

// ---- Starting and ending programs

// Shows `program` with its start button, or starts it at once when the visitor's click asked
// for it (`now`) or a click has already let the sound start.
function show(program, { now = false } = {}) {
  if (!(program in PROGRAMS)) program = null;
  if (program === null) {
    wanted = null;
    powerOff();
    stats.program = null;
    update();
    return;
  }
  if (program === stats.program && (stats.running || wanted === program)) return;
  powerOff();
  stats.program = program;
  stats.ended = false;
  if (location.hash !== `#${program}`) history.pushState(null, '', `${location.pathname}${location.search}#${program}`);
  if (now || sound.state !== 'off') start(program);
  else update();
}

// In a click, a tap or a key on a button: the sound may start.
function start(program) {
  if (timeProblem) return;
  wanted = program;
  sound.start();
  update();
  if (pc) powerOnWhenHeard(program);
}

async function powerOnWhenHeard(program) {
  await sound.starting;
  if (wanted !== program || !pc) return;
  wanted = null;
  powerOn(program);
}

function powerOn(program) {
  pc.powerOn(program, { timeOfDay: fixedTime ?? Date.now() / 1000, sound: true });
  stats.program = program;
  stats.ended = false;
  stats.running = true;
  ++stats.powerOns;
  pending = [];
  input.reset();
  if (inputLog) inputLog.length = 0;
  // The first frame, ready to be shown when it is due.
  runOne();
  box.focus();
  update();
}

function powerOff() {
  if (!stats.running) return;
  pc.powerOff();
  stats.running = false;
  pending = [];
  sound.stop();
}

// Runs the machine to its next frame and collects its sound. False once the program has ended.
function runOne() {
  const more = pc.runFrame();
  input.releaseLate();
  const s = pc.samples();
  if (s.length) pending.push(s.slice());
  if (more) ++stats.framesRun;
  return more;
}

// Takes the machine's frame as the one on screen (drawn after the tick's last frame).
function takeFrame() {
  const f = pc.frame();
  if (!f) return false;
  shown = { number: f.number, width: f.width, height: f.height, textMode: f.textMode,
            pixels: f.pixels.slice(), dac: f.dac.slice(),
            bands: f.bands.map((b) => ({ endRow: b.endRow, dac: b.dac.slice() })) };
  // The machine's own frame, where it is: nothing of it is copied that the screen does not keep.
  screen.take(f);
  inside.take();
  if (stats.framesShown === 0) update();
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
  if (!stats.running || stats.paused) return;
  let taken = false;
  for (let n = 0; n < MAX_FRAMES_PER_TICK && pc.frameDue(now); ++n) {
    taken = takeFrame() || taken;
    if (!runOne()) {
      // The program has ended: the DOS prompt it left stays on screen.
      stats.running = false;
      stats.ended = true;
      postSound();
      sound.stop();
      update();
      break;
    }
  }
  if (taken) {
    screen.draw();
    inside.draw();
  }
  stats.restarts = pc.paceRestarts;
  postSound();
}

// A hidden page stops the PC and its sound at the frame it waits at; shown again, it goes on
// from there at its own pace, with what was queued of its sound.
function followVisibility() {
  const hidden = document.visibilityState === 'hidden';
  if (hidden === stats.paused) return;
  stats.paused = hidden;
  if (hidden) {
    stats.pausedAt = stats.running ? pc.frame().number : 0;
    input.letGo();
    sound.pause();
  } else {
    if (stats.running) pc.paceAgain();
    sound.resume();
  }
}

// ---- The page's own actions

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  else box.requestFullscreen?.().catch(() => {});
}

function saveScreenshot() {
  if (!shown) return;
  const png = pc.indexedPNG(shown);
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob([png], { type: 'image/png' }));
  a.download = `${stats.program}-${String(shown.number).padStart(6, '0')}.png`;
  a.click();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

// Ctrl+Alt+G: the keyboard to the page's controls.
function leavePicture() {
  const first = [...document.querySelectorAll('#bar button, #bar input')].find((e) => !e.disabled && e.offsetParent);
  if (first) first.focus();
  else box.blur();
}

// Whether the picture should have the keyboard again when the page has it back (after a
// download panel, another window).
let pictureHadFocus = false;
window.addEventListener('blur', () => (pictureHadFocus = document.activeElement === box));
window.addEventListener('focus', () => {
  if (pictureHadFocus && document.activeElement === document.body) box.focus();
});

// ---- Mute and volume, kept between visits

const settings = { volume: 0.8, muted: false };
try {
  const saved = JSON.parse(localStorage.getItem('vux.sound') ?? '{}');
  if (typeof saved.volume === 'number') settings.volume = Math.min(1, Math.max(0, saved.volume));
  if (typeof saved.muted === 'boolean') settings.muted = saved.muted;
} catch {}
function applySound() {
  sound.setVolume(settings.volume, settings.muted);
  $('volume').value = String(Math.round(settings.volume * 100));
  try {
    localStorage.setItem('vux.sound', JSON.stringify(settings));
  } catch {}
}

// ---- Wiring

// Every button gives the keyboard back to the picture after its click, while it shows one.
function button(id, action) {
  $(id).addEventListener('click', (e) => {
    action(e);
    if (stats.running || stats.ended) box.focus();
  });
}
for (const b of document.querySelectorAll('button[data-program]')) button(b.id, () => show(b.dataset.program, { now: true }));
button('start', () => start(stats.program));
button('again', () => start(stats.program));
button('shot', saveScreenshot);
button('inside-button', () => {
  inside.toggle();
  screen.relayout();
  $('inside-button').setAttribute('aria-pressed', String(inside.shown));
});
button('full', toggleFullscreen);
button('mute', () => {
  settings.muted = !settings.muted;
  applySound();
  update();
});
$('volume').addEventListener('input', () => {
  settings.volume = Number($('volume').value) / 100;
  if (settings.volume > 0) settings.muted = false;
  applySound();
  update();
});
button('help-button', () => {
  const open = $('help').hidden;
  $('help').hidden = !open;
  $('help-button').setAttribute('aria-expanded', String(open));
});
button('help-close', () => {
  $('help').hidden = true;
  $('help-button').setAttribute('aria-expanded', 'false');
});

// The touch controls: shown on a touch screen, and from the first touch on the page. They take
// no focus, so that the picture keeps the keyboard.
let touchShown = coarse.matches;
window.addEventListener('pointerdown', (e) => {
  if (e.pointerType === 'touch' && !touchShown) {
    touchShown = true;
    update();
  }
});
for (const b of document.querySelectorAll('#touch button')) {
  b.addEventListener('pointerdown', (e) => e.preventDefault());
  b.addEventListener('click', () => {
    if (b.id === 'right') input.setRightHeld(!input.rightHeld);
    else input.tapKey(b.dataset.key);
    update();
  });
}

window.addEventListener('hashchange', () => show(location.hash.slice(1) || null));
document.addEventListener('visibilitychange', followVisibility);
// Leaving the page lets the sound device go; a page brought back from the browser's cache of
// pages starts afresh.
window.addEventListener('pagehide', () => sound.close());
window.addEventListener('pageshow', (e) => e.persisted && location.reload());
document.addEventListener('fullscreenchange', () => box.focus());
$('open-page').href = `./${location.hash}`;
window.addEventListener('hashchange', () => ($('open-page').href = `./${location.hash}`));

// A new version of the page (a new build on the server) waits until the visitor reloads.
if ('serviceWorker' in navigator && /^https?:$/.test(location.protocol) && !globalThis.VUX_INLINE) {
  navigator.serviceWorker.register('sw.js').then((reg) => {
    const offer = (worker) => {
      if (!worker || !navigator.serviceWorker.controller) return;
      const ready = () => worker.state === 'installed' && ($('update').hidden = false);
      ready() || worker.addEventListener('statechange', ready);
    };
    offer(reg.waiting);
    reg.addEventListener('updatefound', () => offer(reg.installing));
    $('update-button').addEventListener('click', () => {
      navigator.serviceWorker.addEventListener('controllerchange', () => location.reload());
      (reg.waiting ?? reg.installing)?.postMessage('take over');
    });
  }).catch(() => {});
}

// For tests and the curious: the page's state, and the frame on screen.
window.vux = {
  stats,
  inputLog,
  // The frame on screen, all taken at the same moment: its number, its indexed PNG, the colours
  // the screen gives it at its own size (RGBA), both in base 64, and whether the DAC changed
  // while it was drawn (then its lines have colours that the PNG's palette does not give).
  // The DAC and its bands come too, in base 64.
  shot: () => (shown ? { number: shown.number, png: base64(pc.indexedPNG(shown)),
                         rgba: base64(screen.readback()), mixed: shown.bands.length > 0, dac: base64(shown.dac),
                         bands: shown.bands.map((b) => ({ endRow: b.endRow, dac: base64(b.dac) })) } : null),
};

function base64(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(s);
}

applySound();
stats.program = location.hash.slice(1) in PROGRAMS ? location.hash.slice(1) : null;
if (embedded && !stats.program) stats.program = 'intro';
update();
if (stats.program) $('start').focus();
requestAnimationFrame(tick);
try {
  pc = await loadPC((loaded, total) => {
    stats.loading = { loaded, total };
    update();
  });
  if (params.has('time')) {
    ({ seconds: fixedTime = null, problem: timeProblem = null } = pc.timeFromText(params.get('time')));
  }
  if (timeProblem) {
    wanted = null;
    stats.program = null;
  }
  window.vux.ready = true;
  if (wanted) powerOnWhenHeard(wanted);
} catch (e) {
  stats.error = `The emulated PC could not be loaded (${e.message}). Reload the page to try again.`;
}
update();
