// The emulated PC for the browser: a small C API over pc::Machine, for the page's script.
//
// The machine's run loop is the program's own code, which never returns between frames. At the
// start of each vertical retrace the frame sink hands control back to JavaScript
// (vux_wait_frame, an Asyncify import: the call stack is saved, and JavaScript resumes it when
// it wants the next frame). So one call of the page's runFrame() runs the PC to its next
// displayed frame. While the PC waits there, the page reads the frame and the sound and queues
// input; the input takes effect as the PC goes on, at the start of that retrace, as a native
// input script's events for that frame do.
//
// This file is the one place that knows the machine's frame and key interfaces.
#include "intro/VUX.h"

#include <emscripten/emscripten.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "host/keys.h"
#include "pattern/pattern.h"
#include "pc/machine.h"

extern "C" void vux_wait_frame();  // web/library.js

namespace {

constexpr uint32_t kSampleRate = 44100;

// The PC keyboard behind the page's key events: set-1 scan codes (0xE0 prefix as 0xE000 |
// code), pressed and released, become the words the BIOS stores. Shift, Ctrl and Alt are the
// keyboard's own state, from their make and break codes; Caps Lock and Num Lock are the host's
// lights, handed in with each key. Alt held with keypad digits spells a character code, stored
// when Alt is let go.
class PcKeyboard {
 public:
  enum Locks { kCapsLock = 1, kNumLock = 2 };

  std::optional<uint16_t> key(uint32_t scan, bool down, int locks) {
    if (update_modifiers(scan, down)) {
      if (!down && (scan & 0xFF) == kAlt && !alt_held()) return alt_code();
      return std::nullopt;
    }
    if (!down) return std::nullopt;
    host::Modifier m = modifier();
    if (const char label = keypad_label(scan)) {
      const bool digit = label >= '0' && label <= '9';
      if (m == host::Modifier::kAlt && digit) {
        // The BIOS builds the code while Alt is held, modulo 256.
        alt_code_ = (alt_code_ * 10 + (label - '0')) % 256;
        alt_digits_ = true;
        return std::nullopt;
      }
      // Num Lock turns the digit keys' meaning, as Shift does; together they cancel.
      if ((digit || label == '.') && (locks & kNumLock)) m = flip_shift(m);
      return host::key_word(*host::find_keypad_key(label), m);
    }
    const host::PcKey* k = main_key(scan);
    if (!k) return std::nullopt;
    const bool letter = k->name.size() == 1 && k->name[0] >= 'A' && k->name[0] <= 'Z';
    if (letter && (locks & kCapsLock)) m = flip_shift(m);
    return host::key_word(*k, m);
  }

  // Every key let go (the page lost the focus and will not see their release).
  void release_all() {
    held_ = 0;
    alt_code_ = 0;
    alt_digits_ = false;
  }

 private:
  static constexpr uint32_t kLeftShift = 0x2A, kRightShift = 0x36, kCtrl = 0x1D, kAlt = 0x38;
  static constexpr uint32_t kExtended = 0xE000;
  enum Held { kLShift = 1, kRShift = 2, kLCtrl = 4, kRCtrl = 8, kLAlt = 16, kRAlt = 32 };

