// libFuzzer target: the C API that the page calls (web/c_api.cpp), driven the way the page drives
// it, by a sequence of calls decoded from the input. Between two displayed frames the machine
// waits inside vux_wait_frame, as it does in the browser while the page handles its events; here
// that wait goes on decoding calls, until one asks for the next frame. The values are any the
// page could pass: NaN, infinities, huge and negative numbers, names of any bytes, buffers of any
// size. Every call answers as it says it does, and what it hands back stays in its ranges.
#include <zlib.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "host/options.h"
#include "pc/keys.h"
#include "web/c_api.h"

namespace {

// The input, read from the front. Past its end every read gives zeros, and done() says so.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool done() const { return at_ >= size_; }

  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

  // Values that lie on an edge, or else any bits.
  int32_t number() {
    static constexpr int32_t kEdges[] = {
        0,    1,        -1,       2,      99,        100,       101,           319,
        320,  639,      640,      199,    200,       0x10FF,    0x7F,          0x80,
        0xFF, 0x10FFFF, 0x110000, 0xD800, INT32_MIN, INT32_MAX, INT32_MIN + 1, INT32_MAX - 1,
    };
    const uint8_t pick = byte();
    if (pick < std::size(kEdges)) return kEdges[pick];
    if (pick < 0xE0) return pick - 0x60;  // small numbers, below zero too (every key's)
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits = bits << 8 | byte();
    return static_cast<int32_t>(bits);
  }

  double real() {
    const double inf = std::numeric_limits<double>::infinity();
    const double kEdges[] = {
        0,
        -0.0,
        1,
        86400,
        4294967295.0,
        4294967296.0,
        -1,
        -5,
        0.5,
        1e9 + 0.5,
        1e300,
        -1e300,
        9.3e18,
        -9.3e18,
        inf,
        -inf,
        std::numeric_limits<double>::quiet_NaN(),
        -std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::max(),
    };
    const uint8_t pick = byte();
    if (pick < std::size(kEdges)) return kEdges[pick];
    if (pick < 0xC0) return pick * 1000003.0;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | byte();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }

