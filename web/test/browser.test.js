// The page in a real browser: Debian's Chromium, headless, driven by puppeteer-core against the
// site served by a plain static server on 127.0.0.1. The intro starts on a click, keeps the
// VGA's 59.7 frames a second of page time with its sound flowing, and a key ends it at the DOS
// prompt; pattern takes its "y", clicks step its pictures, right+left ends it. What the page
// shows is checked against the native runner: the page logs the input the PC took, frame by
// frame, and the runner replays it to the same frame, which must give the same PNG file.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import puppeteer from 'puppeteer-core';

import { nativeBuild, pngToRGBA, site, tempDir, webBuild } from './helpers.js';

const shots = path.join(webBuild, 'browser-shots');  // the page as it looked, for people
let server;
let browser;
let origin;
let work;

function findChromium() {
  if (process.env.VUX_CHROMIUM) return process.env.VUX_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = path.join(dir, name);
      try {
        fs.accessSync(p, fs.constants.X_OK);
        return p;
      } catch {}
    }
  }
  throw new Error('no chromium on PATH (or set VUX_CHROMIUM)');
}

before(async () => {
  work = tempDir('browser');
  fs.mkdirSync(shots, { recursive: true });
  server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', site],
                 { stdio: ['ignore', 'pipe', 'ignore'] });
  const port = await new Promise((resolve, reject) => {
    let out = '';
    server.stdout.on('data', (d) => {
      out += d;
      const m = /port (\d+)/.exec(out);
      if (m) resolve(Number(m[1]));
    });
    server.on('exit', () => reject(new Error(`the static server stopped: ${out}`)));
  });
  origin = `http://127.0.0.1:${port}`;
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'];
  // Chromium will not start as root with its sandbox; nobody else needs it turned off.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({ executablePath: findChromium(), headless: true, args,
                                     defaultViewport: { width: 1280, height: 1000 } });
});

after(async () => {
  await browser?.close();
  server?.kill();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function openPage(query) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  await page.goto(`${origin}/index.html${query}`);
  await page.waitForFunction(() => window.vux?.ready);
  return { page, errors };
}

const stats = (page) => page.evaluate(() => JSON.parse(JSON.stringify(window.vux.stats)));

async function waitFor(page, what, fn, arg, timeout = 20000) {
  try {
    await page.waitForFunction(fn, { timeout, polling: 50 }, arg);
  } catch (e) {
    throw new Error(`waiting for ${what}: ${e.message}; stats ${JSON.stringify(await stats(page))}`);
  }
}

// The frame on screen: number, PNG file and the RGBA the canvas was given.
async function shot(page) {
  const s = await page.evaluate(() => window.vux.shot());
  return { number: s.number, png: Buffer.from(s.png, 'base64'), rgba: Buffer.from(s.rgba, 'base64'),
           mixed: s.mixed };
}

// The page's input log up to frame `last` as a native input script.
function logToScript(log, last) {
  const lines = [];
  for (const e of log) {
    if (e.frame > last) break;
    if (e.type === 'key') {
      // A key pressed and let go (the tests hold no key across frames).
      if (e.down) lines.push(`${e.frame} key ${e.name}`);
    } else if (e.type === 'locks') {
      assert.ok(!e.caps && !e.num, 'a script has no lock states');
    } else if (e.type === 'mouse') {
      lines.push(`${e.frame} mouse ${e.x} ${e.y}`);
    } else {
      lines.push(`${e.frame} ${e.down ? 'press' : 'release'} ${e.button === 0 ? 'left' : 'right'}`);
    }
  }
  return `${lines.join('\n')}\n`;
}

// The runner's PNG of frame `s.number` (or of its last frame, when the run ends before it) with
// the page's input so far: it must be the page's, and the page's canvas must hold its colours.
async function expectNativeFrame(page, program, s, name) {
  const log = await page.evaluate(() => window.vux.inputLog);
  const script = path.join(work, `${name}.txt`);
  const png = path.join(work, `${name}.png`);
  fs.writeFileSync(script, logToScript(log, s.number));
  execFileSync(path.join(nativeBuild, 'bin', program),
               ['--headless', '--time', '0', '--input', script, '--frames', String(s.number), '--screenshot', png]);
  const native = fs.readFileSync(png);
  fs.writeFileSync(path.join(shots, `${name}-frame.png`), s.png);
  assert.ok(native.equals(s.png), `${name}: the page's frame ${s.number} is not the runner's`);
  // (A frame whose DAC changed while it was drawn shows each line in its own colours.)
  if (!s.mixed) {
    assert.ok(pngToRGBA(native).rgba.equals(s.rgba), `${name}: the canvas holds other colours than the frame's`);
  }
}

// The CPU time of the browser's processes (the browser, its renderer, GPU and utility processes)
// in seconds, from /proc.
function chromiumCpuSeconds() {
  const root = browser.process().pid;
  const parent = new Map();
  const cpu = new Map();
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parent.set(Number(pid), Number(fields[1]));
      cpu.set(Number(pid), Number(fields[11]) + Number(fields[12]));
    } catch {}
  }
  const tick = 100;  // USER_HZ
  let total = 0;
  for (const [pid, t] of cpu) {
    for (let p = pid; p > 1; p = parent.get(p)) {
      if (p === root) {
        total += t;
        break;
      }
    }
  }
  return total / tick;
}

