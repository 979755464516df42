// The module's C API as the page uses it: frame by frame, powered off in the middle and on
// again, with and without sound; and every value it is handed checked, as the native runner
// checks its own.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { test } from 'node:test';

import { loadPC, nativeBuild } from './helpers.js';

const pc = await loadPC();

test('a run goes frame by frame from frame 1, and its emulated time with it', () => {
  pc.powerOn('intro', { timeOfDay: 0 });
  const numbers = [];
  const times = [];
  for (let i = 0; i < 5; ++i) {
    assert.equal(pc.runFrame(), true);
    numbers.push(pc.frame().number);
    times.push(pc.timeMs);
  }
  assert.deepEqual(numbers, [1, 2, 3, 4, 5]);
  // Text mode's 70.1 frames a second.
  for (let i = 1; i < 5; ++i) assert.ok(Math.abs(times[i] - times[i - 1] - 1000 / 70.086) < 0.01, `${times}`);
  pc.powerOff();
});

test('powered off in the middle, the run ends at once and a new machine starts afresh', () => {
  const memory = [];
  for (let cycle = 0; cycle < 40; ++cycle) {
    pc.powerOn(cycle % 2 ? 'pattern' : 'intro', { timeOfDay: 0 });
    for (let i = 0; i < 30; ++i) pc.runFrame();
    assert.equal(pc.frame().number, 30);
    pc.powerOff();
    assert.equal(pc.ended, true);
    assert.equal(pc.returnCode, -1);
    assert.equal(pc.runFrame(), false);
    memory.push(pc.m.HEAPU8.length);
  }
  // Nothing of an abandoned run stays behind (its stack unwinds as the machine switches off).
  assert.equal(memory[39], memory[9]);
  // The machine refuses a new power-on while its program waits in the middle of a frame.
  pc.powerOn('intro', { timeOfDay: 0 });
  pc.runFrame();
  assert.equal(pc.m._vux_power_on(1, 0, 1), -2);
  assert.equal(pc.frame().number, 1);
  pc.powerOff();
  assert.throws(() => pc.powerOn('doom'), /unknown program/);
});

test('sound only when asked for; characters the keyboard cannot type are refused', () => {
  for (const sound of [true, false]) {
    pc.powerOn('intro', { timeOfDay: 0, sound });
    pc.runFrame();
    const start = pc.timeMs;
    let values = 0;
    for (let i = 0; i < 20; ++i) {
      pc.runFrame();
      values += pc.samples().length;
    }
    // The 44100 Hz stereo of 20 frames, or nothing.
    const want = (2 * 44100 * (pc.timeMs - start)) / 1000;
    if (sound) assert.ok(Math.abs(values - want) < 4, `${values} values for ${want}`);
    else assert.equal(values, 0);
    pc.powerOff();
  }
  pc.powerOn('pattern', { timeOfDay: 0 });
  pc.runFrame();
  assert.equal(pc.typeChar('y'), true);
  assert.equal(pc.typeChar('é'), true);  // code page 437's 82h, by Alt and the keypad
  assert.equal(pc.typeChar('€'), false);
  pc.powerOff();
});

// What the module's calls that take a value answer (web/c_api.h).
const OK = 0;
const BAD_VALUE = -1;
const NO_MACHINE = -3;

test('a time of day the clock cannot hold is refused, and the machine there was stays as it was', () => {
  const m = pc.m;
  pc.powerOn('intro', { timeOfDay: 0 });
  for (let i = 0; i < 3; ++i) pc.runFrame();
  pc.powerOff();
  const refused = [NaN, -NaN, Infinity, -Infinity, 1e300, -1e300, -5, -1, 0.5, 86400.25, 2 ** 32,
                   Number.MAX_VALUE, Number.MIN_VALUE];
  for (const t of refused) {
    assert.equal(m._vux_power_on(0, t, 0), BAD_VALUE, `time ${t}`);
    assert.equal(m._vux_ended(), 1, `time ${t}`);
    assert.equal(pc.frame().number, 3, `time ${t}`);
  }
  for (const program of [-1, 2, 2 ** 31 - 1]) assert.equal(m._vux_power_on(program, 0, 0), BAD_VALUE);
  assert.throws(() => pc.powerOn('intro', { timeOfDay: NaN }), /clock cannot be set to NaN/);
  assert.throws(() => pc.powerOn('intro', { timeOfDay: -5 }), /clock cannot be set to -5/);
  // The clock's whole range is taken.
  for (const t of [0, -0, 4294967295]) {
    pc.powerOn('intro', { timeOfDay: t });
    assert.equal(pc.runFrame(), true, `time ${t}`);
    pc.powerOff();
  }
});

