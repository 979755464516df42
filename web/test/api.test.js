// The module's C API as the page uses it: frame by frame, powered off in the middle and on
// again, with and without sound; and every value it is handed checked, as the native runner
// checks its own.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { test } from 'node:test';

import { SAMPLE_RATE } from '../page/pc.js';
import { loadPC, nativeBuild, pngToRGBA } from './helpers.js';

const pc = await loadPC();

test('before any power-on: no machine to pace, the machine\'s own sample rate', async () => {
  const fresh = await loadPC();
  assert.equal(fresh.m._vux_frame_due(0), -3);
  assert.equal(fresh.m._vux_pace_again(), -3);
  assert.equal(fresh.paceRestarts, 0);
  // The page has the rate before the module loads; it is the module's own.
  assert.equal(fresh.m._vux_sample_rate(), SAMPLE_RATE);
});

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

// ---- The host's code that the page calls: layout, pointer, colours, PNG, keys, pace

test('the picture: the largest 4:3 area, centred, whole multiples below it, as the window lays it out', () => {
  const cases = [
    // box, frame -> area, multiples, whether they fill it
    { box: [1280, 960], frame: [320, 240], want: { x: 0, y: 0, w: 1280, h: 960, scaleX: 4, scaleY: 4, exact: true } },
    { box: [1280, 959], frame: [320, 240], want: { x: 1, y: 0, w: 1278, h: 959, scaleX: 3, scaleY: 3, exact: false } },
    { box: [1920, 1080], frame: [320, 200], want: { x: 240, y: 0, w: 1440, h: 1080, scaleX: 4, scaleY: 5, exact: false } },
    { box: [800, 1000], frame: [720, 400], want: { x: 0, y: 200, w: 800, h: 600, scaleX: 1, scaleY: 1, exact: false } },
    { box: [200, 100], frame: [320, 240], want: { x: 33, y: 0, w: 133, h: 100, scaleX: 1, scaleY: 1, exact: false } },
    // A box in fractions of a pixel (a zoomed page) counts its whole ones; an empty one is one pixel.
    { box: [1280.75, 960.5], frame: [320, 240], want: { x: 0, y: 0, w: 1280, h: 960, scaleX: 4, scaleY: 4, exact: true } },
    { box: [0, 0], frame: [320, 200], want: { x: 0, y: 0, w: 1, h: 1, scaleX: 1, scaleY: 1, exact: false } },
  ];
  for (const { box, frame, want } of cases) assert.deepEqual(pc.layoutPicture(...box, ...frame), want, `${box} ${frame}`);
  const m = pc.m;
  const refused = [[-1, 960, 320, 240], [1280, 65537, 320, 240], [1280, 960, 0, 240], [1280, 960, 320, -(2 ** 31)],
                   [1280, 960, 65537, 240]];
  for (const args of refused) assert.equal(m._vux_layout_picture(...args, pc.out), BAD_VALUE, `${args}`);
  assert.equal(m._vux_layout_picture(1280, 960, 320, 240, 0), BAD_VALUE);        // nowhere to write
  assert.equal(m._vux_layout_picture(1280, 960, 320, 240, pc.out + 1), BAD_VALUE);  // misaligned
  assert.throws(() => pc.layoutPicture(-5, 5, 320, 240), /cannot take/);
});

test('the pointer over the picture as mouse driver coordinates, held to the driver\'s range', () => {
  pc.powerOn('pattern', { timeOfDay: 0 });
  pc.runFrame();
  assert.deepEqual([pc.m._vux_mouse_width(), pc.m._vux_mouse_height()], [640, 200]);
  const cases = [
    [[0, 0, 1280, 960], [0, 0]],
    [[640, 480, 1280, 960], [320, 100]],
    [[1279, 959, 1280, 960], [639, 199]],
    [[-5, 2000, 1280, 960], [0, 199]],
    [[2 ** 31 - 1, -(2 ** 31), 1280, 960], [639, 0]],
    [[533, 400, 1066, 800], [320, 100]],
    [[5, 5, 0, 0], [639, 199]],  // an empty picture is one pixel
  ];
  for (const [args, want] of cases) assert.deepEqual(pc.pictureToDriver(...args), want, `${args}`);
  const m = pc.m;
  for (const [w, h, rw, rh] of [[-1, 960, 640, 200], [1280, 65537, 640, 200], [1280, 960, 0, 200], [1280, 960, 640, 65537]]) {
    assert.equal(m._vux_picture_to_driver(1, 1, w, h, rw, rh, pc.out), BAD_VALUE, `${w}x${h} over ${rw}x${rh}`);
  }
  assert.equal(m._vux_picture_to_driver(1, 1, 10, 10, 640, 200, 0), BAD_VALUE);
  assert.equal(m._vux_picture_to_driver(1, 1, 10, 10, 640, 200, pc.out + 2), BAD_VALUE);
  pc.powerOff();
});

