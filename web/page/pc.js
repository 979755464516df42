// The emulated PC as the page (and the node tests) use it: the wasm module's C API (c_api.cpp)
// as a small class, the frame in colour, and the frame as an indexed PNG.

export const PROGRAMS = Object.freeze({ intro: 0, pattern: 1 });
export const SAMPLE_RATE = 44100;
// What the module's calls that take a value answer (web/c_api.h).
const OK = 0;
const BAD_VALUE = -1;

export class PC {
  // `factory`: the module's loader (createVuxModule from vux.js); `moduleArgs`: what the loader
  // takes (in node, { wasmBinary }).
  static async load(factory, moduleArgs = {}) {
    return new PC(await factory(moduleArgs));
  }

  constructor(module) {
    this.m = module;
    this.running = false;
    this.keys = new Map();  // PC key names to the module's numbers
  }

  // A fresh machine with `program` ('intro' or 'pattern') typed at the DOS prompt. A machine
  // still running is powered off first. `timeOfDay`: seconds since 1970 on the machine's clock,
  // from 0 to 4294967295 (a fraction is dropped); `sound`: whether sound is synthesised.
  powerOn(program, { timeOfDay = Date.now() / 1000, sound = true } = {}) {
    if (!(program in PROGRAMS)) throw new Error(`unknown program ${program}`);
    if (this.running) this.powerOff();
    const status = this.m._vux_power_on(PROGRAMS[program], Math.floor(timeOfDay), sound ? 1 : 0);
    if (status === BAD_VALUE) throw new Error(`the machine's clock cannot be set to ${timeOfDay}`);
    if (status !== OK) throw new Error('the machine did not power on');
    this.program = program;
    this.running = false;
    this.started = false;
  }

  // Runs the machine to its next displayed frame. Returns false, without a new frame, when the
  // program has ended and the DOS prompt has been shown (frame() is then that screen).
  runFrame() {
    const m = this.m;
    if (m._vux_ended()) return false;
    const resume = m.vuxResume;
    m.vuxResume = null;
    if (resume) {
      resume();
    } else {
      this.started = true;
      m._vux_start();
    }
    this.running = !m._vux_ended();
    return this.running;
  }

  // Ends a run at the retrace it waits at (the machine is switched off), letting its stack go.
  powerOff() {
    if (!this.running) return;
    this.m._vux_power_off();
    this.runFrame();
  }

  get ended() {
    return this.started && this.m._vux_ended() !== 0;
  }
  get returnCode() {
    return this.m._vux_return_code();
  }
  // Emulated time since power-on, in milliseconds.
  get timeMs() {
    return this.m._vux_time_ms();
  }

  // The frame last displayed, as views into the module's memory: valid until the next
  // runFrame(). `bands`: when the DAC changed while the beam drew the frame, the rows down to
  // each band's `endRow` were drawn with its `dac`, the rows below the last band with `dac`.
  frame() {
    const m = this.m;
    const width = m._vux_frame_width();
    const height = m._vux_frame_height();
    if (!width) return null;
    const dacAt = (p) => m.HEAPU8.subarray(p, p + 768);
    const bands = [];
    for (let i = 0, n = m._vux_frame_bands(); i < n; ++i) {
      bands.push({ endRow: m._vux_frame_band_end(i), dac: dacAt(m._vux_frame_band_dac(i)) });
    }
    return {
      number: m._vux_frame_number(),
      width,
      height,
      textMode: m._vux_frame_text_mode() !== 0,
      pixels: m.HEAPU8.subarray(m._vux_frame_pixels(), m._vux_frame_pixels() + width * height),
      dac: dacAt(m._vux_frame_dac()),
      bands,
    };
  }

  // The sound since the frame before: interleaved 16-bit stereo at SAMPLE_RATE, as a view
  // valid until the next runFrame().
  samples() {
    const m = this.m;
    const at = m._vux_samples() >> 1;
    return m.HEAP16.subarray(at, at + m._vux_sample_count());
  }