test('the intro: a click starts it, 59.7 frames a second with sound, a key ends it', { timeout: 120000 }, async () => {
  const { page, errors } = await openPage('?time=0&record');
  await page.click('#run-intro');
  await waitFor(page, 'the intro in its 320x240 mode', () => window.vux.stats.frameNumber > 150 && !window.vux.stats.textMode);

  // Pace and sound over five seconds of page time.
  const t0 = await page.evaluate(() => ({ now: performance.now(), ...JSON.parse(JSON.stringify(window.vux.stats)) }));
  const cpu0 = chromiumCpuSeconds();
  const m0 = await page.metrics();
  await sleep(5000);
  const t1 = await page.evaluate(() => ({ now: performance.now(), ...JSON.parse(JSON.stringify(window.vux.stats)) }));
  const cpu1 = chromiumCpuSeconds();
  const m1 = await page.metrics();
  const seconds = (t1.now - t0.now) / 1000;
  const fps = (t1.frameNumber - t0.frameNumber) / seconds;
  // The sound's report comes four times a second, with the page time it arrived at.
  const soundRate = (1000 * (t1.sound.playedFrames - t0.sound.playedFrames)) / (t1.sound.at - t0.sound.at);
  console.log(`# intro in headless Chromium: ${fps.toFixed(2)} frames/s of page time, sound ${soundRate.toFixed(0)} frames/s, ` +
              `queue ${t1.sound.minMs.toFixed(1)}..${t1.sound.maxMs.toFixed(1)} ms (mean ${t1.sound.meanMs.toFixed(1)}), ` +
              `underruns ${t1.sound.underruns}, pacer restarts ${t1.restarts}; ` +
              `CPU: renderer main thread ${(100 * (m1.TaskDuration - m0.TaskDuration) / seconds).toFixed(1)}%, ` +
              `all Chromium processes ${(100 * (cpu1 - cpu0) / seconds).toFixed(1)}% of a core`);
  assert.ok(Math.abs(fps - 59.7) < 0.6, `${fps} frames a second`);
  assert.equal(t1.sound.state, 'on');
  assert.ok(Math.abs(soundRate - 44100) < 44100 * 0.03, `${soundRate} sound frames a second`);
  assert.equal(t1.sound.underruns, t0.sound.underruns, 'the sound ran dry');
  assert.equal(t1.restarts, 0, 'the pacer had to restart');

  // A stall (the page busy for 0.6 s): the show picks up from there at its own pace instead of
  // racing through the frames it missed.
  const before = await stats(page);
  await page.evaluate(() => {
    const start = performance.now();
    while (performance.now() - start < 600);
  });
  await sleep(300);
  const s0 = await page.evaluate(() => ({ now: performance.now(), ...JSON.parse(JSON.stringify(window.vux.stats)) }));
  await sleep(2000);
  const s1 = await page.evaluate(() => ({ now: performance.now(), ...JSON.parse(JSON.stringify(window.vux.stats)) }));
  assert.equal(s1.restarts, before.restarts + 1, 'the stall was not picked up once');
  const after = (s1.frameNumber - s0.frameNumber) / ((s1.now - s0.now) / 1000);
  assert.ok(Math.abs(after - 59.7) < 1.5, `${after} frames a second after the stall`);
  assert.ok(s0.frameNumber - before.frameNumber < 60 * 0.6, 'the missed frames were raced through');

  const mid = await shot(page);
  await expectNativeFrame(page, 'intro', mid, 'intro-running');
  await page.screenshot({ path: path.join(shots, 'intro-running.png') });

  // A key ends it; the DOS prompt stays on screen with a button to power on again.
  await page.keyboard.press('Space');
  await waitFor(page, 'the end of the intro', () => window.vux.stats.ended);
  const end = await stats(page);
  assert.equal(end.textMode, true);
  assert.equal(await page.$eval('#again', (b) => !b.hidden), true, 'no button to power on again');
  await expectNativeFrame(page, 'intro', await shot(page), 'intro-end');
  await page.screenshot({ path: path.join(shots, 'intro-end.png') });

  await page.click('#again');
  await waitFor(page, 'the intro again', () => window.vux.stats.running && window.vux.stats.frameNumber > 10);
  assert.deepEqual(errors, []);
  await page.close();
});