  bool update_modifiers(uint32_t scan, bool down) {
    int bit = 0;
    switch (scan) {
      case kLeftShift:
        bit = kLShift;
        break;
      case kRightShift:
        bit = kRShift;
        break;
      case kCtrl:
        bit = kLCtrl;
        break;
      case kExtended | kCtrl:
        bit = kRCtrl;
        break;
      case kAlt:
        bit = kLAlt;
        break;
      case kExtended | kAlt:
        bit = kRAlt;
        break;
      default:
        return false;
    }
    held_ = down ? held_ | bit : held_ & ~bit;
    return true;
  }
  bool alt_held() const { return (held_ & (kLAlt | kRAlt)) != 0; }
  // Alt wins over Ctrl, Ctrl over Shift, as in the BIOS.
  host::Modifier modifier() const {
    if (alt_held()) return host::Modifier::kAlt;
    if (held_ & (kLCtrl | kRCtrl)) return host::Modifier::kCtrl;
    if (held_ & (kLShift | kRShift)) return host::Modifier::kShift;
    return host::Modifier::kNone;
  }
  static host::Modifier flip_shift(host::Modifier m) {
    if (m == host::Modifier::kNone) return host::Modifier::kShift;
    if (m == host::Modifier::kShift) return host::Modifier::kNone;
    return m;
  }
  std::optional<uint16_t> alt_code() {
    const int code = alt_code_;
    const bool digits = alt_digits_;
    alt_code_ = 0;
    alt_digits_ = false;
    if (!digits || code == 0) return std::nullopt;
    return static_cast<uint16_t>(code);
  }

  // The keypad: the keys without the E0h prefix at 37h and 47h..53h, and the grey / and Enter.
  static char keypad_label(uint32_t scan) {
    static constexpr char kPad[] = "789-456+1230.";  // 47h..53h
    if (scan >= 0x47 && scan <= 0x53) return kPad[scan - 0x47];
    if (scan == 0x37) return '*';
    if (scan == (kExtended | 0x35)) return '/';
    if (scan == (kExtended | 0x1C)) return '\r';
    return 0;
  }

  // The main block and the grey cursor keys, by scan code; the grey keys carry the E0h prefix
  // (and store E0h as their character).
  static const host::PcKey* main_key(uint32_t scan) {
    static const std::vector<const host::PcKey*> keys = [] {
      static constexpr const char* kNames[] = {"Esc",
                                               "1",
                                               "2",
                                               "3",
                                               "4",
                                               "5",
                                               "6",
                                               "7",
                                               "8",
                                               "9",
                                               "0",
                                               "Minus",
                                               "Equals",
                                               "Backspace",
                                               "Tab",
                                               "LeftBracket",
                                               "RightBracket",
                                               "Enter",
                                               "Semicolon",
                                               "Quote",
                                               "Backquote",
                                               "Backslash",
                                               "Comma",
                                               "Period",
                                               "Slash",
                                               "Space",
                                               "F1",
                                               "F2",
                                               "F3",
                                               "F4",
                                               "F5",
                                               "F6",
                                               "F7",
                                               "F8",
                                               "F9",
                                               "F10",
                                               "F11",
                                               "F12",
                                               "Up",
                                               "Down",
                                               "Left",
                                               "Right",
                                               "Home",
                                               "End",
                                               "PageUp",
                                               "PageDown",
                                               "Insert",
                                               "Delete"};
      std::vector<const host::PcKey*> v;
      for (const char* n : kNames) v.push_back(host::find_key(n));
      for (char c = 'A'; c <= 'Z'; ++c) v.push_back(host::find_key(std::string_view(&c, 1)));
      return v;
    }();
    const bool extended = (scan & 0xFF00) == kExtended;
    for (const host::PcKey* k : keys) {
      const bool grey = (k->plain & 0xFF) == 0xE0;
      if (k->scan == (scan & 0xFF) && grey == extended) return k;
    }
    return nullptr;
  }

  int held_ = 0;
  int alt_code_ = 0;
  bool alt_digits_ = false;
};

// An input event, applied when the machine goes on.
struct Input {
  enum Kind { kWord, kMouseMove, kMouseButton } kind;
  int a = 0, b = 0;
};

class WebSink : public pc::FrameSink {
 public:
  bool wants_frame(uint64_t, bool& colour) override {
    colour = false;  // colour is made by the page, from the indices and the DAC
    return true;
  }