  // Input; it takes effect when the machine goes on. A PC key by its name ("Esc", "A", "Up",
  // "Keypad7", "LeftShift", ...) goes down (again while it repeats) or up.
  key(name, down) {
    this.m._vux_key(this.keyNumber(name), down ? 1 : 0);
  }
  // Whether the PC's keyboard has a key of that name.
  hasKey(name) {
    return this.keyNumber(name) >= 0;
  }
  keyNumber(name) {
    let n = this.keys.get(name);
    if (n === undefined) {
      n = this.withText(name, (at) => this.m._vux_key_named(at));
      this.keys.set(name, n);
    }
    return n;
  }
  // Caps Lock and Num Lock as the host has them.
  setLocks(capsLock, numLock) {
    this.m._vux_set_locks(capsLock ? 1 : 0, numLock ? 1 : 0);
  }
  // A typed character; false when the PC keyboard has no way to type it.
  typeChar(c) {
    return this.m._vux_char(c.codePointAt(0)) === OK;
  }
  // Mouse driver coordinates (640 x 200 in text mode and mode 13h); button 0 left, 1 right.
  mouseMove(x, y) {
    this.m._vux_mouse_move(x, y);
  }
  mouseButton(button, down) {
    this.m._vux_mouse_button(button, down ? 1 : 0);
  }

  // A time of day as the page's address writes it (?time=SECONDS), checked as the native
  // runner checks --time: { seconds } for powerOn, or { problem }, what the text needs instead
  // ("needs whole seconds since 1970 (0 to 4294967295), not 'abc'").
  timeFromText(text) {
    return this.withText(text, (at, size) => {
      const seconds = this.m._vux_time_from_text(at, size);
      return seconds >= 0 ? { seconds } : { problem: this.textAt(this.m._vux_time_problem(at, size)) };
    });
  }

  // `fn` of the address and the size of `text` in UTF-8 in the module's memory, there while it
  // runs, with a NUL byte after it for the calls that take a C string.
  withText(text, fn) {
    const m = this.m;
    const bytes = new TextEncoder().encode(`${text}\0`);
    const at = m._malloc(bytes.length);
    try {
      m.HEAPU8.set(bytes, at);
      return fn(at, bytes.length - 1);
    } finally {
      m._free(at);
    }
  }
  // The C string at `at` in the module's memory.
  textAt(at) {
    const heap = this.m.HEAPU8;
    let end = at;
    while (heap[end] !== 0) ++end;
    return new TextDecoder().decode(heap.subarray(at, end));
  }

  // The inside view (see the README) of the machine at the frame it waits at, drawn now, with
  // the pointer at (x, y) in its pixels (negative: none): its RGBA as a view into the module's
  // memory, valid until the next call, and the rows [top, bottom) that changed since the last.
  // Null before the first frame.
  insideView(x = -1, y = -1) {
    const m = this.m;
    const width = m._vux_inside_width();
    const height = m._vux_inside_height();
    const at = m._vux_inside_draw(Math.trunc(x), Math.trunc(y));
    if (!at) return null;
    return { width, height, rgba: m.HEAPU8.subarray(at, at + 4 * width * height),
             top: m._vux_inside_top(), bottom: m._vux_inside_bottom() };
  }
  // Where the view goes beside the picture in a box of w x h device pixels, as the native window
  // places it: its whole multiple, and the left edge of its column.
  insidePlace(w, h) {
    const m = this.m;
    const [bw, bh] = [Math.max(1, Math.floor(w)), Math.max(1, Math.floor(h))];
    return { scale: m._vux_inside_scale(bw, bh), left: m._vux_inside_left(bw, bh) };
  }