  // A string of up to 255 bytes, NUL bytes too.
  std::string text() {
    const size_t n = byte();
    std::string s;
    while (s.size() < n && !done()) s += static_cast<char>(byte());
    return s;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// A run's frames cost far more than any other call: a few per input keep the fuzzer quick.
constexpr int kMaxFrames = 40;

struct State {
  Reader* in = nullptr;
  int frames = 0;
  double last_time_ms = 0;
};
State g;

// Where what is read of a buffer goes, so that every read is made (and the sanitizer sees it).
volatile int64_t g_read;

void check_frame() {
  const int w = vux_frame_width(), h = vux_frame_height();
  const uint8_t* pixels = vux_frame_pixels();
  if (w == 0 && h == 0) {
    if (pixels) fuzz::fault("pixels without a frame", "");
    return;
  }
  if (w < 1 || w > 720 || h < 1 || h > 480 || !pixels || !vux_frame_dac()) {
    fuzz::fault("a frame out of shape", std::to_string(w) + "x" + std::to_string(h));
  }
  // Every byte is read: the sanitizer sees a frame shorter than its size.
  int64_t sum = 0;
  for (int i = 0; i < w * h; ++i) sum += pixels[i];
  g_read = sum;
  for (int i = 0; i < 768; ++i) {
    if (vux_frame_dac()[i] > 63) fuzz::fault("a DAC value over 6 bits", std::to_string(i));
  }
  const int bands = vux_frame_bands();
  int previous = 0;
  for (int b = 0; b < bands; ++b) {
    const int end = vux_frame_band_end(b);
    if (end <= previous || end > h || !vux_frame_band_dac(b)) {
      fuzz::fault("a band out of order", std::to_string(end));
    }
    previous = end;
  }
  for (const int b : {-1, bands, bands + 1, INT32_MIN, INT32_MAX}) {
    if (vux_frame_band_end(b) != 0 || vux_frame_band_dac(b) != nullptr) {
      fuzz::fault("a band that is not there", std::to_string(b));
    }
  }
}

void check_sound() {
  const int n = vux_sample_count();
  const int16_t* s = vux_samples();
  if (n < 0 || n % 2 != 0 || (n > 0 && !s)) fuzz::fault("sound out of shape", std::to_string(n));
  int64_t sum = 0;
  for (int i = 0; i < n; ++i) sum += s[i];
  g_read = sum;
}

// A time of day written out is taken by the page exactly as --time takes it.
void check_time_text(const std::string& text) {
  const int size = static_cast<int>(text.size());
  const double t = vux_time_from_text(text.data(), size);
  const std::string problem = vux_time_problem(text.data(), size);
  // No text to read (a size below zero, or none at all) is no time either.
  for (const auto& [at, n] : {std::pair{text.data(), -1}, {nullptr, 1}, {nullptr, INT32_MIN}}) {
    if (vux_time_from_text(at, n) != -1 || std::string(vux_time_problem(at, n)).empty()) {
      fuzz::fault("a time read from nowhere", std::to_string(n));
    }
  }
  const auto options = host::parse_options({"--time", text});
  const auto* o = std::get_if<host::Options>(&options);
  if ((t >= 0) != (o != nullptr) || (o && t != static_cast<double>(*o->time))) {
    fuzz::fault("?time= and --time disagree", text);
  }
  if ((t >= 0) != problem.empty()) fuzz::fault("a time refused without a reason", text);
  if (!problem.empty()) {
    fuzz::check_message(problem, 400);
    // The line the runner prints is the page's, but for the name.
    if ("--time " + problem != std::get<host::OptionError>(options).message) {
      fuzz::fault("?time= says other than --time", problem);
    }
  }
}

// zlib's deflate on buffers as the caller gives them: a compressed copy that inflates back, or
// -1, which it must be for a size below zero, a missing buffer or buffers that share bytes.
void check_deflate(Reader& in) {
  const int size = in.number() % 20000, capacity = in.number() % 40000;
  const uint8_t how = in.byte();
  std::vector<uint8_t> source(static_cast<size_t>(std::max(size, 0)));
  for (uint8_t& b : source) b = in.byte();
  std::vector<uint8_t> out(static_cast<size_t>(std::max(capacity, 0)) + 1);
  const uint8_t* from = (how & 1) ? nullptr : source.data();
  uint8_t* to = (how & 2) ? nullptr : out.data();
  bool refused = size < 0 || capacity < 0 || (!from && size > 0) || (!to && capacity > 0);
  if ((how & 4) && capacity > 1 && to) {
    from = to + 1;  // within the output
    refused = refused || size > 0;
  }
  const int n = vux_deflate(from, size, to, capacity);
  if (refused) {
    if (n != -1) fuzz::fault("deflate took what it cannot", std::to_string(n));
    return;
  }
  if (n < -1 || n > capacity) fuzz::fault("deflate's size", std::to_string(n));
  if (n < 0) return;
  std::vector<uint8_t> back(source.size() + 1);
  uLongf back_size = back.size();
  if (uncompress(back.data(), &back_size, out.data(), static_cast<uLong>(n)) != Z_OK ||
      back_size != source.size() ||
      (!source.empty() && std::memcmp(back.data(), source.data(), source.size()) != 0)) {
    fuzz::fault("deflate's output does not inflate back", std::to_string(size));
  }
}

// The inside view at a pointer anywhere: there once a frame is, whole, with its changed rows
// inside it.
void check_inside(Reader& in) {
  const int x = in.number(), y = in.number();
  const int w = vux_inside_width(), h = vux_inside_height();
  const uint8_t* rgba = vux_inside_draw(x, y);
  if (!rgba) {
    if (vux_frame_width() != 0) fuzz::fault("no inside view of a frame", "");
    return;
  }
  const int top = vux_inside_top(), bottom = vux_inside_bottom();
  if (top < 0 || bottom < top || bottom > h) {
    fuzz::fault("the inside view's rows", std::to_string(top) + ".." + std::to_string(bottom));
  }
  int64_t sum = 0;
  for (int i = 0; i < w * h * 4; ++i) sum += rgba[i];
  g_read = sum;
}

// Where the view goes in a box of any size: refused without a size, else inside the box.
void check_inside_place(Reader& in) {
  const int w = in.number(), h = in.number();
  const int scale = vux_inside_scale(w, h), left = vux_inside_left(w, h);
  const bool bad = w < 1 || h < 1 || w > 65536 || h > 65536;
  if (bad) {
    if (scale != VUX_BAD_VALUE || left != VUX_BAD_VALUE) fuzz::fault("a box of no size placed", "");
    return;
  }
  if (scale < 1 || left < 0 || left >= w) {
    fuzz::fault("the view placed out of its box", std::to_string(w) + "x" + std::to_string(h));
  }
}

// What input with a good value gets: taken, or with no program running (it has ended), not. The
// call itself does not change which.
int taking() {
  return vux_ended() ? VUX_NO_MACHINE : VUX_OK;
}

void check_answer(int got, int want, const char* what, int value) {
  if (got != want) {
    fuzz::fault("an answer other than the one due",
                std::string(what) + " " + std::to_string(value) + ": " + std::to_string(got));
  }
}

// One call. Returns false when the call asks for the next frame.
bool call(Reader& in, bool running) {
  switch (in.byte() % 16) {
    case 0: {
      const int program = in.number();
      const double time = in.real();
      const int sound = in.number();
      const bool was_running = running;
      const int r = vux_power_on(program, time, sound);
      const bool bad = program < 0 || program > 1 || !host::time_of(time);
      const int want = was_running ? VUX_RUNNING : bad ? VUX_BAD_VALUE : VUX_OK;
      if (r != want) fuzz::fault("power-on answered otherwise", std::to_string(r));
      if (r == VUX_OK) g.last_time_ms = 0;
      return true;
    }
    case 1:
      if (running) {
        // Inside a run, a second start is refused: the machine keeps waiting where it was.
        const double before = vux_frame_number();
        vux_start();
        if (vux_frame_number() != before) fuzz::fault("a run started inside a run", "");
        return true;
      }
      return false;
    case 2:
      return false;
    case 3:
      vux_power_off();
      return true;
    case 4: {
      const int key = in.number(), down = in.number();
      const bool bad = key < 0 || key > static_cast<int>(pc::Key::kNumLock);
      check_answer(vux_key(key, down), bad ? VUX_BAD_VALUE : taking(), "key", key);
      return true;
    }
    case 5: {
      std::string name = in.text();
      name.resize(std::strlen(name.c_str()));  // as C reads it
      const int key = vux_key_named(name.c_str());
      if (key < -1 || key > static_cast<int>(pc::Key::kNumLock))
        fuzz::fault("a key's number", name);
      if (key >= 0 &&
          pc::key_named(pc::key_name(static_cast<pc::Key>(key))) != pc::key_named(name)) {
        fuzz::fault("a key's name", name);
      }
      const int program = vux_program_named(name.c_str());
      if (program != (name == "intro" ? 0 : name == "pattern" ? 1 : -1)) {
        fuzz::fault("a program's number", name);
      }
      return true;
    }
    case 6: {
      const int caps = in.number(), num = in.number();
      check_answer(vux_set_locks(caps, num), taking(), "locks", caps);
      return true;
    }
    case 7: {
      // Whether the keyboard can type a character is the key table's to say; none outside
      // Unicode can be.
      const int c = in.number();
      const int r = vux_char(c);
      if (c >= 0 && c <= 0x10FFFF && r == VUX_BAD_VALUE) return true;
      check_answer(r, c < 0 || c > 0x10FFFF ? VUX_BAD_VALUE : taking(), "character", c);
      return true;
    }
    case 8: {
      const int x = in.number(), y = in.number();
      check_answer(vux_mouse_move(x, y), taking(), "move", x);
      return true;
    }
    case 9: {
      const int button = in.number(), down = in.number();
      check_answer(vux_mouse_button(button, down),
                   button == 0 || button == 1 ? taking() : VUX_BAD_VALUE, "button", button);
      return true;
    }
    case 10:
      check_frame();
      check_inside(in);
      check_inside_place(in);
      return true;
    case 11:
      check_sound();
      return true;
    case 12:
      check_deflate(in);
      return true;
    case 13:
      check_time_text(in.text());
      return true;
    case 14: {
      const int w = vux_mouse_width(), h = vux_mouse_height();
      if (w < 0 || w > 65536 || h < 0 || h > 65536) fuzz::fault("the mouse's range", "");
      const double t = vux_time_ms();
      if (!std::isfinite(t) || t < g.last_time_ms) fuzz::fault("emulated time went back", "");
      g.last_time_ms = t;
      return true;
    }
    default: {
      const int ended = vux_ended(), rc = vux_return_code();
      if (ended != 0 && ended != 1) fuzz::fault("ended is not a yes or a no", "");
      if (running && ended) fuzz::fault("a run that waits has ended", "");
      if (rc < -1 || rc > 255) fuzz::fault("a return code out of range", std::to_string(rc));
      return true;
    }
  }
}

// Calls until one asks for the next frame (or the input ends). Outside a run, that one starts the
// machine powered on, whose frames come back here through vux_wait_frame.
void calls(Reader& in, bool running) {
  while (!in.done()) {
    if (call(in, running)) continue;
    if (running) return;
    vux_start();
  }
}

}  // namespace

// The page's side of each displayed frame: its calls until it wants the next. With the input
// used up, or frames enough, the page powers the machine off.
extern "C" void vux_wait_frame() {
  Reader& in = *g.in;
  if (++g.frames <= kMaxFrames) calls(in, true);
  if (in.done() || g.frames >= kMaxFrames) vux_power_off();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  g = State{.in = &in};
  // Every input starts from a machine just powered on, whatever the one before left.
  if (vux_power_on(0, 0, 0) != VUX_OK) fuzz::fault("the first power-on was refused", "");
  calls(in, false);
  if (!vux_ended() && vux_frame_number() > 0) fuzz::fault("a run left waiting", "");
  return 0;
}
