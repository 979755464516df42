// The wasm module against the native build on the same scripted input: every displayed frame
// (indices, DAC, and the DAC of each band of rows when it changed while the frame was drawn)
// and every sound sample, byte for byte, and the final screen as the same PNG file as
// --screenshot.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { NativeRun, bytes, firstDifference, loadPC, nativeBuild, parseScript, tempDir } from './helpers.js';

function expectSame(what, got, want) {
  const at = firstDifference(got, want);
  assert.equal(at, -1, `${what} differs at byte ${at} (${got.length} against ${want.length} bytes)`);
}

// Runs `script` on both and compares as they go; returns what the wasm run showed.
async function compare(program, script, maxFrames) {
  const dir = tempDir(`same-${program}`);
  const scriptPath = path.join(dir, 'script.txt');
  fs.writeFileSync(scriptPath, script);
  const native = new NativeRun(program, scriptPath, maxFrames);
  const pc = await loadPC();
  pc.powerOn(program, { timeOfDay: 0, sound: true });
  const events = parseScript(script);
  let next = 0;
  const seen = { frames: 0, sampleValues: 0, mixed: 0, modes: new Set(), pictures: new Set() };
  for (;;) {
    const want = await native.next();
    if (want.end) {
      assert.equal(pc.runFrame(), false, 'the wasm run goes on after the native one ended');
      assert.equal(pc.returnCode, want.result, 'return code');
      expectSame('the sound after the last frame', bytes(pc.samples()), want.samples);
      break;
    }
    assert.equal(pc.runFrame(), true, `the wasm run ended before frame ${want.number}`);
    const got = pc.frame();
    const where = `frame ${want.number}`;
    assert.deepEqual([got.number, got.width, got.height, got.textMode],
                     [want.number, want.width, want.height, want.textMode], `${where}: number and mode`);
    expectSame(`${where}: indices`, bytes(got.pixels), want.pixels);
    expectSame(`${where}: DAC`, bytes(got.dac), want.dac);
    assert.deepEqual(got.bands.map((b) => b.endRow), want.bands.map((b) => b.endRow),
                     `${where}: the bands of rows between changes of the DAC`);
    got.bands.forEach((b, i) => expectSame(`${where}: the DAC of band ${i}`, bytes(b.dac), want.bands[i].dac));
    if (want.bands.length) ++seen.mixed;
    expectSame(`${where}: sound`, bytes(pc.samples()), want.samples);
    ++seen.frames;
    seen.sampleValues += want.samples.length / 2;
    seen.modes.add(`${got.width}x${got.height}`);
    if (got.width === 320 && got.height === 200) seen.pictures.add(bytes(got.pixels).toString('base64', 0, 4096));
    if (got.number >= maxFrames) pc.powerOff();
    while (next < events.length && events[next].frame <= got.number) {
      for (const act of events[next++].acts) act(pc);
    }
  }
  assert.equal(await native.exit, 0, 'the native dumper failed');
  // The last screen as a PNG file, byte for byte as the runner writes it.
  const shot = path.join(dir, 'native.png');
  execFileSync(path.join(nativeBuild, 'bin', program),
               ['--headless', '--input', scriptPath, '--frames', String(maxFrames), '--screenshot', shot]);
  expectSame('the final screenshot', pc.indexedPNG(pc.frame()), fs.readFileSync(shot));
  fs.rmSync(dir, { recursive: true });
  return seen;
}

test('the intro: several thousand frames with their music, then a key ends it', async () => {
  const seen = await compare('intro', '4200 key Space\n', 10000);
  assert.ok(seen.frames > 4200, `${seen.frames} frames`);
  // Text mode, the intro's 320x240, and the prompt again.
  assert.deepEqual([...seen.modes].sort(), ['320x240', '720x400']);
  assert.ok(seen.sampleValues > 4000 * 700, 'the music was compared');
});

test('pattern: its answer by Alt and the keypad, clicks and mouse moves through all twelve pairs', async () => {
  // "y" typed as Alt+121, the left button to begin, then a click for each pair while the mouse
  // moves about; the right button held from the twelfth click ends the show at the next pass.
  const lines = ['10 key Alt+121', '20 mouse 0 0', '30 press left', '31 release left'];
  const moves = [[100, 50], [320, 100], [639, 199], [200, 150], [0, 0]];
  for (let k = 1; k <= 12; ++k) {
    const click = 30 + 150 * k;
    moves.forEach(([x, y], j) => lines.push(`${click - 120 + 20 * j} mouse ${x} ${y}`));
    if (k === 12) lines.push(`${click - 5} press right`);
    lines.push(`${click} press left`, `${click + 1} release left`);
  }
  const seen = await compare('pattern', `${lines.join('\n')}\n`, 4000);
  assert.ok(seen.pictures.size >= 6, `${seen.pictures.size} different pictures`);
  assert.ok(seen.mixed > 100, 'frames with a palette change during them were compared');
});

test('a typed line and a refusal: the keys echo and the program ends in text mode', async () => {
  const seen = await compare('pattern', '10 type n\n', 400);
  assert.deepEqual([...seen.modes], ['720x400']);
});