  void on_frame(pc::Machine& machine, const pc::Frame& frame) override {
    frame_ = &frame;
    samples.clear();
    machine.take_samples(samples);
    vux_wait_frame();
    // Resumed: the page's input, at the start of this retrace.
    for (const Input& in : inputs) {
      switch (in.kind) {
        case Input::kWord:
          machine.key(static_cast<uint16_t>(in.a));
          break;
        case Input::kMouseMove:
          machine.mouse_move(in.a, in.b);
          break;
        case Input::kMouseButton:
          machine.mouse_button(in.a, in.b != 0);
          break;
      }
    }
    inputs.clear();
    if (power_off) machine.power_off();
  }

  const pc::Frame* frame() const { return frame_; }

  std::vector<Input> inputs;
  std::vector<int16_t> samples;  // the sound since the frame before
  bool power_off = false;

 private:
  const pc::Frame* frame_ = nullptr;
};

struct Session {
  explicit Session(pc::MachineConfig config) : machine(std::move(config)) {}
  pc::Machine machine;
  WebSink sink;
  PcKeyboard keyboard;
  pc::ProgramEntry entry = nullptr;
  bool started = false, ended = false;
  int return_code = -1;
};

std::unique_ptr<Session> g_session;

Session* session() {
  return g_session.get();
}

void queue(Input in) {
  if (Session* s = session()) s->sink.inputs.push_back(in);
}

}  // namespace

