// The module's C API as the page uses it: frame by frame, powered off in the middle and on
// again, with and without sound.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { loadPC } from './helpers.js';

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
