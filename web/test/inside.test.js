// The inside view through the module's C API, as the page shows it: drawn from the machine at
// the frame it waits at, the DAC's entries in its grid, only the rows that changed reported.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { loadPC } from './helpers.js';

const pc = await loadPC();
const m = pc.m;
const width = m._vux_inside_width();
const height = m._vux_inside_height();

// The view's pixels as RGBA, valid until the next call; the pointer at (x, y) in its pixels.
function draw(x = -1, y = -1) {
  const at = m._vux_inside_draw(x, y);
  return at ? m.HEAPU8.subarray(at, at + width * height * 4) : null;
}

test('the inside view shows the DAC of the frame the machine waits at, and what changed', () => {
  pc.powerOn('intro', { timeOfDay: 0 });
  assert.equal(draw(), null);  // no frame yet
  // Frame 300: the intro's palette fading in.
  for (let i = 0; i < 300; ++i) pc.runFrame();
  const rgba = draw();
  assert.ok(rgba);
  assert.equal(m._vux_inside_top(), 0);
  assert.equal(m._vux_inside_bottom(), height);
  // Each entry's colour as the picture's own code makes it: a frame of one row, entry by entry.
  const entries = pc.colours({ width: 256, height: 1, pixels: Uint8Array.from({ length: 256 }, (_, i) => i),
                               dac: pc.frame().dac, bands: [] }).slice();
  let lit = 0;
  for (let e = 0; e < 256; ++e) {
    // The grid's cells are 8 pixels from (8, 450); the middle of each.
    const x = 8 + (e % 16) * 8 + 4;
    const y = 450 + Math.floor(e / 16) * 8 + 4;
    const i = (y * width + x) * 4;
    const want = [...entries.subarray(4 * e, 4 * e + 3)];
    assert.deepEqual([...rgba.subarray(i, i + 3)], want, `entry ${e}`);
    assert.equal(rgba[i + 3], 255);
    lit += want.some((c) => c > 0);
  }
  assert.ok(lit > 100, `${lit} entries lit`);
  // The same frame again: nothing changed. A pointer out of the view's bounds names nothing.
  draw(width + 5, -3);
  assert.equal(m._vux_inside_bottom() - m._vux_inside_top(), 0);
  pc.runFrame();
  draw();
  assert.ok(m._vux_inside_bottom() > m._vux_inside_top());
  pc.powerOff();
});
