// Shared by the node tests: the build's folders, the wasm module, input scripts played the way
// the page plays a person's keys and mouse, and the native frame dumper's stream.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import { PC } from '../page/pc.js';

// VUX_WEB_BUILD: the browser build's folder (with site/); VUX_NATIVE_BUILD: a native build's
// folder (bin/intro, bin/pattern, web/vux_frame_dump).
export const webBuild = process.env.VUX_WEB_BUILD;
export const nativeBuild = process.env.VUX_NATIVE_BUILD;
if (!webBuild || !nativeBuild) throw new Error('set VUX_WEB_BUILD and VUX_NATIVE_BUILD');
export const site = path.join(webBuild, 'site');

export async function loadPC() {
  const factory = createRequire(import.meta.url)(path.join(site, 'vux.js'));
  return PC.load(factory, { wasmBinary: fs.readFileSync(path.join(site, 'vux.wasm')) });
}

// A native input script (FRAME key|type|mouse|press|release ...) as a list of frames' actions
// on the PC, each a function of the PC: a key by its PC name goes down and up (Alt+NNN: the
// code typed with Alt held on the keypad), text by character.
export function parseScript(text) {
  const events = [];
  const stroke = (name, down) => (pc) => {
    if (!pc.hasKey(name)) throw new Error(`no PC key named ${name}`);
    pc.key(name, down);
  };
  for (const raw of text.split('\n')) {
    // The text is the rest of the line after the one blank that ends "type".
    const typed = /^\s*(\d+)\s+type (.+)$/.exec(raw);
    if (typed) {
      events.push({ frame: Number(typed[1]), acts: [...typed[2]].map((c) => (pc) => pc.typeChar(c)) });
      continue;
    }
    const line = raw.replace(/(^|\s)#.*$/, '').trim();
    if (!line) continue;
    const [frameText, verb, ...rest] = line.split(/\s+/);
    const frame = Number(frameText);
    const acts = [];
    if (verb === 'key') {
      const alt = /^alt\+(\d{1,3})$/i.exec(rest[0]);
      if (alt) {
        acts.push(stroke('LeftAlt', true));
        for (const d of alt[1]) acts.push(stroke(`Keypad${d}`, true), stroke(`Keypad${d}`, false));
        acts.push(stroke('LeftAlt', false));
      } else {
        acts.push(stroke(rest[0], true), stroke(rest[0], false));
      }
    } else if (verb === 'mouse') {
      acts.push((pc) => pc.mouseMove(Number(rest[0]), Number(rest[1])));
    } else if (verb === 'press' || verb === 'release') {
      const button = rest[0] === 'left' ? 0 : 1;
      acts.push((pc) => pc.mouseButton(button, verb === 'press'));
    } else {
      throw new Error(`script line not understood: ${raw}`);
    }
    events.push({ frame, acts });
  }
  events.sort((a, b) => a.frame - b.frame);
  return events;
}

// Reads exact byte counts from a child process's output as it comes.
class StreamReader {
  constructor(stream) {
    this.chunks = [];
    this.have = 0;
    this.ended = false;
    this.waiting = null;
    stream.on('data', (c) => {
      this.chunks.push(c);
      this.have += c.length;
      this.wake();
    });
    stream.on('end', () => {
      this.ended = true;
      this.wake();
    });
  }

  wake() {
    if (this.waiting) {
      const w = this.waiting;
      this.waiting = null;
      w();
    }
  }

  async read(n) {
    while (this.have < n) {
      if (this.ended) throw new Error(`native stream ended ${n - this.have} bytes short`);
      await new Promise((r) => (this.waiting = r));
    }
    const all = this.chunks.length === 1 ? this.chunks[0] : Buffer.concat(this.chunks);
    const out = all.subarray(0, n);
    this.chunks = all.length > n ? [all.subarray(n)] : [];
    this.have -= n;
    return out;
  }
}

// The native run of a script: every frame and the sound, from web/vux_frame_dump.
export class NativeRun {
  constructor(program, scriptPath, maxFrames) {
    this.child = spawn(path.join(nativeBuild, 'web', 'vux_frame_dump'),
                       [program, scriptPath, String(maxFrames)], { stdio: ['ignore', 'pipe', 'inherit'] });
    this.exit = new Promise((resolve) => this.child.on('close', resolve));
    this.reader = new StreamReader(this.child.stdout);
  }

  // The next frame, or { end: true, result, samples } after the last.
  async next() {
    const head = await this.reader.read(4);
    const number = head.readUInt32LE(0);
    if (number === 0xffffffff) {
      const tail = await this.reader.read(8);
      const samples = await this.reader.read(2 * tail.readUInt32LE(4));
      return { end: true, result: tail.readInt32LE(0), samples };
    }
    const h = await this.reader.read(12);
    const width = h.readUInt16LE(0);
    const height = h.readUInt16LE(2);
    const frame = { number, width, height, textMode: h[4] !== 0 };
    const bands = h.readUInt16LE(6);
    const soundValues = h.readUInt32LE(8);
    frame.pixels = await this.reader.read(width * height);
    frame.dac = await this.reader.read(768);
    frame.bands = [];
    for (let i = 0; i < bands; ++i) {
      const end = await this.reader.read(4);
      frame.bands.push({ endRow: end.readUInt32LE(0), dac: await this.reader.read(768) });
    }
    frame.samples = await this.reader.read(2 * soundValues);
    return frame;
  }
}

// The bytes behind a typed array view.
export function bytes(view) {
  return Buffer.from(view.buffer, view.byteOffset, view.byteLength);
}

// Where two byte strings first differ, or -1.
export function firstDifference(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; ++i) if (a[i] !== b[i]) return i;
  return a.length === b.length ? -1 : n;
}

export function tempDir(name) {
  return fs.mkdtempSync(path.join(webBuild, `${name}-`));
}

// An 8-bit indexed PNG (as the runner writes them): its size, indices and RGBA bytes.
export function pngToRGBA(png) {
  let at = 8;
  let width = 0;
  let height = 0;
  let palette = null;
  const idat = [];
  while (at < png.length) {
    const n = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + n);
    if (type === 'IHDR') [width, height] = [body.readUInt32BE(0), body.readUInt32BE(4)];
    if (type === 'PLTE') palette = body;
    if (type === 'IDAT') idat.push(body);
    at += 12 + n;
  }
  const rows = zlib.inflateSync(Buffer.concat(idat));
  const indices = Buffer.alloc(width * height);
  const rgba = Buffer.alloc(width * height * 4);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const i = rows[y * (width + 1) + 1 + x];
      indices[y * width + x] = i;
      rgba.set([palette[3 * i], palette[3 * i + 1], palette[3 * i + 2], 255], 4 * (y * width + x));
    }
  }
  return { width, height, indices, rgba };
}
