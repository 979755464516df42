// The page's own rules, in node: which keys the page and the browser keep, which PC key a host
// key is (the window's map, in the module), and the sound worklet's queue and resampling.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test } from 'node:test';

import { planAudio } from '../page/audio_queue.js';
import { pageKey } from '../page/keys.js';
import { loadPC } from './helpers.js';

const pc = await loadPC();

test('the sound queue: the window\'s cases (tests/cases/audio_queue.txt), a cushion when low, never over the limit', () => {
  const text = fs.readFileSync(new URL('../../tests/cases/audio_queue.txt', import.meta.url), 'utf8');
  let cases = 0;
  for (const raw of text.split('\n')) {
    const line = raw.replace(/#.*$/, '').trim();
    if (!line) continue;
    const numbers = line.split(/\s+/).map(Number);
    assert.equal(numbers.length, 7, raw);
    assert.ok(numbers.every(Number.isInteger), raw);
    const [low, target, limit, queued, incoming, silence, skip] = numbers;
    assert.deepEqual(planAudio(queued, incoming, { low, target, limit }), { silence, skip }, raw);
    ++cases;
  }
  assert.ok(cases > 10, `${cases} cases`);
});

test('keys: by their place on the keyboard, letters by the letter the layout types', () => {
  const cases = [
    [['KeyQ', 'q'], 'Q'],
    [['KeyQ', 'Q'], 'Q'],              // Shift+Q on a US keyboard
    [['KeyQ', 'a'], 'A'],              // an AZERTY keyboard's A, where a US keyboard has Q
    [['Semicolon', 'm'], 'M'],         // AZERTY's M
    [['KeyA', 'ф'], 'A'],              // a Cyrillic layout: the key's US letter
    [['KeyA', '𝔞'], 'A'],              // one character of two UTF-16 units, no Latin letter
    [['Digit1', '&'], '1'],
    [['ArrowUp', 'ArrowUp'], 'Up'],    // a key's name is no character it types
    [['Numpad8', '8'], 'Keypad8'],
    [['NumpadEnter', 'Enter'], 'KeypadEnter'],
    [['AltRight', 'AltGraph'], 'RightAlt'],
    [['ShiftLeft', 'Shift'], 'LeftShift'],
    [['CapsLock', 'CapsLock'], undefined],  // the locks follow the host's instead
    [['Lang1', 'HangulMode'], undefined],
    [['', ''], undefined],
  ];
  for (const [[code, key], want] of cases) assert.equal(pc.pcKey(code, key), want, `${code} ${key}`);
  for (const [[code, key], want] of cases) if (want) assert.ok(pc.hasKey(want), want);
});

test('keys the page keeps, and the browser\'s own that reach neither the page nor the PC', () => {
  const ev = (code, mods = '') => ({ code, altKey: mods.includes('alt'), ctrlKey: mods.includes('ctrl'),
                                     shiftKey: mods.includes('shift'), metaKey: mods.includes('meta') });
  const cases = [
    [['Enter', 'alt'], 'fullscreen'],
    [['NumpadEnter', 'alt'], 'fullscreen'],
    [['Enter', 'ctrl alt'], 'fullscreen'],  // as in the window
    [['Enter'], null],
    [['F12'], 'screenshot'],
    [['F12', 'shift'], null],          // the window's recording: the page has none, so it is the PC's
    [['F12', 'ctrl'], null],
    [['PrintScreen'], 'screenshot'],
    [['PrintScreen', 'shift'], 'screenshot'],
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
    [['F11'], 'browser'],              // the browser's full screen, not the window's inside view
    [['Tab', 'ctrl'], 'browser'],
    [['Tab'], null],                   // the PC's: Ctrl+Alt+G is the way out
    [['Digit3', 'ctrl'], 'browser'],
    [['ArrowLeft', 'alt'], 'browser'],
    [['ArrowLeft'], null],
    [['ArrowUp', 'ctrl'], null],       // the window's volume keys are the PC's here
    [['Pause'], null],
    [['KeyC', 'meta'], 'browser'],
    [['F12', 'meta'], 'browser'],
    [['KeyC', 'ctrl'], null],          // Ctrl+C is the PC's
    [['Escape'], null],
    [['F1'], null],
  ];
  for (const [[code, mods], want] of cases) assert.equal(pageKey(pc, ev(code, mods)), want, `${mods ?? ''} ${code}`);
  // Before the module has loaded: the browser's keys and the way out only.
  assert.equal(pageKey(null, ev('F5')), 'browser');
  assert.equal(pageKey(null, ev('KeyG', 'ctrl alt')), 'leave');
  assert.equal(pageKey(null, ev('Enter', 'alt')), null);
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