test('a frame\'s colours: each row in its band\'s DAC, 6 bits made 8 as the DAC\'s converters make them', () => {
  // Four pixels a row; rows 0 and 1 in a band each, row 2 in the frame's own DAC.
  const dacWith = (entries) => {
    const dac = new Uint8Array(768);
    for (const [i, rgb] of Object.entries(entries)) dac.set(rgb, 3 * i);
    return dac;
  };
  const frame = {
    width: 4,
    height: 3,
    pixels: Uint8Array.from([0, 1, 2, 3, 3, 2, 1, 0, 255, 1, 0, 1]),
    dac: dacWith({ 0: [0, 0, 0], 1: [63, 0, 1], 255: [32, 16, 8] }),
    bands: [{ endRow: 1, dac: dacWith({ 1: [63, 63, 63], 2: [1, 2, 3], 3: [62, 31, 15] }) },
            { endRow: 2, dac: dacWith({ 0: [10, 20, 30], 3: [33, 34, 35] }) }],
  };
  const px = (r, g, b) => [r, g, b, 255];
  const want = [
    px(0, 0, 0), px(255, 255, 255), px(4, 8, 12), px(251, 125, 60),
    px(134, 138, 142), px(0, 0, 0), px(0, 0, 0), px(40, 81, 121),
    px(130, 65, 32), px(255, 0, 4), px(0, 0, 0), px(255, 0, 4),
  ].flat();
  assert.deepEqual([...pc.colours(frame)], want);
  // Without bands: the colours of the frame's PNG, whose palette the same code makes.
  pc.powerOn('intro', { timeOfDay: 0 });
  for (let i = 0; i < 300; ++i) pc.runFrame();
  const f = pc.frame();
  assert.equal(f.bands.length, 0);
  const png = pngToRGBA(Buffer.from(pc.indexedPNG(f)));
  assert.deepEqual([png.width, png.height], [f.width, f.height]);
  assert.ok(png.indices.equals(f.pixels), 'the PNG\'s indices');
  assert.ok(Buffer.from(pc.colours(pc.frame())).equals(png.rgba), 'the colours of the machine\'s own frame');
  assert.ok(Buffer.from(pc.colours({ ...f, pixels: f.pixels.slice(), dac: f.dac.slice() })).equals(png.rgba), 'of a copy');
  pc.powerOff();
});

test('colours and PNGs of frames that are not one are refused', () => {
  const m = pc.m;
  const at = m._malloc(8192);
  try {
    const ends = at + 32;
    const pixels = at + 64;
    const dacs = at + 1024;  // three DACs
    const out = at + 4096;  // 4 x 3 x 4 bytes
    new Int32Array(m.HEAPU8.buffer, ends, 4).set([1, 2, 2, 0]);
    const cases = [
      ['a width of 0', [pixels, 0, 3, dacs, ends, 0, out]],
      ['a height over 4096', [pixels, 4, 4097, dacs, ends, 0, out]],
      ['bands below zero', [pixels, 4, 3, dacs, ends, -1, out]],
      ['more bands than rows', [pixels, 4, 1, dacs, ends, 2, out]],
      ['ends out of order', [pixels, 4, 3, dacs, ends, 3, out]],
      ['an end of 0', [pixels, 4, 3, dacs, ends + 12, 1, out]],
      ['no pixels', [0, 4, 3, dacs, ends, 0, out]],
      ['no DACs', [pixels, 4, 3, 0, ends, 0, out]],
      ['bands with no ends', [pixels, 4, 3, dacs, 0, 1, out]],
      ['ends misaligned', [pixels, 4, 3, dacs, ends + 1, 1, out]],
      ['no output', [pixels, 4, 3, dacs, ends, 0, 0]],
      ['the output misaligned', [pixels, 4, 3, dacs, ends, 0, out + 2]],
      ['the output over the pixels', [pixels, 4, 3, dacs, ends, 0, pixels - 8]],
      ['the output over the DACs', [pixels, 4, 3, dacs, ends, 0, dacs + 764]],
      ['the output over the ends', [pixels, 4, 3, dacs, ends, 2, at + 16]],
    ];
    for (const [what, args] of cases) assert.equal(m._vux_frame_colours(...args), BAD_VALUE, what);
    assert.equal(m._vux_frame_colours(pixels, 4, 3, dacs, ends, 2, out), OK);
    for (const [w, h, p, d] of [[0, 3, pixels, dacs], [4, 4097, pixels, dacs], [4, 3, 0, dacs], [4, 3, pixels, 0]]) {
      assert.equal(m._vux_indexed_png(p, w, h, d), BAD_VALUE, `a PNG of ${w}x${h} at ${p}, ${d}`);
    }
    assert.ok(m._vux_indexed_png(pixels, 4, 3, dacs) > 0);
  } finally {
    m._free(at);
  }
});

