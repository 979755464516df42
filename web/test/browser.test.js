// The page in a real browser, headless: Debian's Chromium or Firefox ESR (VUX_BROWSER), driven
// by puppeteer-core against the site served on 127.0.0.1, playing its sound into a null sink of
// a sound server of the test's own. What the page shows is checked against the native runner:
// the page logs the input the PC took, frame by frame, and the runner replays it to the same
// frame, which must give the same PNG file.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, afterEach, before, test } from 'node:test';

import { launchBrowser, processTree, processTreeCpuSeconds, serveSite, sleep, startNullSink } from './browsers.js';
import { NativeRun, loadPC, nativeBuild, pngToRGBA, site, tempDir, webBuild } from './helpers.js';

const engine = process.env.VUX_BROWSER ?? 'chromium';
const chromium = engine === 'chromium';
const shots = path.join(webBuild, `browser-shots-${engine}`);  // the page as it looked, for people
let server;
let browser;
let sink;
let work;

before(async () => {
  work = tempDir(`browser-${engine}`);
  fs.mkdirSync(shots, { recursive: true });
  sink = await startNullSink(path.join(work, 'sound'));
  assert.ok(sink, 'no PulseAudio for the browser to play into');
  browser = await launchBrowser(engine, { dir: work, env: sink.env });
  server = await serveSite(site);
});

// Headless Firefox, playing into the null sink on a busy machine, now and then stops answering
// for half a minute or more, whatever page it shows. A test that times out there runs once more
// in a fresh browser, and says so; one that fails for any other reason, or twice, fails.
async function freshBrowser() {
  const old = browser;
  browser = null;
  await Promise.race([old?.close(), sleep(10000)]).catch(() => {});
  old?.process()?.kill('SIGKILL');
  browser = await launchBrowser(engine, { dir: work, env: sink.env });
}
// Whether a browser that does not answer is working (only slow) or waiting (stalled): the CPU
// its processes take over two seconds, and the state each of them is in.
async function howBusy() {
  const pid = browser?.process()?.pid;
  if (!pid) return 'no browser process';
  const c0 = processTreeCpuSeconds(pid);
  await sleep(2000);
  const tree = processTree(pid);
  const cpu = (tree.reduce((a, p) => a + p.cpu, 0) - c0) / 2;
  const states = tree.map((p) => p.state).join('');
  return `its ${tree.length} processes took ${(100 * cpu).toFixed(0)}% of a core over 2 s, in states ${states}`;
}
function engineTest(name, options, fn) {
  const again = engine === 'firefox';
  test(name, { ...options, timeout: (options.timeout ?? 60000) * (again ? 3 : 1) }, async () => {
    try {
      await fn();
    } catch (e) {
      if (!again || !/timed out|exceeded/i.test(String(e?.message))) throw e;
      console.log(`# ${engine} did not answer (${String(e.message).split('\n')[0]}); ${await howBusy()}: once more in a fresh browser`);
      await Promise.all(pages.splice(0).map((p) => Promise.race([p.close(), sleep(5000)]).catch(() => {})));
      await freshBrowser();
      await fn();
    }
  });
}

