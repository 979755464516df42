// The page's own rules, in node: where the picture goes, how frames are paced and the sound
// queued, which PC key a host key is.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { pageKey, pcKey } from '../page/keys.js';
import { layoutPicture, pictureToDriver } from '../page/layout.js';
import { Pacer, planAudio } from '../page/pacing.js';

test('the picture: the largest 4:3 area, centred, whole multiples below it', () => {
  const cases = [
    // box, frame -> area, multiples
    { box: [1280, 960], frame: [320, 240], want: { x: 0, y: 0, w: 1280, h: 960, scaleX: 4, scaleY: 4 } },
    { box: [1280, 959], frame: [320, 240], want: { x: 1, y: 0, w: 1278, h: 959, scaleX: 3, scaleY: 3 } },
    { box: [1920, 1080], frame: [320, 200], want: { x: 240, y: 0, w: 1440, h: 1080, scaleX: 4, scaleY: 5 } },
    { box: [800, 1000], frame: [720, 400], want: { x: 0, y: 200, w: 800, h: 600, scaleX: 1, scaleY: 1 } },
    { box: [200, 100], frame: [320, 240], want: { x: 33, y: 0, w: 133, h: 100, scaleX: 1, scaleY: 1 } },
  ];
  for (const { box, frame, want } of cases) {
    assert.deepEqual(layoutPicture(...box, ...frame), want, `${box} ${frame}`);
  }
});

test('the pointer over the picture as mouse driver coordinates, clamped to the range', () => {
  assert.deepEqual(pictureToDriver(0, 0, 1280, 960, 640, 200), [0, 0]);
  assert.deepEqual(pictureToDriver(640, 480, 1280, 960, 640, 200), [320, 100]);
  assert.deepEqual(pictureToDriver(1279.9, 959.9, 1280, 960, 640, 200), [639, 199]);
  assert.deepEqual(pictureToDriver(-5, 2000, 1280, 960, 640, 200), [0, 199]);
});

test('pacing: frames fall due at their emulated time, without drift, and pick up after a stall', () => {
  const p = new Pacer(250);
  const frame = 1000 / 59.7;
  // The first frame anchors the clock: due at once.
  assert.equal(p.due(5000, 0), 5000);
  // Frame 1000 is due 1000 frame lengths later, however late the page's ticks come.
  assert.ok(Math.abs(p.due(5100, 1000 * frame) - (5000 + 1000 * frame)) < 1e-6);
  assert.equal(p.restarts, 0);
  // A tick that comes 200 ms late still catches up...
  assert.equal(p.due(5000 + 10 * frame + 200, 10 * frame), 5000 + 10 * frame);
  // ...one that comes 300 ms late starts again from now, so the frames after it keep their pace.
  const now = 5000 + 11 * frame + 300;
  assert.equal(p.due(now, 11 * frame), now);
  assert.equal(p.restarts, 1);
  assert.ok(Math.abs(p.due(now, 12 * frame) - (now + frame)) < 1e-6);
  // A new machine anchors anew, and that is no stall.
  p.reset();
  assert.equal(p.due(99999, 0), 99999);
  assert.equal(p.restarts, 1);
});

test('the sound queue: a cushion to the target when it runs low, never longer than its limit', () => {
  const limits = { low: 400, target: 1300, limit: 4000 };
  const cases = [
    // queued, incoming -> silence first, frames left out
    [[0, 740], { silence: 560, skip: 0 }],        // starting: a cushion that with the sound is the target
    [[399, 740], { silence: 161, skip: 0 }],
    [[300, 1100], { silence: 0, skip: 0 }],       // low, but the sound itself fills it past the target
    [[400, 740], { silence: 0, skip: 0 }],
    [[3500, 740], { silence: 0, skip: 240 }],     // the oldest part of the piece goes
    [[4000, 740], { silence: 0, skip: 740 }],
    [[5000, 740], { silence: 0, skip: 740 }],
  ];
  for (const [[queued, incoming], want] of cases) {
    assert.deepEqual(planAudio(queued, incoming, limits), want, `${queued} + ${incoming}`);
  }
});

