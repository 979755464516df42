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
// This file is the one place that knows the machine's frame and input interfaces (the calls
// that need no machine are in c_api_host.cpp). Every value it is handed is checked here: a value
// the machine cannot take is refused with a status (a negative one), and nothing of it reaches
// the machine.
//
// Both files build natively too, for the fuzz target that drives them as the page does (fuzz/),
// which gives vux_wait_frame a body of its own.
#include "web/c_api.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/input.h"
#include "host/options.h"
#include "host/pacing.h"
#include "host/picture/inside_view.h"
#include "host/programs.h"
#include "host/text.h"
#include "pc/keys.h"
#include "pc/machine.h"
#include "web/c_api_checks.h"

namespace {

using web::is_buffer;

class WebSink : public pc::FrameSink {
 public:
  bool wants_frame(uint64_t) override { return true; }

  void on_frame(pc::Machine& machine, const pc::Frame& frame) override {
    frame_ = &frame;
    samples.clear();
    machine.take_samples(samples);
    vux_wait_frame();
    // Resumed: the page's input, at the start of this retrace.
    for (const host::Input& in : inputs) host::apply(machine, in);
    inputs.clear();
    if (power_off) machine.power_off();
  }

  const pc::Frame* frame() const { return frame_; }

  std::vector<host::Input> inputs;
  std::vector<int16_t> samples;  // the sound since the frame before
  bool power_off = false;

 private:
  const pc::Frame* frame_ = nullptr;
};

// The inside view beside the picture, made when the page first shows it: the view, and its
// pixels in the canvas's byte order.
struct Inside {
  explicit Inside(std::span<const host::Rect> drawn) : view(drawn) {}
  host::InsideView view;
  std::vector<uint8_t> rgba =
      std::vector<uint8_t>(size_t{host::InsideView::kWidth} * host::InsideView::kHeight * 4);
  int top = 0, bottom = 0;  // the rows the last drawing changed
};

struct Session {
  explicit Session(pc::MachineConfig config) : machine(std::move(config)) {}
  pc::Machine machine;
  WebSink sink;
  host::Pacer pacer;  // the page's clock held to the machine's
  const host::ProgramInfo* program = nullptr;
  bool started = false, ended = false;
  int return_code = -1;
  std::optional<Inside> inside;
};

std::unique_ptr<Session> g_session;

Session* session() {
  return g_session.get();
}

// The frame last displayed, if any.
const pc::Frame* last_frame() {
  return session() ? session()->sink.frame() : nullptr;
}

// Band `band` of that frame, if it has one.
const pc::Frame::DacBand* band_of_last_frame(int band) {
  const pc::Frame* f = last_frame();
  if (!f || band < 0 || static_cast<size_t>(band) >= f->dac_bands.size()) return nullptr;
  return &f->dac_bands[static_cast<size_t>(band)];
}

// A session whose program can still take input: powered on, and not yet ended.
Session* taking_input() {
  Session* s = session();
  return s && !s->ended ? s : nullptr;
}

int queue(host::Input in) {
  Session* s = taking_input();
  if (!s) return VUX_NO_MACHINE;
  s->sink.inputs.push_back(std::move(in));
  return VUX_OK;
}

// The `size` bytes of text at `text`, if they are there to read.
std::optional<std::string_view> text_of(const char* text, int size) {
  if (!is_buffer(text, size)) return std::nullopt;
  return size == 0 ? std::string_view() : std::string_view(text, static_cast<size_t>(size));
}

// What vux_time_problem said last, kept for the page to read.
std::string g_problem;

}  // namespace