test('pattern: "y", clicks step the pictures, right+left ends it', { timeout: 120000 }, async () => {
  const { page, errors } = await openPage('?time=0&record');
  await page.click('#run-pattern');
  await waitFor(page, 'the question', () => window.vux.stats.frameNumber > 40);
  await page.keyboard.press('KeyY');
  await sleep(300);
  const box = await page.$eval('#screen', (c) => {
    const r = c.getBoundingClientRect();
    return { x: r.left, y: r.top, w: r.width, h: r.height };
  });
  const at = (fx, fy) => [box.x + fx * box.w, box.y + fy * box.h];
  await page.mouse.click(...at(0.5, 0.5));
  await waitFor(page, 'mode 13h', () => !window.vux.stats.textMode);

  // Each click steps on to another picture (a picture takes a moment to draw).
  const pictures = [];
  for (let k = 0; k < 3; ++k) {
    await sleep(2500);
    const s = await shot(page);
    pictures.push(s);
    if (k === 0) await page.screenshot({ path: path.join(shots, 'pattern-running.png') });
    for (const [fx, fy] of [[0.1, 0.1], [0.9, 0.2], [0.6, 0.9], [0.3, 0.6]]) {
      await page.mouse.move(...at(fx, fy), { steps: 5 });
      await sleep(100);
    }
    await page.mouse.click(...at(0.05, 0.05));
  }
  const indices = pictures.map((s) => pngToRGBA(s.png).indices.toString('base64'));
  assert.equal(new Set(indices).size, pictures.length, 'a click did not change the picture');
  for (const [k, s] of pictures.entries()) await expectNativeFrame(page, 'pattern', s, `pattern-pair${k + 1}`);
  const running = await stats(page);
  assert.equal(running.textMode, false);
  assert.equal(await page.$eval('#screen', (c) => getComputedStyle(c).cursor), 'none', 'the pointer shows in mode 13h');

  // Both buttons held: the rest of the pass flashes by and the program ends.
  await page.mouse.down({ button: 'right' });
  await page.mouse.down({ button: 'left' });
  await waitFor(page, 'the end of pattern', () => window.vux.stats.ended);
  await page.mouse.up({ button: 'left' });
  await page.mouse.up({ button: 'right' });
  const end = await stats(page);
  assert.equal(end.textMode, true);
  await expectNativeFrame(page, 'pattern', await shot(page), 'pattern-end');
  await page.screenshot({ path: path.join(shots, 'pattern-end.png') });
  assert.deepEqual(errors, []);
  await page.close();
});

