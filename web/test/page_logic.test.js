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

// The sound worklet's class, with the globals the browser gives it; what it posts to the page
// goes to `posted`.
const posted = [];
let Processor;
globalThis.AudioWorkletProcessor = class {
  constructor() {
    this.port = { postMessage: (m) => posted.push(m) };
  }
};
globalThis.registerProcessor = (name, cls) => (Processor = cls);
await import('../page/sound.js');

test('the sound worklet: the machine\'s samples as they are at its rate, resampled linearly at another', () => {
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

test('the sound worklet: a hidden page\'s pause and what plays after it', () => {
  globalThis.sampleRate = 44100;
  const options = { processorOptions: { lowMs: 8, targetMs: 30, limitMs: 90, sourceRate: 44100 } };
  const deepest = Math.round(0.06 * 44100);  // 30 ms below the limit
  // A ramp from 1 (0 is silence), in pieces of about a frame; the device's blocks of 128 frames.
  let v = 1;
  const piece = (n = 735) => {
    const s = new Int16Array(2 * n);
    for (let i = 0; i < n; ++i, ++v) s[2 * i] = s[2 * i + 1] = v;
    return { samples: s };
  };
  const play = (p, blocks) => {
    const out = [];
    for (let b = 0; b < blocks; ++b) {
      const block = [new Float32Array(128), new Float32Array(128)];
      p.process([], [block]);
      out.push(...Array.from(block[0], (x) => x * 32768));
    }
    return out;
  };
  // Silence, then the ramp on from `from`, each frame a step of one on from the one before (give
  // or take the half a percent the queue's rate is followed by): nothing left out or doubled.
  const silenceThenRamp = (out, from) => {
    const silence = out.findIndex((x) => x !== 0);
    assert.ok(Math.abs(out[silence] - from) < 1e-3, `${out[silence]} first after the pause, not ${from}`);
    for (let i = silence + 1; i < out.length; ++i) {
      assert.ok(Math.abs(out[i] - out[i - 1] - 1) < 0.006, `frame ${i} after the pause: ${out[i - 1]} then ${out[i]}`);
    }
    return silence;
  };

  // [what the queue holds when the page is hidden (frames), whether it runs dry first]
  for (const [kept, dry] of [[0, true], [400, false], [2000, false], [2900, false]]) {
    const what = `${kept} frames kept${dry ? ', dry before the pause' : ''}`;
    v = 1;
    posted.length = 0;
    const p = new Processor(options);
    p.receive(piece(3000));
    const target = p.limits.target;
    play(p, Math.ceil((3000 - kept) / 128) + (dry ? 5 : 0));
    if (dry) assert.ok(p.underruns > 0 && p.limits.target > target, `${what}: the queue ran dry and was not counted`);
    const at = p.queued;
    // The ramp's value the kept sound goes on with (each frame played one late: resampled).
    const next = v - 1 - at;
    // Hidden: the pause says so at once, with no underrun the page's silence before it made,
    // and nothing plays until the first sound after it.
    p.receive({ type: 'pause' });
    assert.deepEqual([posted.at(-1).paused, posted.at(-1).underruns, p.limits.target], [true, 0, target], what);
    const playedBefore = p.played;
    assert.ok(play(p, 50).every((x) => x === 0) && p.played === playedBefore, `${what}: sound played while hidden`);
    p.receive({ type: 'play' });
    assert.ok(play(p, 5).every((x) => x === 0) && p.played === playedBefore, `${what}: sound played before the page's`);
    // Shown again: as deep as the queue may be, with silence before what was kept, which goes on
    // into the new sound without a gap.
    p.receive(piece());
    assert.ok(p.queued >= deepest && p.queued <= Math.max(deepest, at + 745), `${what}: ${p.queued} frames queued`);
    const out = play(p, Math.floor(p.queued / 128));
    // (The piece's 735 frames a few more or less, as the rate is followed.)
    const silence = silenceThenRamp(out, next);
    assert.ok(Math.abs(silence - Math.max(0, deepest - at - 735)) <= 8, `${what}: ${silence} frames of silence first`);
    assert.equal(p.underruns, 0, what);
  }
});