extern "C" {

// The number vux_power_on knows a program by ("intro" 0, "pattern" 1), or -1 for another name.
VUX_EXPORT int vux_program_named(const char* name) {
  if (!name) return -1;
  const host::ProgramInfo* p = host::program_named(name);
  return p ? static_cast<int>(p - host::kPrograms.data()) : -1;
}

// The time of day that the page's address gives as ?time=, `size` bytes of text (any bytes, NUL
// too), checked as the native runner checks --time: whole seconds since 1970 for vux_power_on,
// or -1 when the text gives none.
VUX_EXPORT double vux_time_from_text(const char* text, int size) {
  const std::optional<std::string_view> written = text_of(text, size);
  const std::optional<int64_t> t = written ? host::parse_time(*written) : std::nullopt;
  return t ? static_cast<double>(*t) : -1;
}
// What is wrong with such a text, one line that goes on from "?time= " (or "--time "): "needs
// whole seconds since 1970 (0 to 4294967295), not 'abc'"; "" when it is a time.
VUX_EXPORT const char* vux_time_problem(const char* text, int size) {
  g_problem.clear();
  if (vux_time_from_text(text, size) < 0) {
    g_problem = "needs " + std::string(host::kTimeNeeds) + ", not " +
                host::quoted(text_of(text, size).value_or(""));
  }
  return g_problem.c_str();
}

// A new machine with `program` (vux_program_named) typed at its DOS prompt, not yet running:
// vux_start starts it. `time_of_day`: seconds since 1970 on the real-time clock at power-on, a
// whole number from 0 to 4294967295. `sound`: whether the sound is taken (vux_samples); without
// it, none is synthesised. Returns VUX_OK; VUX_BAD_VALUE for an unknown program or a time the
// clock cannot hold (NaN, an infinity, a fraction, out of its range); VUX_RUNNING while a machine
// still runs (vux_power_off and resuming it once end it: its stack waits in the middle of the
// program). A refused power-on leaves the machine there was as it was.
VUX_EXPORT int vux_power_on(int program, double time_of_day, int sound) {
  if (g_session && g_session->started && !g_session->ended) return VUX_RUNNING;
  if (program < 0 || static_cast<size_t>(program) >= host::kPrograms.size()) return VUX_BAD_VALUE;
  const std::optional<int64_t> time = host::time_of(time_of_day);
  if (!time) return VUX_BAD_VALUE;
  const host::ProgramInfo& info = host::kPrograms[static_cast<size_t>(program)];
  pc::MachineConfig config;
  config.command = info.command;
  config.time_of_day = *time;
  config.sound_output = sound != 0;
  g_session = std::make_unique<Session>(std::move(config));
  g_session->program = &info;
  return VUX_OK;
}

// Runs the machine from power-on. It returns at its first displayed frame (the Asyncify
// unwind); the page's runFrame() then resumes it frame by frame. When the program has ended and
// the DOS prompt has been shown, the run returns for good.
VUX_EXPORT void vux_start() {
  Session* s = session();
  if (!s || s->started) return;
  s->started = true;
  s->return_code = s->machine.run(s->program->entry, &s->sink);
  s->sink.samples.clear();
  s->machine.take_samples(s->sink.samples);
  s->ended = true;
}

// Whether the run has ended (the program's return code from vux_return_code, -1 if powered off).
VUX_EXPORT int vux_ended() {
  return session() && session()->ended;
}
VUX_EXPORT int vux_return_code() {
  return session() ? session()->return_code : -1;
}
// Powers the machine off at the retrace it waits at: the run ends when it is resumed.
VUX_EXPORT void vux_power_off() {
  if (Session* s = session()) s->sink.power_off = true;
}

// The frame last displayed.
VUX_EXPORT double vux_frame_number() {
  const pc::Frame* f = last_frame();
  return f ? static_cast<double>(f->number) : 0;
}
VUX_EXPORT int vux_frame_width() {
  const pc::Frame* f = last_frame();
  return f ? f->width : 0;
}
VUX_EXPORT int vux_frame_height() {
  const pc::Frame* f = last_frame();
  return f ? f->height : 0;
}
VUX_EXPORT int vux_frame_text_mode() {
  const pc::Frame* f = last_frame();
  return f ? f->text_mode : 0;
}
// width x height DAC indices, row by row.
VUX_EXPORT const uint8_t* vux_frame_pixels() {
  const pc::Frame* f = last_frame();
  return f ? f->pixels.data() : nullptr;
}
// The DAC at the start of the retrace: 256 x (red, green, blue), 6 bits each.
VUX_EXPORT const uint8_t* vux_frame_dac() {
  const pc::Frame* f = last_frame();
  return f ? f->dac.data() : nullptr;
}
// The DAC rarely changes while the beam draws a frame; when it does, the frame comes in bands
// of rows, each with the DAC it was drawn with: band i covers the rows from the end of band
// i - 1 (row 0 for the first) up to vux_frame_band_end(i), and the rows below the last band
// were drawn with vux_frame_dac(). No bands when that DAC gives every row its colours.
VUX_EXPORT int vux_frame_bands() {
  const pc::Frame* f = last_frame();
  return f ? static_cast<int>(f->dac_bands.size()) : 0;
}
VUX_EXPORT int vux_frame_band_end(int band) {
  const pc::Frame::DacBand* b = band_of_last_frame(band);
  return b ? b->end_row : 0;
}
VUX_EXPORT const uint8_t* vux_frame_band_dac(int band) {
  const pc::Frame::DacBand* b = band_of_last_frame(band);
  return b ? b->dac.data() : nullptr;
}
// Emulated time since power-on, in milliseconds.
VUX_EXPORT double vux_time_ms() {
  return session() ? static_cast<double>(session()->machine.now_ps()) / 1e9 : 0;
}

// Whether the frame the machine waits at is due at `now_ms`, the page's clock in milliseconds
// (any steady clock: performance.now()), as the window paces its frames: when as much page time
// has passed since the first frame as emulated time has, the show picked up where it is after a
// stall of over 250 ms. 1 or 0; VUX_BAD_VALUE for a time that is not one (NaN, an infinity,
// below zero, past 10^12 ms); VUX_NO_MACHINE before any power-on.
VUX_EXPORT int vux_frame_due(double now_ms) {
  Session* s = session();
  if (!s) return VUX_NO_MACHINE;
  if (!std::isfinite(now_ms) || now_ms < 0 || now_ms > 1e12) return VUX_BAD_VALUE;
  using Clock = host::Pacer::Clock;
  const Clock::time_point now(std::chrono::duration_cast<Clock::duration>(
      std::chrono::nanoseconds(std::llround(now_ms * 1e6))));
  return s->pacer.due(now, s->machine.now_ps()) <= now ? 1 : 0;
}
// The show starts again from the frame the machine waits at, due at once (a page shown again
// after it was hidden): no stall. VUX_OK, or VUX_NO_MACHINE.
VUX_EXPORT int vux_pace_again() {
  Session* s = session();
  if (!s) return VUX_NO_MACHINE;
  s->pacer.reset();
  return VUX_OK;
}
// How often this machine's show has been picked up after a stall.
VUX_EXPORT int vux_pace_restarts() {
  return session() ? session()->pacer.restarts() : 0;
}

// The machine's sound: 16-bit stereo frames a second.
VUX_EXPORT int vux_sample_rate() {
  return static_cast<int>(session() ? session()->machine.config().sample_rate
                                    : pc::MachineConfig{}.sample_rate);
}
// The sound since the frame before: interleaved 16-bit stereo at vux_sample_rate(),
// vux_sample_count() values (twice the frames).
VUX_EXPORT const int16_t* vux_samples() {
  return session() ? session()->sink.samples.data() : nullptr;
}
VUX_EXPORT int vux_sample_count() {
  return session() ? static_cast<int>(session()->sink.samples.size()) : 0;
}

// A PC key by its name ("Esc", "A", "F1", "Up", "Keypad7", "LeftShift", ...; case does not
// matter), for vux_key; -1 for a name the keyboard lacks.
VUX_EXPORT int vux_key_named(const char* name) {
  const auto key = name ? pc::key_named(name) : std::nullopt;
  return key ? static_cast<int>(*key) : -1;
}

// Input, taking effect when the machine goes on: at the retrace it waits at, or at its first one.
// Each returns VUX_OK; VUX_BAD_VALUE for a value that is not one (nothing is queued);
// VUX_NO_MACHINE when no program runs to take it (none powered on, or it has ended).
//
// A key (vux_key_named) goes down (again while it repeats) or up.
VUX_EXPORT int vux_key(int key, int down) {
  if (key < 0 || key > static_cast<int>(pc::Key::kNumLock)) return VUX_BAD_VALUE;
  return queue(host::Input::keys({{static_cast<pc::Key>(key), down != 0}}));
}
// Caps Lock and Num Lock as the host's keyboard has them, which the PC's follows.
VUX_EXPORT int vux_set_locks(int caps_lock, int num_lock) {
  return queue(host::Input::locks(caps_lock != 0, num_lock != 0));
}
// A typed character (a code page 437 character as Unicode): the keys that type it on a US
// keyboard with the locks off, or else Alt and the keypad. VUX_BAD_VALUE for a character the
// keyboard cannot type (or no character: below 0, above U+10FFFF).
VUX_EXPORT int vux_char(int codepoint) {
  if (codepoint < 0 || codepoint > 0x10FFFF) return VUX_BAD_VALUE;
  auto strokes = pc::strokes_typing(static_cast<char32_t>(codepoint));
  if (!strokes) return VUX_BAD_VALUE;
  return queue(host::Input::keys(std::move(*strokes)));
}
// The mouse in driver coordinates, from 0 to vux_mouse_width() and vux_mouse_height() less one
// (640 x 200 in text mode and mode 13h). Any position is taken: the driver holds the pointer to
// its range, as it does for a mouse moved past the edge.
VUX_EXPORT int vux_mouse_move(int x, int y) {
  return queue(host::Input::mouse(x, y));
}
// Button 0 left, 1 right.
VUX_EXPORT int vux_mouse_button(int button, int down) {
  if (button < 0 || button > 1) return VUX_BAD_VALUE;
  return queue(host::Input::mouse_button(button, down != 0));
}
// The mouse driver's range now, of the machine that runs.
VUX_EXPORT int vux_mouse_width() {
  return session() ? session()->machine.mouse().range_width : 0;
}
VUX_EXPORT int vux_mouse_height() {
  return session() ? session()->machine.mouse().range_height : 0;
}

// The inside view (see the README): how the show is made, drawn from the machine at the frame it
// waits at, vux_inside_width() x vux_inside_height() pixels at its own size, to be shown by whole
// multiples. It is drawn only when the page asks, on each call: with the host's pointer at (x, y)
// in view pixels (anywhere else, or negative: no pointer), whose DAC entry it names. Returns the
// pixels as RGBA, valid until the next call, or null before the first frame. The rows from
// vux_inside_top() up to vux_inside_bottom() are those that differ from the last call's.
VUX_EXPORT int vux_inside_width() {
  return host::InsideView::kWidth;
}
VUX_EXPORT int vux_inside_height() {
  return host::InsideView::kHeight;
}
VUX_EXPORT const uint8_t* vux_inside_draw(int x, int y) {
  Session* s = session();
  const pc::Frame* f = last_frame();
  if (!s || !f) return nullptr;
  if (!s->inside) s->inside.emplace(s->program->drawn);
  Inside& in = *s->inside;
  const bool over =
      x >= 0 && y >= 0 && x < host::InsideView::kWidth && y < host::InsideView::kHeight;
  in.view.set_pointer(over ? std::optional(std::pair{x, y}) : std::nullopt);
  in.view.draw(s->machine, *f);
  const std::vector<host::Rect>& changed = in.view.changed();
  in.top = host::InsideView::kHeight;
  in.bottom = 0;
  const std::span<const uint32_t> px = in.view.pixels();
  for (const host::Rect& r : changed) {
    in.top = std::min(in.top, r.y);
    in.bottom = std::max(in.bottom, r.y + r.h);
    for (int row = r.y; row < r.y + r.h; ++row) {
      for (size_t i = size_t(row) * host::InsideView::kWidth + size_t(r.x), end = i + size_t(r.w);
           i < end; ++i) {
        in.rgba[4 * i] = static_cast<uint8_t>(px[i] >> 16);
        in.rgba[4 * i + 1] = static_cast<uint8_t>(px[i] >> 8);
        in.rgba[4 * i + 2] = static_cast<uint8_t>(px[i]);
        in.rgba[4 * i + 3] = 0xFF;
      }
    }
  }
  if (in.bottom <= in.top) in.top = in.bottom = 0;
  return in.rgba.data();
}
VUX_EXPORT int vux_inside_top() {
  return session() && session()->inside ? session()->inside->top : 0;
}
VUX_EXPORT int vux_inside_bottom() {
  return session() && session()->inside ? session()->inside->bottom : 0;
}
// Where the view goes beside the picture in a box of `w` x `h` device pixels, as the native
// window places it: its whole multiple, and the left edge of its column (the picture has the
// box left of it). VUX_BAD_VALUE for a box of no size or more than 65536 pixels a side.
VUX_EXPORT int vux_inside_scale(int w, int h) {
  if (w < 1 || h < 1 || w > 65536 || h > 65536) return VUX_BAD_VALUE;
  return host::split_window(w, h, host::InsideView::kWidth, host::InsideView::kHeight).side_scale;
}
VUX_EXPORT int vux_inside_left(int w, int h) {
  if (w < 1 || h < 1 || w > 65536 || h > 65536) return VUX_BAD_VALUE;
  return host::split_window(w, h, host::InsideView::kWidth, host::InsideView::kHeight).side.x;
}

}  // extern "C"