  // zlib's deflate as the native build's libpng runs it.
  deflate(bytes) {
    const m = this.m;
    const capacity = bytes.length + (bytes.length >> 3) + 1024;
    const inPtr = m._malloc(bytes.length);
    const outPtr = m._malloc(capacity);
    try {
      m.HEAPU8.set(bytes, inPtr);
      const n = m._vux_deflate(inPtr, bytes.length, outPtr, capacity);
      if (n < 0) throw new Error('deflate failed');
      return m.HEAPU8.slice(outPtr, outPtr + n);
    } finally {
      m._free(inPtr);
      m._free(outPtr);
    }
  }
}

// A 6-bit DAC component as 8 bits: the top bits repeated into the low ones.
export function expandDac(c) {
  return (c << 2) | (c >> 4);
}

// One RGBA pixel as a 32-bit word on a little-endian host (every WebAssembly host is one).
const rgba = (r, g, b) => (0xff000000 | (b << 16) | (g << 8) | r) >>> 0;

// The 256 DAC entries as RGBA words.
function palette(dac) {
  const lut = new Uint32Array(256);
  for (let i = 0; i < 256; ++i) {
    lut[i] = rgba(expandDac(dac[3 * i]), expandDac(dac[3 * i + 1]), expandDac(dac[3 * i + 2]));
  }
  return lut;
}

// The frame in colour, into `out` (width x height x RGBA bytes): each row in the DAC it was
// drawn with.
export function frameToRGBA(frame, out) {
  const { width, height, pixels } = frame;
  const out32 = new Uint32Array(out.buffer, out.byteOffset, width * height);
  let row = 0;
  for (const band of [...frame.bands, { endRow: height, dac: frame.dac }]) {
    const lut = palette(band.dac);
    const end = Math.min(band.endRow, height) * width;
    for (let i = row * width; i < end; ++i) out32[i] = lut[pixels[i]];
    row = Math.max(row, Math.min(band.endRow, height));
  }
}

const CRC_TABLE = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();

function crc32(bytes, crc = 0xffffffff) {
  for (let i = 0; i < bytes.length; ++i) crc = CRC_TABLE[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
  return crc;
}

// The frame as an 8-bit indexed PNG with the 256 DAC entries as its palette, byte for byte as
// the native runner's --screenshot writes it with libpng: IHDR, PLTE, the rows unfiltered and
// compressed by zlib, in IDAT chunks of 8192 bytes, IEND.
export function indexedPNG(pc, frame) {
  const { width, height } = frame;
  const rows = new Uint8Array((width + 1) * height);
  for (let y = 0; y < height; ++y) {
    rows.set(frame.pixels.subarray(y * width, (y + 1) * width), y * (width + 1) + 1);
  }
  const data = pc.deflate(rows);
  const chunks = [];
  const chunk = (type, body) => {
    const c = new Uint8Array(12 + body.length);
    const view = new DataView(c.buffer);
    view.setUint32(0, body.length);
    for (let i = 0; i < 4; ++i) c[4 + i] = type.charCodeAt(i);
    c.set(body, 8);
    view.setUint32(8 + body.length, (crc32(c.subarray(4, 8 + body.length)) ^ 0xffffffff) >>> 0);
    chunks.push(c);
  };
  const ihdr = new Uint8Array(13);
  new DataView(ihdr.buffer).setUint32(0, width);
  new DataView(ihdr.buffer).setUint32(4, height);
  ihdr.set([8, 3, 0, 0, 0], 8);  // 8 bits, palette, deflate, no filter, no interlace
  chunk('IHDR', ihdr);
  const plte = new Uint8Array(768);
  for (let i = 0; i < 768; ++i) plte[i] = expandDac(frame.dac[i]);
  chunk('PLTE', plte);
  for (let at = 0; at < data.length; at += 8192) chunk('IDAT', data.subarray(at, at + 8192));
  chunk('IEND', new Uint8Array(0));
  const size = 8 + chunks.reduce((s, c) => s + c.length, 0);
  const png = new Uint8Array(size);
  png.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  let at = 8;
  for (const c of chunks) {
    png.set(c, at);
    at += c.length;
  }
  return png;
}