extern "C" {

// A new machine with `program` (0 the intro, 1 pattern) typed at its DOS prompt, not yet running:
// vux_run starts it. `time_of_day`: seconds since 1970 on the real-time clock at power-on.
// `sound`: whether the sound is taken (vux_samples); without it, none is synthesised. Returns 0,
// -1 for an unknown program, -2 while a machine still runs (vux_power_off and resuming it once
// end it: its stack waits in the middle of the program).
EMSCRIPTEN_KEEPALIVE int vux_power_on(int program, double time_of_day, int sound) {
  if (g_session && g_session->started && !g_session->ended) return -2;
  pc::MachineConfig config;
  pc::ProgramEntry entry = nullptr;
  if (program == 0) {
    config.command = "INTRO";
    entry = &intro::Program;
  } else if (program == 1) {
    config.command = "PATTERN";
    entry = &pattern::Program;
  } else {
    return -1;
  }
  config.time_of_day = static_cast<int64_t>(time_of_day);
  config.sample_rate = kSampleRate;
  config.sound_output = sound != 0;
  g_session = std::make_unique<Session>(std::move(config));
  g_session->entry = entry;
  return 0;
}

// Runs the machine from power-on. It returns at its first displayed frame (the Asyncify
// unwind); the page's runFrame() then resumes it frame by frame. When the program has ended and
// the DOS prompt has been shown, the run returns for good.
EMSCRIPTEN_KEEPALIVE void vux_start() {
  Session* s = session();
  if (!s || s->started) return;
  s->started = true;
  s->return_code = s->machine.run(s->entry, &s->sink);
  s->sink.samples.clear();
  s->machine.take_samples(s->sink.samples);
  s->ended = true;
}

// Whether the run has ended (the program's return code from vux_return_code, -1 if powered off).
EMSCRIPTEN_KEEPALIVE int vux_ended() {
  return session() && session()->ended;
}
EMSCRIPTEN_KEEPALIVE int vux_return_code() {
  return session() ? session()->return_code : -1;
}
// Powers the machine off at the retrace it waits at: the run ends when it is resumed.
EMSCRIPTEN_KEEPALIVE void vux_power_off() {
  if (Session* s = session()) s->sink.power_off = true;
}

// The frame last displayed.
EMSCRIPTEN_KEEPALIVE double vux_frame_number() {
  const pc::Frame* f = session() ? session()->sink.frame() : nullptr;
  return f ? static_cast<double>(f->number) : 0;
}
EMSCRIPTEN_KEEPALIVE int vux_frame_width() {
  const pc::Frame* f = session() ? session()->sink.frame() : nullptr;
  return f ? f->width : 0;
}
EMSCRIPTEN_KEEPALIVE int vux_frame_height() {
  const pc::Frame* f = session() ? session()->sink.frame() : nullptr;
  return f ? f->height : 0;
}
EMSCRIPTEN_KEEPALIVE int vux_frame_text_mode() {
  const pc::Frame* f = session() ? session()->sink.frame() : nullptr;
  return f ? f->text_mode : 0;
}
// width x height DAC indices, row by row.
EMSCRIPTEN_KEEPALIVE const uint8_t* vux_frame_pixels() {
  const pc::Frame* f = session() ? session()->sink.frame() : nullptr;
  return f ? f->pixels.data() : nullptr;
}
// The DAC at the start of the retrace: 256 x (red, green, blue), 6 bits each.
EMSCRIPTEN_KEEPALIVE const uint8_t* vux_frame_dac() {
  const pc::Frame* f = session() ? session()->sink.frame() : nullptr;
  return f ? f->dac.data() : nullptr;
}
// When the DAC changed while the beam drew the frame, the colour each pixel was drawn in
// (width x height 0x00RRGGBB); otherwise null, and the DAC gives every line its colours.
EMSCRIPTEN_KEEPALIVE const uint32_t* vux_frame_rgb() {
  const pc::Frame* f = session() ? session()->sink.frame() : nullptr;
  return f && !f->rgb.empty() ? f->rgb.data() : nullptr;
}
// Emulated time since power-on, in milliseconds.
EMSCRIPTEN_KEEPALIVE double vux_time_ms() {
  return session() ? static_cast<double>(session()->machine.now_ps()) / 1e9 : 0;
}

// The sound since the frame before: interleaved 16-bit stereo at 44100 Hz, vux_sample_count()
// values (twice the frames).
EMSCRIPTEN_KEEPALIVE const int16_t* vux_samples() {
  return session() ? session()->sink.samples.data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE int vux_sample_count() {
  return session() ? static_cast<int>(session()->sink.samples.size()) : 0;
}

// Input, taking effect when the machine goes on. A key by its set-1 scan code (0xE000 | code for
// the keys with the E0h prefix), pressed or released; `locks`: 1 Caps Lock, 2 Num Lock on.
EMSCRIPTEN_KEEPALIVE void vux_key(int scan, int down, int locks) {
  Session* s = session();
  if (!s) return;
  if (auto word = s->keyboard.key(static_cast<uint32_t>(scan), down != 0, locks)) {
    queue({Input::kWord, *word});
  }
}
// Every key let go.
EMSCRIPTEN_KEEPALIVE void vux_release_keys() {
  if (Session* s = session()) s->keyboard.release_all();
}
// A typed character (a code page 437 character as Unicode), by the key that gives it on a US
// keyboard or else with Alt and the keypad. Returns 0 when the keyboard cannot type it.
EMSCRIPTEN_KEEPALIVE int vux_char(int codepoint) {
  const auto word = host::key_word_for_char(static_cast<char32_t>(codepoint));
  if (!word) return 0;
  queue({Input::kWord, *word});
  return 1;
}
// The mouse in driver coordinates (640 x 200 in text mode and mode 13h); button 0 left, 1 right.
EMSCRIPTEN_KEEPALIVE void vux_mouse_move(int x, int y) {
  queue({Input::kMouseMove, x, y});
}
EMSCRIPTEN_KEEPALIVE void vux_mouse_button(int button, int down) {
  queue({Input::kMouseButton, button, down});
}

// Compresses `size` bytes as the native build's libpng does a picture's rows (zlib's default
// level, window and strategy), for the page's PNG screenshots. Returns the compressed size, or
// -1 if it does not fit in `capacity`.
EMSCRIPTEN_KEEPALIVE int vux_deflate(const uint8_t* in, int size, uint8_t* out, int capacity) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return -1;
  }
  z.next_in = const_cast<uint8_t*>(in);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out;
  z.avail_out = static_cast<uInt>(capacity);
  const int result = deflate(&z, Z_FINISH);
  const int written = static_cast<int>(z.total_out);
  deflateEnd(&z);
  return result == Z_STREAM_END ? written : -1;
}

}  // extern "C"