test('keys through the window\'s map: names and numbers, its own keys, and values that are none', () => {
  const m = pc.m;
  assert.equal(pc.textAt(m._vux_key_name(pc.keyNumber('LeftShift'))), 'LeftShift');
  for (const key of [-1, pc.keyNumber('NumLock') + 1, 2 ** 31 - 1]) assert.equal(m._vux_key_name(key), 0, `key ${key}`);
  assert.equal(pc.hostKey('F12', { shift: true }), 'record');
  assert.equal(pc.hostKey('F11'), 'inside');
  assert.equal(pc.hostKey('ArrowDown', { ctrl: true }), 'volumeDown');
  assert.equal(pc.hostKey('KeyA', { shift: true, ctrl: true, alt: true }), null);
  pc.withText('F12', (at) => {
    for (const mods of [8, -1, 2 ** 31 - 1]) assert.equal(m._vux_host_key(at, mods), BAD_VALUE, `mods ${mods}`);
    for (const typed of [-1, 0x110000]) assert.equal(m._vux_pc_key(at, typed), -1, `typed ${typed}`);
  });
  assert.equal(m._vux_host_key(0, 0), BAD_VALUE);
  assert.equal(m._vux_pc_key(0, 0x61), -1);
});

test('the pace: the first frame due at once, each later one at its emulated time, picked up after a stall', () => {
  pc.powerOn('intro', { timeOfDay: 0 });
  pc.runFrame();
  const start = pc.timeMs;
  const t0 = 5000;
  assert.equal(pc.frameDue(t0), true);  // the first frame anchors the clock
  pc.runFrame();
  // The page time at which the frame the machine waits at is due, and `ms` after it.
  const dueAt = (ms) => t0 + pc.timeMs - start + ms;
  assert.equal(pc.frameDue(dueAt(-0.01)), false);
  assert.equal(pc.frameDue(dueAt(0.01)), true);
  assert.equal(pc.frameDue(dueAt(200)), true);  // 200 ms late: caught up, no stall
  assert.equal(pc.paceRestarts, 0);
  pc.runFrame();
  const late = dueAt(300);  // 300 ms late: the show goes on from then
  assert.equal(pc.frameDue(late), true);
  assert.equal(pc.paceRestarts, 1);
  const before = pc.timeMs;
  pc.runFrame();
  const next = late + pc.timeMs - before;
  assert.equal(pc.frameDue(next - 0.01), false);
  assert.equal(pc.frameDue(next + 0.01), true);
  // Started again on purpose (the page shown again): due at once, and no stall.
  pc.paceAgain();
  assert.equal(pc.frameDue(next + 100000), true);
  assert.equal(pc.paceRestarts, 1);
  for (const t of [NaN, -1, Infinity, -Infinity, 1e13]) assert.equal(pc.m._vux_frame_due(t), BAD_VALUE, `${t}`);
  assert.throws(() => pc.frameDue(NaN), /no frame can be due/);
  pc.powerOff();
  // A new machine is paced afresh.
  pc.powerOn('intro', { timeOfDay: 0 });
  pc.runFrame();
  assert.equal(pc.paceRestarts, 0);
  assert.equal(pc.frameDue(1), true);
  pc.powerOff();
});