test('full screen on the button and on Alt+Enter; the picture stays 4:3 and sharp', { timeout: 60000 }, async () => {
  const { page, errors } = await openPage('?time=0#intro');
  const layout = () => page.evaluate(() => {
    const c = document.getElementById('screen');
    const r = c.getBoundingClientRect();
    return { full: document.fullscreenElement?.id ?? null, w: c.width, h: c.height,
             cssW: r.width * devicePixelRatio, cssH: r.height * devicePixelRatio };
  });
  // Whole multiples of the intro's 320x240 in the canvas, shown over the largest 4:3 area
  // (rounded down to whole pixels), stretched by less than 2.
  const expectSharp43 = (l) => {
    assert.ok(Math.abs(l.cssW * 3 - l.cssH * 4) < 4, `shown at ${l.cssW}x${l.cssH}`);
    assert.ok(l.w % 320 === 0 && l.h % 240 === 0, `canvas ${l.w}x${l.h}`);
    assert.ok(l.cssW >= l.w && l.cssW < 2 * l.w && l.cssH >= l.h && l.cssH < 2 * l.h, JSON.stringify(l));
  };
  await waitFor(page, 'the intro in its 320x240 mode', () => !window.vux.stats.textMode);
  const windowed = await layout();
  assert.equal(windowed.full, null);
  expectSharp43(windowed);
  await page.click('#full');
  await waitFor(page, 'full screen', () => document.fullscreenElement !== null);
  await sleep(200);
  const full = await layout();
  assert.equal(full.full, 'box');
  expectSharp43(full);
  await page.keyboard.down('Alt');
  await page.keyboard.press('Enter');
  await page.keyboard.up('Alt');
  await waitFor(page, 'the window again', () => document.fullscreenElement === null);
  await sleep(200);
  assert.deepEqual(await layout(), windowed);
  assert.deepEqual(errors, []);
  await page.close();
});

test('?time= is checked as --time is: a value it refuses starts nothing and the page says why', { timeout: 120000 }, async () => {
  const refused = { abc: 'abc', NaN: 'NaN', '-5': '-5', '1e300': '1e300', Infinity: 'Infinity', '': '',
                    '4294967296': '4294967296', '%00': '\\0', '%1B%5B2J': '\\e[2J' };
  for (const [value, shown] of Object.entries(refused)) {
    // The page powers the program of the address on before it is ready, or not at all.
    const { page, errors } = await openPage(`?time=${value}#intro`);
    const [status, disabled, s] = await page.evaluate(() => [
      document.getElementById('status').textContent,
      [...document.querySelectorAll('button[data-program]')].map((b) => b.disabled),
      window.vux.stats]);
    assert.equal(status, `The address's ?time= needs whole seconds since 1970 (0 to 4294967295), not '${shown}'.`, value);
    assert.deepEqual(disabled, [true, true], value);
    assert.equal(s.program, null, value);
    assert.equal(s.framesRun, 0, value);
    await page.click('#run-intro');
    const after = await stats(page);
    assert.ok(after.program === null && after.framesRun === 0, `${value}: the disabled button started a run`);
    assert.deepEqual(errors, [], value);
    await page.close();
  }
  // A time it takes starts the program at once, as before.
  const { page, errors } = await openPage('?time=4294967295#intro');
  await waitFor(page, 'frames', () => window.vux.stats.framesRun > 10);
  assert.equal(await page.evaluate(() => document.getElementById('status').textContent.includes('?time=')), false);
  assert.deepEqual(errors, []);
  await page.close();
});