test('keys: by their place on the keyboard, letters by the letter the layout types', () => {
  const cases = [
    [['KeyQ', 'q'], 'Q'],
    [['KeyQ', 'Q'], 'Q'],              // Shift+Q on a US keyboard
    [['KeyQ', 'a'], 'A'],              // an AZERTY keyboard's A, where a US keyboard has Q
    [['Semicolon', 'm'], 'M'],         // AZERTY's M
    [['KeyA', 'ф'], 'A'],              // a Cyrillic layout: the key's US letter
    [['Digit1', '&'], '1'],
    [['ArrowUp', 'ArrowUp'], 'Up'],
    [['Numpad8', '8'], 'Keypad8'],
    [['NumpadEnter', 'Enter'], 'KeypadEnter'],
    [['AltRight', 'AltGraph'], 'RightAlt'],
    [['ShiftLeft', 'Shift'], 'LeftShift'],
    [['CapsLock', 'CapsLock'], undefined],  // the locks follow the host's instead
    [['Lang1', 'HangulMode'], undefined],
  ];
  for (const [[code, key], want] of cases) assert.equal(pcKey(code, key), want, `${code} ${key}`);
});

test('keys the page keeps, and the browser\'s own that reach neither the page nor the PC', () => {
  const ev = (code, mods = '') => ({ code, altKey: mods.includes('alt'), ctrlKey: mods.includes('ctrl'),
                                     shiftKey: mods.includes('shift'), metaKey: mods.includes('meta') });
  const cases = [
    [['Enter', 'alt'], 'fullscreen'],
    [['NumpadEnter', 'alt'], 'fullscreen'],
    [['Enter'], null],
    [['F12'], 'screenshot'],
    [['F12', 'shift'], null],          // Shift+F12 is the PC's
    [['PrintScreen'], 'screenshot'],
    [['KeyG', 'ctrl alt'], 'leave'],
    [['KeyG', 'ctrl'], null],
    [['KeyG'], null],
    [['F5'], 'browser'],
    [['F5', 'shift'], 'browser'],
    [['KeyR', 'ctrl'], 'browser'],
    [['KeyR', 'ctrl shift'], 'browser'],
    [['KeyR'], null],
    [['KeyL', 'ctrl'], 'browser'],
    [['KeyD', 'alt'], 'browser'],
    [['F11'], 'browser'],
    [['Tab', 'ctrl'], 'browser'],
    [['Tab'], null],                   // the PC's: Ctrl+Alt+G is the way out
    [['Digit3', 'ctrl'], 'browser'],
    [['ArrowLeft', 'alt'], 'browser'],
    [['ArrowLeft'], null],
    [['KeyC', 'meta'], 'browser'],
    [['KeyC', 'ctrl'], null],          // Ctrl+C is the PC's
    [['Escape'], null],
    [['F1'], null],
  ];
  for (const [[code, mods], want] of cases) assert.equal(pageKey(ev(code, mods)), want, `${mods ?? ''} ${code}`);
});

test('the sound worklet: the machine\'s samples as they are at its rate, resampled linearly at another', async () => {
  // The worklet's globals, as the browser gives them.
  let Processor;
  globalThis.AudioWorkletProcessor = class {
    constructor() {
      this.port = { postMessage() {} };
    }
  };
  globalThis.registerProcessor = (name, cls) => (Processor = cls);
  await import('../page/sound.js');
  for (const rate of [44100, 48000, 22050]) {
    globalThis.sampleRate = rate;
    const p = new Processor({ processorOptions: { lowMs: 0, targetMs: 0, limitMs: 1e6, sourceRate: 44100 } });
    // A ramp, in pieces of a frame's length.
    let v = 0;
    for (let k = 0; k < 10; ++k) {
      const piece = new Int16Array(2 * 737);
      for (let i = 0; i < 737; ++i, ++v) [piece[2 * i], piece[2 * i + 1]] = [v, -v];
      p.receive({ samples: piece });
    }
    assert.ok(Math.abs(p.queued - (v * rate) / 44100) < 1, `${p.queued} frames at ${rate} Hz`);
    // Each frame of ours where the source has it, one source frame late.
    for (let i = 0; i < p.queued; ++i) {
      const want = Math.max(0, (i * 44100) / rate - 1);
      assert.ok(Math.abs(p.left[i] * 32768 - want) < 1e-3 && Math.abs(p.right[i] * 32768 + want) < 1e-3,
                `frame ${i} at ${rate} Hz: ${p.left[i] * 32768}`);
    }
  }
});