test('input the machine cannot take is refused, and none is taken once the program has ended', () => {
  const m = pc.m;
  pc.powerOn('pattern', { timeOfDay: 0 });
  pc.runFrame();
  const lastKey = pc.keyNumber('NumLock');
  const cases = [
    ['key Esc', () => m._vux_key(pc.keyNumber('Esc'), 1), OK],
    ['the last key', () => m._vux_key(lastKey, 0), OK],
    ['key -1', () => m._vux_key(-1, 1), BAD_VALUE],
    ['the key after the last', () => m._vux_key(lastKey + 1, 1), BAD_VALUE],
    ['key 2^31 - 1', () => m._vux_key(2 ** 31 - 1, 1), BAD_VALUE],
    ['button 0', () => m._vux_mouse_button(0, 1), OK],
    ['button 1', () => m._vux_mouse_button(1, 0), OK],
    ['button 2', () => m._vux_mouse_button(2, 1), BAD_VALUE],
    ['button -1', () => m._vux_mouse_button(-1, 1), BAD_VALUE],
    // The driver holds the pointer to its range, as it does a mouse moved past the edge.
    ['a move far outside', () => m._vux_mouse_move(-(2 ** 31), 2 ** 31 - 1), OK],
    ['character y', () => m._vux_char(0x79), OK],
    ['character -1', () => m._vux_char(-1), BAD_VALUE],
    ['character U+110000', () => m._vux_char(0x110000), BAD_VALUE],
    ['the euro sign', () => m._vux_char(0x20ac), BAD_VALUE],
    ['the locks', () => m._vux_set_locks(1, 0), OK],
  ];
  for (const [what, call, want] of cases) assert.equal(call(), want, what);
  assert.equal(pc.runFrame(), true);
  pc.powerOff();
  for (const [what, call, want] of cases) assert.equal(call(), want === OK ? NO_MACHINE : want, `${what}, ended`);
  assert.equal(pc.keyNumber(''), -1);
  assert.equal(pc.keyNumber('Esc\u0000'), pc.keyNumber('Esc'));  // a C string ends at its NUL
});

test('buffers and indices out of their bounds are refused', () => {
  const m = pc.m;
  pc.powerOn('intro', { timeOfDay: 0 });
  pc.runFrame();
  for (const band of [-1, m._vux_frame_bands(), 2 ** 31 - 1, -(2 ** 31)]) {
    assert.equal(m._vux_frame_band_end(band), 0, `band ${band}`);
    assert.equal(m._vux_frame_band_dac(band), 0, `band ${band}`);
  }
  pc.powerOff();
  const at = m._malloc(256);
  try {
    const cases = [
      ['a size below zero', at, -1, at + 128, 128],
      ['a capacity below zero', at, 16, at + 128, -1],
      ['no input', 0, 16, at + 128, 128],
      ['no output', at, 16, 0, 128],
      ['the output over the input', at, 64, at + 32, 128],
      ['the input over the output', at + 32, 64, at, 128],
    ];
    for (const [what, from, size, to, capacity] of cases) {
      assert.equal(m._vux_deflate(from, size, to, capacity), -1, what);
    }
    assert.ok(m._vux_deflate(at, 16, at + 128, 128) > 0);
    assert.equal(m._vux_deflate(at, 16, at + 128, 2), -1);  // too small
  } finally {
    m._free(at);
  }
});

test('?time= is taken as the native --time takes it, with the same words for what it refuses', () => {
  const taken = { 0: 0, 86400: 86400, 4294967295: 4294967295, '0086400': 86400, '-0': 0 };
  for (const [text, seconds] of Object.entries(taken)) assert.deepEqual(pc.timeFromText(text), { seconds });
  const refused = ['', 'abc', 'NaN', '-5', '1e300', 'Infinity', '4294967296', '1.5', '+5', ' 5', '5 ',
                   '0x10', '١٢', 'é', '\u001b[2J'];
  for (const text of refused) {
    const { seconds, problem } = pc.timeFromText(text);
    assert.equal(seconds, undefined, text);
    const native = spawnSync(path.join(nativeBuild, 'bin', 'intro'), ['--headless', '--frames', '1', '--time', text],
                             { encoding: 'utf8', timeout: 30000, env: { ...process.env, LC_ALL: 'C' } });
    assert.equal(native.status, 2, `${text}: ${native.stderr}`);
    assert.equal(`intro: --time ${problem}\n`, native.stderr, text);
  }
  // Bytes past a NUL are part of the value, which a command line cannot hold.
  assert.deepEqual(pc.timeFromText('5\u0000abc'),
                   { problem: "needs whole seconds since 1970 (0 to 4294967295), not '5\\0abc'" });
  assert.equal(pc.m._vux_time_from_text(0, 1), -1);
  assert.equal(pc.m._vux_time_from_text(0, -1), -1);
});
