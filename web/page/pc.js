// The emulated PC as the page (and the node tests) use it: the wasm module's C API (c_api.cpp,
// c_api_host.cpp) as a small class. Besides the machine, the module holds the host's code that
// the page shares with the desktop window: where the picture goes, its colours, its PNG, which
// key is which, the pace of the frames.

// The machine's sound: 16-bit stereo frames a second. The page needs it before the module has
// loaded (a click can start the sound while it loads); the module's own figure is the same
// (web/test/api.test.js).
export const SAMPLE_RATE = 44100;
// What the module's calls that take a value answer (web/c_api.h).
const OK = 0;
const BAD_VALUE = -1;
// The keys the window keeps for itself (VuxHostKey), by the names the page gives them, and the
// modifiers that pick them (VuxModifiers).
const HOST_KEYS = ['', 'fullscreen', 'screenshot', 'record', 'inside', 'pause', 'step', 'mute', 'volumeUp', 'volumeDown'];
const SHIFT = 1;
const CTRL = 2;
const ALT = 4;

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
    this.keyNames = new Map();  // and back
    this.out = module._malloc(32);  // what the calls that answer with several numbers write
    this.scratchAt = 0;  // a place for what the calls that take buffers are handed
    this.scratchSize = 0;
  }

  // A fresh machine with `program` ('intro' or 'pattern') typed at the DOS prompt. A machine
  // still running is powered off first. `timeOfDay`: seconds since 1970 on the machine's clock,
  // from 0 to 4294967295 (a fraction is dropped); `sound`: whether sound is synthesised.
  powerOn(program, { timeOfDay = Date.now() / 1000, sound = true } = {}) {
    const number = typeof program === 'string' ? this.withText(program, (at) => this.m._vux_program_named(at)) : -1;
    if (number < 0) throw new Error(`unknown program ${program}`);
    if (this.running) this.powerOff();
    const status = this.m._vux_power_on(number, Math.floor(timeOfDay), sound ? 1 : 0);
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

  // Whether the frame the machine waits at is due at `nowMs` on the page's clock
  // (performance.now()): when as much page time has passed since the first frame as emulated
  // time has, picked up where it is after a stall, as the window paces its frames.
  frameDue(nowMs) {
    const due = this.m._vux_frame_due(nowMs);
    if (due < 0) throw new Error(`no frame can be due at ${nowMs}`);
    return due === 1;
  }
  // The show starts again from the frame the machine waits at (after the page was hidden).
  paceAgain() {
    this.m._vux_pace_again();
  }
  // How often this machine's show has been picked up after a stall.
  get paceRestarts() {
    return this.m._vux_pace_restarts();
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

  // The frame's colours (RGBA), each row in the DAC it was drawn with, as the window makes them:
  // a view into the module's memory, valid until the next call that takes a buffer.
  colours(frame) {
    const { width, height, bands } = frame;
    const count = width * height;
    let dacs = frame.dac;
    if (bands.length) {
      // Each band's DAC, then the frame's own for the rows below the last band.
      dacs = new Uint8Array(768 * (bands.length + 1));
      bands.forEach((b, i) => dacs.set(b.dac, 768 * i));
      dacs.set(frame.dac, 768 * bands.length);
    }
    // The colours first, then the bands' ends: both 4-byte aligned.
    const [at, pixelsAt, dacsAt] = this.handOver(4 * count + 4 * bands.length, [frame.pixels.subarray(0, count), dacs]);
    const m = this.m;
    const endsAt = at + 4 * count;
    new Int32Array(m.HEAPU8.buffer, endsAt, bands.length).set(bands.map((b) => b.endRow));
    if (m._vux_frame_colours(pixelsAt, width, height, dacsAt, endsAt, bands.length, at) !== OK) {
      throw new Error(`a ${width}x${height} frame with ${bands.length} bands has no colours`);
    }
    return m.HEAPU8.subarray(at, at + 4 * count);
  }

  // The frame as an 8-bit indexed PNG with the 256 DAC entries as its palette, byte for byte as
  // the native runner's --screenshot writes it.
  indexedPNG(frame) {
    const { width, height } = frame;
    const [, pixelsAt, dacAt] = this.handOver(0, [frame.pixels.subarray(0, width * height), frame.dac]);
    const m = this.m;
    const size = m._vux_indexed_png(pixelsAt, width, height, dacAt);
    if (size < 0) throw new Error(`a ${width}x${height} frame makes no PNG`);
    const png = m._vux_png();
    return m.HEAPU8.slice(png, png + size);
  }

  // Where a frameW x frameH frame goes in a box of boxW x boxH device pixels, as the window
  // places it: the largest 4:3 area that fits, centred ({ x, y, w, h }), and the whole multiples
  // that fill it (scaleX, scaleY) before at most one linear step, none when `exact`.
  layoutPicture(boxW, boxH, frameW, frameH) {
    const out = this.numbers(this.m._vux_layout_picture(boxW, boxH, frameW, frameH, this.out), 7);
    const [x, y, w, h, scaleX, scaleY, exact] = out;
    return { x, y, w, h, scaleX, scaleY, exact: exact === 1 };
  }

  // The point (px, py) of a w x h picture (from its top left; whole pixels) as mouse driver
  // coordinates, held to the driver's range now, as the window's pointer.
  pictureToDriver(px, py, w, h) {
    const m = this.m;
    return this.numbers(m._vux_picture_to_driver(px, py, w, h, m._vux_mouse_width(), m._vux_mouse_height(), this.out), 2);
  }

  // The PC key's name for a key event's `code` and `key` (what it types), as the window maps
  // its keys; undefined for a key the PC lacks.
  pcKey(code, key) {
    const typed = typeof key === 'string' && [...key].length === 1 ? key.codePointAt(0) : 0;
    const number = this.withText(code, (at) => this.m._vux_pc_key(at, typed));
    if (number < 0) return undefined;
    let name = this.keyNames.get(number);
    if (name === undefined) {
      name = this.textAt(this.m._vux_key_name(number));
      this.keyNames.set(number, name);
    }
    return name;
  }

  // Which key the window keeps for itself the key `code` is with the modifiers held:
  // 'fullscreen', 'screenshot', 'record', 'inside', 'pause', 'step', 'mute', 'volumeUp',
  // 'volumeDown', or null for the program's.
  hostKey(code, { shift = false, ctrl = false, alt = false } = {}) {
    const mods = (shift ? SHIFT : 0) | (ctrl ? CTRL : 0) | (alt ? ALT : 0);
    const key = this.withText(code, (at) => this.m._vux_host_key(at, mods));
    if (key < 0) throw new Error(`no host key ${code}`);
    return HOST_KEYS[key] || null;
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

  // The `count` numbers a call wrote to this.out, if it answered OK.
  numbers(status, count) {
    if (status !== OK) throw new Error('a value the module cannot take');
    return [...new Int32Array(this.m.HEAPU8.buffer, this.out, count)];
  }

  // Bytes handed to the module: where each of `views` is in its memory, there already (the
  // machine's own frame) or copied into the scratch place after its first `reserved` bytes,
  // which are the caller's. Returns the scratch place, then where each view is.
  handOver(reserved, views) {
    const m = this.m;
    const before = m.HEAPU8.buffer;
    const placed = views.map((v) => (v.buffer === before ? v.byteOffset : -1));
    const at = this.scratch(views.reduce((n, v, i) => n + (placed[i] < 0 ? v.length : 0), reserved));
    // The memory may have grown, which leaves views into it empty: only copies are made here.
    let free = at + reserved;
    return [at, ...views.map((v, i) => {
      if (placed[i] >= 0) return placed[i];
      m.HEAPU8.set(v, free);
      free += v.length;
      return free - v.length;
    })];
  }

  // A place of `size` bytes in the module's memory, kept for the next call (and grown).
  scratch(size) {
    if (size > this.scratchSize) {
      const m = this.m;
      if (this.scratchAt) m._free(this.scratchAt);
      this.scratchAt = m._malloc(size);
      if (!this.scratchAt) {
        this.scratchSize = 0;
        throw new Error('the module is out of memory');
      }
      this.scratchSize = size;
    }
    return this.scratchAt;
  }
}