after(async () => {
  await browser?.close();
  server?.close();
  await sink?.stop();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

// A new tab in front, closed after its test.
const pages = [];
async function newPage() {
  const page = await browser.newPage();
  pages.push(page);
  await page.bringToFront();
  return page;
}
afterEach(async () => {
  for (const p of pages.splice(0)) await p.close().catch(() => {});
});

// A page at `address` (relative to the served site, or a whole URL); `prepare(page)` runs
// before it loads.
async function openPage(address, { origin = server.origin, prepare } = {}) {
  const page = await newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  if (prepare) await prepare(page);
  await page.goto(/^\w+:/.test(address) ? address : `${origin}/${address}`);
  await page.waitForFunction(() => window.vux !== undefined, { timeout: 20000 });
  return { page, errors };
}

const stats = (page) => page.evaluate(() => JSON.parse(JSON.stringify(window.vux.stats)));
const timed = (page) => page.evaluate(() => ({ now: performance.now(), ...JSON.parse(JSON.stringify(window.vux.stats)) }));

async function waitFor(page, what, fn, arg, timeout = 20000) {
  try {
    await page.waitForFunction(fn, { timeout, polling: 50 }, arg);
  } catch (e) {
    throw new Error(`waiting for ${what}: ${e.message}; stats ${JSON.stringify(await stats(page).catch(() => null))}`);
  }
}

const focused = (page) => page.evaluate(() => document.activeElement?.id || document.activeElement?.tagName);
const visible = (page, selector) => page.$eval(selector, (e) => !e.closest('[hidden]') && e.getClientRects().length > 0);

// The frame on screen: number, PNG file, the RGBA the screen gives it, and its bands.
async function shot(page) {
  const s = await page.evaluate(() => window.vux.shot());
  return { number: s.number, png: Buffer.from(s.png, 'base64'), rgba: Buffer.from(s.rgba, 'base64'), mixed: s.mixed };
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

function runNative(program, script, frames, png) {
  const file = path.join(work, `${path.basename(png, '.png')}.txt`);
  fs.writeFileSync(file, script);
  execFileSync(path.join(nativeBuild, 'bin', program),
               ['--headless', '--time', '0', '--input', file, '--frames', String(frames), '--screenshot', png]);
  return fs.readFileSync(png);
}

// The runner's PNG of frame `s.number` (or of its last frame, when the run ends before it) with
// the page's input so far: it must be the page's, and the screen must hold its colours.
async function expectNativeFrame(page, program, s, name) {
  const log = await page.evaluate(() => window.vux.inputLog);
  const native = runNative(program, logToScript(log, s.number), s.number, path.join(work, `${name}.png`));
  fs.writeFileSync(path.join(shots, `${name}-frame.png`), s.png);
  assert.ok(native.equals(s.png), `${name}: the page's frame ${s.number} is not the runner's`);
  // (A frame whose DAC changed while it was drawn shows each line in its own colours.)
  if (!s.mixed) assert.ok(pngToRGBA(native).rgba.equals(s.rgba), `${name}: the screen holds other colours than the frame's`);
}

async function pictureBox(page) {
  const box = await page.$eval('#screen', (c) => {
    const r = c.getBoundingClientRect();
    return { x: r.left, y: r.top, w: r.width, h: r.height };
  });
  return (fx, fy) => [box.x + fx * box.w, box.y + fy * box.h];
}

// Every download the page starts, kept in the page instead of saved: its name and bytes.
const catchDownloads = (page) => page.evaluateOnNewDocument(() => {
  window.downloads = [];
  const click = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function () {
    if (!this.download) return click.call(this);
    const name = this.download;
    fetch(this.href).then((r) => r.arrayBuffer()).then((b) => {
      let s = '';
      for (const c of new Uint8Array(b)) s += String.fromCharCode(c);
      window.downloads.push({ name, png: btoa(s) });
    });
  };
});

engineTest(`${engine}: the intro from its start button, with sound at 59.7 frames a second; a key ends it`, { timeout: 120000 }, async () => {
  const { page, errors } = await openPage('index.html?time=0&record#intro');
  assert.equal(await page.$eval('#start', (b) => b.textContent), 'Click to startIntro');
  assert.equal(await focused(page), 'start');
  // Nothing runs, and no key goes anywhere, before the click.
  await page.keyboard.press('KeyA');
  await sleep(300);
  assert.equal((await stats(page)).running, false);
  await page.click('#start');
  await waitFor(page, 'the intro in its 320x240 mode', () => window.vux.stats.frameNumber > 150 && !window.vux.stats.textMode);
  assert.equal(await focused(page), 'box');
  assert.equal(await visible(page, '#overlay'), false);

  // Pace and sound over five seconds of page time.
  const t0 = await timed(page);
  await sleep(5000);
  const t1 = await timed(page);
  const seconds = (t1.now - t0.now) / 1000;
  const fps = (t1.frameNumber - t0.frameNumber) / seconds;
  // The sound's report comes four times a second, with the page time it arrived at.
  const soundRate = (1000 * (t1.sound.playedFrames - t0.sound.playedFrames)) / (t1.sound.at - t0.sound.at);
  console.log(`# intro in ${engine} (${t1.renderer}): ${fps.toFixed(2)} frames/s, sound ${soundRate.toFixed(0)} frames/s, ` +
              `queue ${t1.sound.minMs.toFixed(1)}..${t1.sound.maxMs.toFixed(1)} ms (mean ${t1.sound.meanMs.toFixed(1)}, target ${t1.sound.targetMs.toFixed(0)}), ` +
              `rate ${t1.sound.rate.toFixed(4)}, underruns ${t1.sound.underruns}, pacer restarts ${t1.restarts}`);
  assert.ok(Math.abs(fps - 59.7) < 0.6, `${fps} frames a second`);
  assert.match(t1.sound.state, /^on/);
  assert.ok(Math.abs(soundRate - 44100 * (t1.sound.state === 'on' ? 1 : 48000 / 44100)) < 44100 * 0.03, `${soundRate} sound frames a second`);
  assert.equal(t1.sound.underruns, t0.sound.underruns, 'the sound ran dry');
  assert.ok(Math.abs(t1.sound.meanMs - t1.sound.targetMs) < 25, `the sound's queue at ${t1.sound.meanMs} ms, for ${t1.sound.targetMs}`);
  assert.equal(t1.restarts, 0, 'the pacer had to restart');

  // A stall (the page busy for 0.6 s): the show picks up from there at its own pace instead of
  // racing through the frames it missed.
  const before = await stats(page);
  await page.evaluate(() => {
    const start = performance.now();
    while (performance.now() - start < 600);
  });
  await sleep(300);
  const s0 = await timed(page);
  await sleep(2000);
  const s1 = await timed(page);
  assert.equal(s1.restarts, before.restarts + 1, 'the stall was not picked up once');
  const rate = (s1.frameNumber - s0.frameNumber) / ((s1.now - s0.now) / 1000);
  assert.ok(Math.abs(rate - 59.7) < 1.5, `${rate} frames a second after the stall`);
  assert.ok(s0.frameNumber - before.frameNumber < 60 * 0.6, 'the missed frames were raced through');

  const mid = await shot(page);
  await expectNativeFrame(page, 'intro', mid, 'intro-running');
  await page.screenshot({ path: path.join(shots, 'intro-running.png') });

  // The first key reaches the PC and ends the intro; the DOS prompt stays on screen with a
  // button to power on again.
  await page.keyboard.press(' ');
  await waitFor(page, 'the end of the intro', () => window.vux.stats.ended);
  assert.equal((await stats(page)).textMode, true);
  assert.equal(await visible(page, '#again'), true, 'no button to power on again');
  await expectNativeFrame(page, 'intro', await shot(page), 'intro-end');
  await page.screenshot({ path: path.join(shots, 'intro-end.png') });

  await page.click('#again');
  await waitFor(page, 'the intro again', () => window.vux.stats.running && window.vux.stats.frameNumber > 10);
  assert.equal(await focused(page), 'box');
  assert.deepEqual(errors, []);
  await page.close();
});

engineTest(`${engine}: pattern from its button: "y", clicks step the pictures, right+left ends it`, { timeout: 120000 }, async () => {
  const { page, errors } = await openPage('index.html?time=0&record');
  assert.equal(await visible(page, '#hello'), true);
  await waitFor(page, 'the PC', () => window.vux.ready);
  await page.click('#run-pattern');
  assert.equal(await page.evaluate(() => location.hash), '#pattern');
  await waitFor(page, 'the question', () => window.vux.stats.frameNumber > 40);
  await page.keyboard.press('KeyY');
  await sleep(300);
  const at = await pictureBox(page);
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
  assert.equal((await stats(page)).textMode, false);
  assert.equal(await page.$eval('#screen', (c) => getComputedStyle(c).cursor), 'none', 'the pointer shows in mode 13h');

  // Both buttons held: the rest of the pass flashes by and the program ends.
  await page.mouse.down({ button: 'right' });
  await page.mouse.down({ button: 'left' });
  await waitFor(page, 'the end of pattern', () => window.vux.stats.ended);
  await page.mouse.up({ button: 'left' });
  await page.mouse.up({ button: 'right' });
  assert.equal((await stats(page)).textMode, true);
  await expectNativeFrame(page, 'pattern', await shot(page), 'pattern-end');
  await page.screenshot({ path: path.join(shots, 'pattern-end.png') });
  assert.deepEqual(errors, []);
  await page.close();
});

engineTest(`${engine}: focus: a ring on the picture, Ctrl+Alt+G leaves it, the buttons give it back, the browser's keys stay its own`, { timeout: 90000 }, async () => {
  const { page, errors } = await openPage('index.html?time=0&record#intro', { prepare: catchDownloads });
  await waitFor(page, 'the PC', () => window.vux.ready);
  await page.click('#start');
  await waitFor(page, 'the intro', () => window.vux.stats.frameNumber > 30);
  assert.equal(await focused(page), 'box');
  assert.notEqual(await page.$eval('#box', (b) => getComputedStyle(b, '::after').boxShadow), 'none', 'no focus ring');
  assert.deepEqual(await page.$eval('#screen', (c) => [c.getAttribute('role'), c.getAttribute('aria-label')]),
                   ['img', "The PC's screen, running the intro"]);

  // The browser's keys: not held back by the page (the test holds them back after it, so that
  // the page stays), and none of them reaches the PC, which would end the intro.
  await page.evaluate(() => {
    window.browserKeys = [];
    window.addEventListener('keydown', (e) => {
      if (!window.browserKeys || e.code === 'ControlLeft' || e.code === 'AltLeft') return;
      window.browserKeys.push(`${e.code}${e.defaultPrevented ? ' held back' : ''}`);
      e.preventDefault();
    });
  });
  // (Not the keys a browser keeps from pages altogether, such as Ctrl+T: those would open a tab.)
  for (const [mods, key] of [[[], 'F5'], [['Control'], 'KeyR'], [['Control'], 'KeyL'], [[], 'F11'], [['Alt'], 'ArrowLeft']]) {
    for (const m of mods) await page.keyboard.down(m);
    await page.keyboard.press(key);
    for (const m of mods.reverse()) await page.keyboard.up(m);
  }
  await sleep(300);
  assert.deepEqual(await page.evaluate(() => window.browserKeys), ['F5', 'KeyR', 'KeyL', 'F11', 'ArrowLeft']);
  await page.evaluate(() => (window.browserKeys = null));
  assert.equal((await stats(page)).running, true, 'a browser key reached the PC');

  // Ctrl+Alt+G: the keyboard goes to the bar, and Tab moves along it; the PC has no G.
  const logged = (await page.evaluate(() => window.vux.inputLog)).length;
  await page.keyboard.down('Control');
  await page.keyboard.down('Alt');
  await page.keyboard.press('KeyG');
  await page.keyboard.up('Alt');
  await page.keyboard.up('Control');
  assert.equal(await focused(page), 'run-intro');
  await page.keyboard.press('Tab');
  assert.equal(await focused(page), 'run-pattern');
  await page.keyboard.press('KeyQ');  // to the button, not the PC
  await sleep(300);
  const log = (await page.evaluate(() => window.vux.inputLog)).slice(logged);
  assert.deepEqual(log.filter((e) => e.type === 'key' && e.down).map((e) => e.name), ['LeftCtrl', 'LeftAlt'],
                   'only the modifiers went to the PC');
  assert.equal((await stats(page)).running, true);

  // The buttons give the keyboard back to the picture: after the help and a screenshot, the
  // next key reaches the PC.
  await page.click('#help-button');
  assert.equal(await visible(page, '#help'), true);
  assert.equal(await focused(page), 'box');
  await page.click('#help-close');
  assert.equal(await visible(page, '#help'), false);
  await page.click('#shot');
  assert.equal(await focused(page), 'box');
  await waitFor(page, 'the screenshot', () => window.downloads.length === 1);
  await page.keyboard.press('KeyQ');
  await waitFor(page, 'the end of the intro', () => window.vux.stats.ended);
  assert.deepEqual(errors, []);
  await page.close();
});

engineTest(`${engine}: without an audio device the programs run silent and Screenshot and F12 save the frame as the runner does`, { timeout: 60000 }, async () => {
  const { page, errors } = await openPage('index.html?time=0#pattern', {
    prepare: async (p) => {
      await catchDownloads(p);
      await p.evaluateOnNewDocument(() => {
        window.AudioContext = class {
          constructor() {
            throw new DOMException('no audio device', 'NotSupportedError');
          }
        };
      });
    },
  });
  await page.click('#start');
  await waitFor(page, 'pattern', () => window.vux.stats.running && window.vux.stats.frameNumber > 20);
  assert.match((await stats(page)).sound.state, /^unavailable/);
  assert.equal(await page.$eval('#status', (s) => s.textContent), 'No sound in this browser.');
  assert.equal(await page.$eval('#shot', (b) => b.disabled), false);
  await page.click('#shot');
  await page.keyboard.press('F12');
  await waitFor(page, 'two screenshots', () => window.downloads.length === 2);
  assert.equal(await focused(page), 'box');
  // Each file the frame its name numbers, byte for byte as the runner saves it (no input yet).
  for (const d of await page.evaluate(() => window.downloads)) {
    const number = Number(/^pattern-(\d{6})\.png$/.exec(d.name)?.[1]);
    assert.ok(number > 0, d.name);
    const png = Buffer.from(d.png, 'base64');
    const { width, height } = pngToRGBA(png);
    assert.deepEqual([width, height], [720, 400], 'the text screen');
    const native = runNative('pattern', '', number, path.join(work, `download-${number}.png`));
    assert.ok(native.equals(png), `${d.name} is not the runner's frame ${number}`);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

engineTest(`${engine}: Inside shows the inside view beside the picture, drawn from the frame on screen; the frames stay the runner's`, { timeout: 90000 }, async () => {
  const { page, errors } = await openPage('index.html?time=0&record#intro');
  await page.click('#start');
  await waitFor(page, 'the intro in its 320x240 mode', () => window.vux.stats.frameNumber > 200 && !window.vux.stats.textMode);
  const rect = (selector) => page.$eval(selector, (e) => {
    const r = e.getBoundingClientRect();
    return { x: r.left, y: r.top, w: r.width, h: r.height };
  });
  const alone = await rect('#screen');
  await page.click('#inside-button');
  assert.equal(await page.$eval('#inside-button', (b) => b.getAttribute('aria-pressed')), 'true');
  assert.equal(await focused(page), 'box');
  assert.equal(await visible(page, '#inside'), true);
  // The view at a whole multiple of its 1104 x 600 on the right, the picture in what it leaves.
  const view = await rect('#inside');
  const picture = await rect('#screen');
  const dpr = await page.evaluate(() => devicePixelRatio);
  const scale = (view.w * dpr) / 1104;
  assert.ok(scale >= 1 && Math.abs(scale - Math.round(scale)) < 0.01, `the view at ${scale} times`);
  assert.ok(Math.abs(view.h * dpr - 600 * Math.round(scale)) < 1, `the view ${view.w}x${view.h}`);
  assert.ok(picture.x + picture.w <= view.x + 0.5, 'the picture reaches under the view');
  assert.ok(picture.w < alone.w, 'the picture kept its width');
  assert.ok(Math.abs(picture.w * 3 - picture.h * 4) < 2, `the picture ${picture.w}x${picture.h}, not 4:3`);
  // In the same moment: the DAC of the frame on screen, and the view's palette grid (8 pixels an
  // entry from 8,450 of the view), which shows it.
  await sleep(500);
  const { dac, grid } = await page.evaluate(() => {
    const c = document.getElementById('inside');
    const pixels = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const cells = [];
    for (let e = 0; e < 256; ++e) {
      const i = 4 * ((450 + Math.floor(e / 16) * 8 + 4) * c.width + 8 + (e % 16) * 8 + 4);
      cells.push([pixels[i], pixels[i + 1], pixels[i + 2]]);
    }
    return { dac: window.vux.shot().dac, grid: cells };
  });
  const want = Buffer.from(dac, 'base64');
  const expand = (c) => (c << 2) | (c >> 4);
  for (let e = 0; e < 256; ++e) {
    assert.deepEqual(grid[e], [0, 1, 2].map((k) => expand(want[3 * e + k])), `DAC entry ${e}`);
  }
  fs.writeFileSync(path.join(shots, 'inside.png'), await page.screenshot());
  // The PC's frames are the runner's with the view shown.
  await expectNativeFrame(page, 'intro', await shot(page), 'inside');
  await page.click('#inside-button');
  assert.equal(await visible(page, '#inside'), false);
  await waitFor(page, 'the picture back at its width', (w) => document.getElementById('screen').getBoundingClientRect().width === w, alone.w);
  assert.deepEqual(errors, []);
  await page.close();
});

engineTest(`${engine}: a hidden page pauses the PC and its sound, and goes on from the same frame`, { timeout: 60000 }, async () => {
  const { page, errors } = await openPage('index.html?time=0#intro');
  await page.click('#start');
  await waitFor(page, 'the intro with its sound', () => window.vux.stats.frameNumber > 200 && window.vux.stats.sound.playedFrames > 0);
  const other = await newPage();
  // The PC stopped, and the sound's own report from the moment it was paused.
  await waitFor(page, 'the pause', () => window.vux.stats.paused && window.vux.stats.sound.paused, undefined, 10000);
  const paused = await stats(page);
  await sleep(2500);
  const still = await stats(page);
  assert.equal(still.frameNumber, paused.frameNumber, 'frames ran while the page was hidden');
  assert.equal(still.sound.playedFrames, paused.sound.playedFrames, 'sound played while the page was hidden');

  // When the page is shown again, in the page's time.
  await page.evaluate(() => document.addEventListener('visibilitychange', () => (window.shownAt = performance.now()), { once: true }));
  await page.bringToFront();
  await waitFor(page, 'the page back', () => !window.vux.stats.paused);
  const back = await timed(page);
  await sleep(3000);
  const later = await timed(page);
  const shownAt = await page.evaluate(() => window.shownAt);
  await other.close();
  // The frame the PC waited at is the next one shown: nothing was left out or raced through
  // (however long the test took to see the page back).
  const ahead = later.frameNumber - paused.pausedAt - (59.7 * (later.now - shownAt)) / 1000;
  assert.ok(ahead < 10, `from frame ${paused.pausedAt} on to ${later.frameNumber} in ${later.now - shownAt} ms`);
  const rate = (later.frameNumber - back.frameNumber) / ((later.now - back.now) / 1000);
  assert.ok(Math.abs(rate - 59.7) < 1.5, `${rate} frames a second after the pause`);
  assert.equal(later.restarts, 0, 'the pause was taken for a stall');
  assert.equal(later.sound.underruns, paused.sound.underruns, 'the sound ran dry');
  assert.ok(later.sound.playedFrames > still.sound.playedFrames + 44100 * 2,
            `the sound did not go on: ${JSON.stringify([still.sound, later.sound])}`);
  assert.deepEqual(errors, []);
  await page.close();
});

engineTest(`${engine}: the address: a new #program switches, and the address follows the program`, { timeout: 60000 }, async () => {
  const { page, errors } = await openPage('index.html?time=0#intro');
  await page.click('#start');
  await waitFor(page, 'the intro', () => window.vux.stats.program === 'intro' && window.vux.stats.frameNumber > 60);
  const before = await stats(page);
  await page.evaluate(() => (location.hash = '#pattern'));
  await waitFor(page, 'pattern', () => window.vux.stats.program === 'pattern' && window.vux.stats.running);
  assert.equal((await stats(page)).powerOns, before.powerOns + 1, 'pattern on the machine of the intro');
  await page.evaluate(() => history.back());
  await waitFor(page, 'the intro again', () => window.vux.stats.program === 'intro' && window.vux.stats.running);
  await page.click('#run-pattern');
  assert.equal(await page.evaluate(() => location.hash), '#pattern');
  assert.equal((await stats(page)).program, 'pattern');
  // No program named: the chooser.
  await page.evaluate(() => (location.hash = ''));
  await waitFor(page, 'the chooser', () => window.vux.stats.program === null && !window.vux.stats.running);
  assert.equal(await visible(page, '#hello'), true);
  assert.deepEqual(errors, []);
  await page.close();
});

engineTest(`${engine}: the page in one file runs opened from disk`, { timeout: 60000 }, async () => {
  const { page, errors } = await openPage(`file://${path.join(site, 'vux-offline.html')}?time=0#pattern`);
  await page.click('#start');
  await waitFor(page, 'pattern', () => window.vux.stats.running && window.vux.stats.frameNumber > 30);
  await waitFor(page, 'its sound', () => /^on/.test(window.vux.stats.sound.state) && window.vux.stats.sound.playedFrames > 0);
  await page.keyboard.press('KeyY');
  await waitFor(page, 'the answer', () => window.vux.inputLog === null && window.vux.stats.frameNumber > 60);
  assert.deepEqual(errors, []);
  await page.close();
});

engineTest(`${engine}: after a first visit the page opens and runs offline`, { timeout: 60000 }, async () => {
  const own = await serveSite(site);
  try {
    const { page, errors } = await openPage('index.html?time=0#intro', { origin: own.origin });
    const cached = await page.evaluate(async () => {
      await navigator.serviceWorker.ready;
      const name = (await caches.keys()).find((k) => k.startsWith('vux-'));
      return name ? (await (await caches.open(name)).keys()).map((r) => new URL(r.url).pathname) : [];
    });
    for (const f of ['/', '/index.html', '/page.js', '/vux.js', '/vux.wasm', '/sound.js']) assert.ok(cached.includes(f), `${f} not kept`);
    own.close();
    await page.reload();
    await waitFor(page, 'the PC, offline', () => window.vux?.ready);
    assert.equal(await page.evaluate(() => fetch('/not-kept.txt').then(() => 'fetched', () => 'offline')), 'offline');
    await page.click('#start');
    await waitFor(page, 'the intro', () => window.vux.stats.running && window.vux.stats.frameNumber > 60);
    assert.deepEqual(errors.filter((e) => !/not-kept|NetworkError|Failed to fetch|ERR_FAILED/.test(e)), []);
    await page.close();
  } finally {
    own.close();
  }
});

engineTest(`${engine}: a new build replaces the one kept offline when the visitor reloads from its notice`, { timeout: 60000 }, async () => {
  const copy = path.join(work, 'site-copy');
  fs.cpSync(site, copy, { recursive: true });
  const own = await serveSite(copy);
  try {
    const { page, errors } = await openPage('index.html?time=0', { origin: own.origin });
    const kept = () => page.evaluate(async () => (await caches.keys()).filter((k) => k.startsWith('vux-')));
    await waitFor(page, 'the service worker in charge', () => navigator.serviceWorker.controller !== null);
    assert.equal((await kept()).length, 1);
    // The new build: another version of the service worker, another page.
    const edit = (name, from, to) => {
      const text = fs.readFileSync(path.join(copy, name), 'utf8');
      assert.ok(from.test(text), `${name}: ${from}`);
      fs.writeFileSync(path.join(copy, name), text.replace(from, to));
    };
    edit('sw.js', /const VERSION = '[0-9a-f]+'/, "const VERSION = 'next'");
    edit('index.html', /<title>[^<]*<\/title>/, '<title>The next build</title>');
    // The old one still serves the page while the new one is fetched beside it.
    await page.reload();
    await waitFor(page, 'the notice of a new version', () => !document.getElementById('update').hidden);
    assert.equal(await page.title(), 'VUX: intro and pattern');
    await page.click('#update-button');
    await waitFor(page, 'the new build', () => document.title === 'The next build');
    await waitFor(page, 'the old version gone', async () => {
      const names = (await caches.keys()).filter((k) => k.startsWith('vux-'));
      return names.length === 1 && names[0] === 'vux-next';
    });
    assert.deepEqual(errors, []);
  } finally {
    own.close();
  }
});

engineTest(`${engine}: loading: its progress, a click before the end kept; a missing module or loader said, and no JavaScript`, { timeout: 60000 }, async () => {
  const slow = await serveSite(site, { slowMs: 3000 });
  const missing = await serveSite(site, { hide: ['vux.wasm'] });
  const noLoader = await serveSite(site, { hide: ['vux.js'] });
  try {
    const { page } = await openPage('index.html?time=0#intro', { origin: slow.origin });
    await page.click('#start');
    await waitFor(page, 'the progress', () => /^Loading the PC: \d+ of \d+ KB$/.test(document.getElementById('starting-text').textContent));
    await waitFor(page, 'the intro, started by the click', () => window.vux.stats.running && window.vux.stats.frameNumber > 10);
    assert.equal((await stats(page)).loading.total, fs.statSync(path.join(site, 'vux.wasm')).size);
    await page.close();

    for (const [srv, said] of [[missing, /vux\.wasm: 404/], [noLoader, /vux\.js could not be loaded/]]) {
      const { page: p } = await openPage('index.html#intro', { origin: srv.origin });
      await waitFor(p, 'the error', () => !document.getElementById('error').hidden);
      assert.match(await p.$eval('#error', (e) => e.textContent), said);
      assert.equal(await p.$eval('#run-intro', (b) => b.disabled), true);
      assert.equal(await visible(p, '#overlay'), false);
      await p.close();
    }
    // Without JavaScript (where the browser lets a test turn it off): only the message saying
    // so, no dead buttons.
    if (chromium) {
      const p = await newPage();
      await p.setJavaScriptEnabled(false);
      await p.goto(`${server.origin}/index.html#intro`);
      const shown = await p.evaluate(() => [...document.querySelectorAll('.message, header button')]
        .filter((e) => e.getClientRects().length > 0).map((e) => e.textContent.trim().replace(/\s+/g, ' ')));
      assert.deepEqual(shown, ['This page runs two DOS programs on an emulated PC, in JavaScript and WebAssembly: it needs JavaScript turned on.']);
    }
  } finally {
    for (const s of [slow, missing, noLoader]) s.close();
  }
});

engineTest(`${engine}: mute and volume kept between visits; embedded, the picture and a minimal bar`, { timeout: 60000 }, async () => {
  const { page, errors } = await openPage('index.html?time=0');
  await page.$eval('#volume', (v) => {
    v.value = '40';
    v.dispatchEvent(new Event('input'));
  });
  await page.click('#mute');
  assert.equal(await page.$eval('#mute', (b) => b.getAttribute('aria-pressed')), 'true');
  await page.goto(`${server.origin}/index.html?time=0&embed#intro`);
  await waitFor(page, 'the page', () => window.vux !== undefined);
  assert.deepEqual(await page.$eval('#mute', (b) => [b.getAttribute('aria-pressed'), b.textContent]), ['true', 'Sound off']);
  assert.equal(await page.$eval('#volume', (v) => v.value), '40');
  assert.equal(await visible(page, '#run-intro'), false);
  assert.equal(await visible(page, '#open-page'), true);
  assert.match(await page.$eval('#open-page', (a) => a.href), /\/#intro$/);
  await page.click('#start');
  await waitFor(page, 'the intro', () => window.vux.stats.running && window.vux.stats.frameNumber > 30);
  await page.screenshot({ path: path.join(shots, 'embedded.png') });
  // Sound back on with the volume where it was.
  await page.click('#mute');
  assert.equal(await page.evaluate(() => localStorage.getItem('vux.sound')), '{"volume":0.4,"muted":false}');
  assert.deepEqual(errors, []);
  await page.close();
});

engineTest(`${engine}: full screen on the button and on Alt+Enter; the picture stays 4:3 and sharp`, { timeout: 60000 }, async () => {
  const { page, errors } = await openPage('index.html?time=0#intro');
  await page.click('#start');
  const layout = () => page.evaluate(() => {
    const c = document.getElementById('screen');
    const r = c.getBoundingClientRect();
    return { full: document.fullscreenElement?.id ?? null, w: c.width, h: c.height,
             cssW: r.width * devicePixelRatio, cssH: r.height * devicePixelRatio };
  });
  // The canvas: the frame's own size where the area is a whole multiple of it, else whole
  // multiples of it (the 2D canvas) or the area itself (WebGL); shown over the largest 4:3 area
  // (rounded down to whole pixels).
  const expectSharp43 = (l) => {
    assert.ok(Math.abs(l.cssW * 3 - l.cssH * 4) < 4, `shown at ${l.cssW}x${l.cssH}`);
    assert.ok(l.w % 320 === 0 && l.h % 240 === 0 || (l.w === l.cssW && l.h === l.cssH), `canvas ${l.w}x${l.h}`);
    assert.ok(l.cssW >= l.w && l.cssH >= l.h, JSON.stringify(l));
  };
  await waitFor(page, 'the intro in its 320x240 mode', () => !window.vux.stats.textMode);
  const windowed = await layout();
  assert.equal(windowed.full, null);
  expectSharp43(windowed);
  await page.click('#full');
  await waitFor(page, 'full screen', () => document.fullscreenElement !== null);
  await sleep(300);
  const full = await layout();
  assert.equal(full.full, 'box');
  expectSharp43(full);
  await page.keyboard.down('Alt');
  await page.keyboard.press('Enter');
  await page.keyboard.up('Alt');
  await waitFor(page, 'the window again', () => document.fullscreenElement === null);
  await sleep(300);
  assert.deepEqual(await layout(), windowed);
  assert.deepEqual(errors, []);
  await page.close();
});

engineTest(`${engine}: ?time= is checked as --time is: a value it refuses starts nothing and the page says why`, { timeout: 120000 }, async () => {
  const refused = { abc: 'abc', NaN: 'NaN', '-5': '-5', '1e300': '1e300', Infinity: 'Infinity', '': '',
                    '4294967296': '4294967296', '%00': '\\0', '%1B%5B2J': '\\e[2J' };
  for (const [value, shown] of Object.entries(refused)) {
    const { page, errors } = await openPage(`index.html?time=${value}#intro`);
    await waitFor(page, 'the PC', () => window.vux.ready);
    const [status, disabled, s] = await page.evaluate(() => [
      document.getElementById('status').textContent,
      [...document.querySelectorAll('button[data-program]')].map((b) => b.disabled),
      window.vux.stats]);
    assert.equal(status, `The address's ?time= needs whole seconds since 1970 (0 to 4294967295), not '${shown}'.`, value);
    assert.deepEqual(disabled, [true, true], value);
    assert.equal(s.program, null, value);
    assert.equal(await visible(page, '#overlay'), false, value);
    await page.$eval('#run-intro', (b) => b.click());
    const after = await stats(page);
    assert.ok(after.program === null && after.framesRun === 0, `${value}: the disabled button started a run`);
    assert.deepEqual(errors, [], value);
    await page.close();
  }
  // A time it takes: the program starts from its button.
  const { page, errors } = await openPage('index.html?time=4294967295#intro');
  await waitFor(page, 'the PC', () => window.vux.ready);
  await page.click('#start');
  await waitFor(page, 'frames', () => window.vux.stats.framesRun > 10);
  assert.equal(await page.evaluate(() => document.getElementById('status').textContent.includes('?time=')), false);
  assert.deepEqual(errors, []);
});

// ---- Chromium only: WebGL drawn by the CPU, and a touch screen

engineTest('chromium: WebGL makes the frame\'s colours, each row in its band\'s DAC', { skip: !chromium, timeout: 240000 }, async () => {
  const { page: plain } = await openPage('index.html');
  assert.equal((await stats(plain)).renderer, '2d', 'WebGL drawn by the CPU chosen where it was not asked for');
  await plain.close();
  const { page, errors } = await openPage('index.html?time=0&record&renderer=webgl#pattern');
  assert.equal((await stats(page)).renderer, 'webgl');
  await page.click('#start');
  await waitFor(page, 'the question', () => window.vux.stats.frameNumber > 40);
  await expectNativeFrame(page, 'pattern', await shot(page), 'webgl-text');
  await page.keyboard.press('KeyY');
  await sleep(300);
  const at = await pictureBox(page);
  await page.mouse.click(...at(0.5, 0.5));
  await waitFor(page, 'mode 13h', () => !window.vux.stats.textMode);
  await page.mouse.move(...at(0.3, 0.3));
  // Frames whose DAC changed while they were drawn, and one that did not.
  let mixed = 0;
  let plainFrames = 0;
  // (About one frame in forty has bands.) The colours wanted are the window's, from the module.
  const colourer = await loadPC();
  for (let i = 0; i < 1000 && (mixed < 2 || plainFrames < 1); ++i) {
    const s = await page.evaluate(() => window.vux.shot());
    const png = pngToRGBA(Buffer.from(s.png, 'base64'));
    const frame = { width: png.width, height: png.height, pixels: png.indices, dac: Buffer.from(s.dac, 'base64'),
                    bands: s.bands.map((b) => ({ endRow: b.endRow, dac: Buffer.from(b.dac, 'base64') })) };
    const want = Buffer.from(colourer.colours(frame));
    const got = Buffer.from(s.rgba, 'base64');
    assert.ok(got.equals(want), `frame ${s.number} (${frame.bands.length} bands): WebGL's colours are not the frame's`);
    if (frame.bands.length) ++mixed;
    else ++plainFrames;
    await sleep(20);
  }
  assert.ok(mixed >= 2 && plainFrames >= 1, `${mixed} frames with bands, ${plainFrames} without`);
  assert.deepEqual(errors, []);
  await page.close();
});

// The pictures pattern drew between frames `from` and `to` of the native replay of the page's
// input: each a run of frames in mode 13h whose indices change (a generator at work) between
// frames that stay (an animator, which changes the DAC only).
async function picturesDrawn(log, from, to) {
  const script = path.join(work, `pictures-${from}-${to}.txt`);
  fs.writeFileSync(script, logToScript(log, to));
  const run = new NativeRun('pattern', script, to);
  let prev = null;
  let drawing = false;
  let count = 0;
  for (let f = await run.next(); !f.end; f = await run.next()) {
    const pixels = Buffer.from(f.pixels);
    const changed = prev !== null && f.width === 320 && f.height === 200 && !pixels.equals(prev);
    if (changed && !drawing && f.number > from) ++count;
    drawing = changed;
    prev = pixels;
  }
  assert.equal(await run.exit, 0);
  return count;
}

engineTest('chromium, a touch screen: a tap on "y", a tap steps one picture, a drag moves without a button, right+left ends pattern', { skip: !chromium, timeout: 120000 }, async () => {
  const buttons = (log) => log.filter((e) => e.type === 'button').map((e) => `${e.button === 0 ? 'left' : 'right'} ${e.down ? 'down' : 'up'}`);
  const now = async (page) => ({ frame: (await stats(page)).frameNumber, log: await page.evaluate(() => window.vux.inputLog) });

  const page = await newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.setViewport({ width: 1280, height: 1000, hasTouch: true });
  await page.goto(`${server.origin}/index.html?time=0&record`);
  await waitFor(page, 'the PC', () => window.vux?.ready);
  await page.tap('#run-pattern');
  await waitFor(page, 'the question', () => window.vux.stats.frameNumber > 40);
  assert.equal(await visible(page, '#touch'), true, 'no touch controls');
  assert.equal(await page.$eval('#screen', (c) => getComputedStyle(c).touchAction), 'none');
  await page.tap('#touch [data-key="Y"]');
  assert.equal(await focused(page), 'box', 'the key took the focus');
  await sleep(300);
  const at = await pictureBox(page);
  await page.touchscreen.tap(...at(0.5, 0.5));
  await waitFor(page, 'mode 13h', () => !window.vux.stats.textMode);
  await sleep(1500);

  // A tap: a click of one frame, and the next picture.
  const beforeTap = await now(page);
  await page.touchscreen.tap(...at(0.2, 0.2));
  await sleep(2000);
  const afterTap = await now(page);
  assert.deepEqual(buttons(afterTap.log.slice(beforeTap.log.length)), ['left down', 'left up']);
  assert.equal(await picturesDrawn(afterTap.log, beforeTap.frame, afterTap.frame), 1, 'one tap did not step one picture');

  // A drag: the pointer moves (the palette with it), no button goes down, no picture is drawn.
  await page.touchscreen.touchStart(...at(0.2, 0.2));
  for (let i = 1; i <= 20; ++i) {
    await page.touchscreen.touchMove(...at(0.2 + 0.03 * i, 0.2 + 0.02 * i));
    await sleep(30);
  }
  await page.touchscreen.touchEnd();
  await sleep(1000);
  const afterDrag = await now(page);
  const during = afterDrag.log.slice(afterTap.log.length);
  assert.ok(during.filter((e) => e.type === 'mouse').length > 10, 'the drag did not move the pointer');
  assert.deepEqual(buttons(during), [], 'the drag pressed a button');
  assert.equal(await picturesDrawn(afterDrag.log, afterTap.frame, afterDrag.frame), 0, 'the drag stepped the picture');

  // A finger held still holds the left button; the browser taking the touch back (cancelled)
  // lets it go, and no picture is drawn after that.
  const cdp = await page.createCDPSession();
  const [x, y] = at(0.5, 0.5);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
  await sleep(800);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchCancel', touchPoints: [] });
  await sleep(300);
  const cancelled = await now(page);
  assert.deepEqual(buttons(cancelled.log.slice(afterDrag.log.length)), ['left down', 'left up'],
                   'a cancelled touch kept the button down');
  await sleep(2500);
  const settled = await now(page);
  assert.equal(await picturesDrawn(settled.log, cancelled.frame + 10, settled.frame), 0, 'the pictures go on stepping');

  // The right button held from the touch controls, and a finger held still: both buttons, and
  // the rest of the pass flashes by.
  await page.tap('#right');
  assert.equal(await page.$eval('#right', (b) => b.getAttribute('aria-pressed')), 'true');
  await page.touchscreen.touchStart(...at(0.5, 0.5));
  await waitFor(page, 'the end of pattern', () => window.vux.stats.ended);
  await page.touchscreen.touchEnd();
  await expectNativeFrame(page, 'pattern', await shot(page), 'touch-end');
  assert.deepEqual(errors, []);
});
