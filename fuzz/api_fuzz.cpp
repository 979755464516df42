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
#include "host/picture/colour.h"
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

// A size the calls that take one see often at its edges: below zero, zero, one, a frame's, the
// largest taken and past it.
int size_near_edges(Reader& in) {
  static constexpr int kSizes[] = {-1, 0, 1, 2, 3, 320, 720, 4096, 4097, 65536, 65537, INT32_MIN};
  const uint8_t pick = in.byte();
  return pick < std::size(kSizes) ? kSizes[pick] : in.number();
}

// Where the picture goes in a box: inside it, at 4:3 along one side, filled by whole multiples
// that do not overshoot it; refused for sizes out of range or nowhere to write.
void check_layout(Reader& in) {
  const int bw = size_near_edges(in), bh = size_near_edges(in);
  const int fw = size_near_edges(in), fh = size_near_edges(in);
  alignas(int) char place[8 * sizeof(int) + 1];
  const uint8_t how = in.byte();
  int* out = (how & 1) ? nullptr : reinterpret_cast<int*>(place + ((how & 2) ? 1 : 0));
  const bool refused = bw < 0 || bh < 0 || bw > 65536 || bh > 65536 || fw < 1 || fh < 1 ||
                       fw > 65536 || fh > 65536 || !out || (how & 2);
  const int r = vux_layout_picture(bw, bh, fw, fh, out);
  if (refused || r != VUX_OK) {
    check_answer(r, refused ? VUX_BAD_VALUE : VUX_OK, "layout", bw);
    return;
  }
  int l[7];
  std::memcpy(l, out, sizeof l);
  const auto [x, y, w, h, sx, sy, exact] = l;
  const int64_t box_w = std::max(bw, 1), box_h = std::max(bh, 1);
  const bool along_width = w == box_w && int64_t{h} == std::max<int64_t>(1, box_w * 3 / 4);
  const bool along_height = h == box_h && int64_t{w} == std::max<int64_t>(1, box_h * 4 / 3);
  if (x < 0 || y < 0 || x + w > box_w || y + h > box_h || !(along_width || along_height) ||
      sx < 1 || sy < 1 || (sx > 1 && int64_t{sx} * fw > w) || (sy > 1 && int64_t{sy} * fh > h) ||
      exact != (int64_t{sx} * fw == w && int64_t{sy} * fh == h)) {
    fuzz::fault("a picture out of its box", std::to_string(bw) + "x" + std::to_string(bh));
  }
}

// The pointer over a picture: a point of the driver's range, whatever the point.
void check_pointer(Reader& in) {
  const int px = in.number(), py = in.number(), w = size_near_edges(in), h = size_near_edges(in);
  const int rw = size_near_edges(in), rh = size_near_edges(in);
  int out[2] = {-7, -7};
  const bool refused =
      w < 0 || h < 0 || w > 65536 || h > 65536 || rw < 1 || rh < 1 || rw > 65536 || rh > 65536;
  const int r = vux_picture_to_driver(px, py, w, h, rw, rh, out);
  check_answer(r, refused ? VUX_BAD_VALUE : VUX_OK, "pointer", w);
  if (r == VUX_OK && (out[0] < 0 || out[0] >= rw || out[1] < 0 || out[1] >= rh)) {
    fuzz::fault("a pointer out of the driver's range", std::to_string(out[0]));
  }
}

// A frame's colours: each pixel its entry in the DAC of its row's band, widened to 8 bits, with
// an opaque alpha; refused for a frame that is none, bands out of order, or buffers missing,
// misaligned or under the output.
void check_colours(Reader& in) {
  const int width = in.byte() % 40 - 2, height = in.byte() % 40 - 2;
  const int bands = in.byte() % 6 - 1;
  const uint8_t how = in.byte();
  const size_t count = width > 0 && height > 0 ? size_t(width) * size_t(height) : 0;
  const size_t band_count = static_cast<size_t>(std::max(bands, 0));
  std::vector<uint8_t> pixels(count), dacs(768 * (band_count + 1));
  for (uint8_t& b : pixels) b = in.byte();
  for (uint8_t& b : dacs) b = in.byte();
  std::vector<int> ends(band_count);
  bool in_order = true;
  for (size_t b = 0, previous = 0; b < band_count; ++b) {
    ends[b] = (how & 8) ? in.number() : static_cast<int>(previous + 1 + in.byte() % 3);
    in_order = in_order && ends[b] > static_cast<int>(previous) && ends[b] <= height;
    previous = static_cast<size_t>(std::max(ends[b], 0));
  }
  std::vector<uint32_t> out(count + 2);
  uint8_t* to = reinterpret_cast<uint8_t*>(out.data());
  if (how & 1) to = nullptr;
  if ((how & 2) && to) to += 2;  // misaligned
  const uint8_t* from = (how & 4) ? nullptr : pixels.data();
  const bool over = (how & 16) && count > 0 && to;
  if (over) from = to + 4;  // the indices inside the output
  const bool refused = width < 1 || height < 1 || bands < 0 || bands > height || !in_order ||
                       !from || !to || (how & 2) || over;
  const int r = vux_frame_colours(from, width, height, dacs.data(), ends.data(), bands, to);
  check_answer(r, refused ? VUX_BAD_VALUE : VUX_OK, "colours", width);
  if (r != VUX_OK) return;
  for (int y = 0, band = 0; y < height; ++y) {
    while (band < bands && y >= ends[size_t(band)]) ++band;
    const uint8_t* dac = dacs.data() + 768 * size_t(band < bands ? band : bands);
    for (int x = 0; x < width; ++x) {
      const size_t i = size_t(y) * size_t(width) + size_t(x);
      const uint8_t* got = to + 4 * i;
      for (int c = 0; c < 3; ++c) {
        if (got[c] != host::expand_dac(dac[3 * pixels[i] + c])) {
          fuzz::fault("a pixel of another colour", std::to_string(x) + "," + std::to_string(y));
        }
      }
      if (got[3] != 0xFF) fuzz::fault("a pixel not opaque", std::to_string(i));
    }
  }
}

// A frame as a PNG: the signature, the frame's size, its palette widened, its rows unfiltered
// and compressed; refused for a frame that is none.
void check_png(Reader& in) {
  const int width = in.byte() % 40 - 1, height = in.byte() % 40 - 1;
  const uint8_t how = in.byte();
  std::vector<uint8_t> pixels(width > 0 && height > 0 ? size_t(width) * size_t(height) : 0);
  std::vector<uint8_t> dac(768);
  for (uint8_t& b : pixels) b = in.byte();
  for (uint8_t& b : dac) b = in.byte();
  const bool refused = width < 1 || height < 1 || (how & 3);
  const int n = vux_indexed_png((how & 1) ? nullptr : pixels.data(), width, height,
                                (how & 2) ? nullptr : dac.data());
  if (refused || n < 0) {
    check_answer(n, refused ? VUX_BAD_VALUE : 0, "PNG", width);
    return;
  }
  const uint8_t* png = vux_png();
  const auto u32 = [&](size_t at) {
    return uint32_t{png[at]} << 24 | uint32_t{png[at + 1]} << 16 | uint32_t{png[at + 2]} << 8 |
           png[at + 3];
  };
  static constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (n < 33 || std::memcmp(png, kSignature, 8) != 0 || std::memcmp(png + 12, "IHDR", 4) != 0 ||
      u32(16) != uint32_t(width) || u32(20) != uint32_t(height) || png[24] != 8 || png[25] != 3) {
    fuzz::fault("a PNG that is not the frame's", std::to_string(n));
    return;
  }
  std::vector<uint8_t> compressed, palette;
  for (size_t at = 8; at + 12 <= size_t(n);) {
    const size_t size = u32(at);
    if (at + 12 + size > size_t(n)) {
      fuzz::fault("a PNG chunk past its end", std::to_string(at));
      return;
    }
    const uint8_t* body = png + at + 8;
    if (std::memcmp(png + at + 4, "PLTE", 4) == 0) palette.assign(body, body + size);
    if (std::memcmp(png + at + 4, "IDAT", 4) == 0)
      compressed.insert(compressed.end(), body, body + size);
    at += 12 + size;
  }
  for (size_t i = 0; i < dac.size(); ++i) {
    if (palette.size() != 768 || palette[i] != host::expand_dac(dac[i])) {
      fuzz::fault("a PNG's palette", std::to_string(i));
      return;
    }
  }
  std::vector<uint8_t> rows((size_t(width) + 1) * size_t(height) + 1);
  uLongf size = rows.size();
  if (uncompress(rows.data(), &size, compressed.data(), compressed.size()) != Z_OK ||
      size != rows.size() - 1) {
    fuzz::fault("a PNG's rows do not inflate", std::to_string(size));
    return;
  }
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = rows.data() + size_t(y) * (size_t(width) + 1);
    if (row[0] != 0 ||
        std::memcmp(row + 1, pixels.data() + size_t(y) * size_t(width), size_t(width)) != 0) {
      fuzz::fault("a PNG's row is not the frame's", std::to_string(y));
    }
  }
}

// Host keys of any name: a PC key whose name names it, or none; one of the window's own keys,
// or none; refused for modifiers that are none.
void check_host_keys(Reader& in) {
  std::string code = in.text();
  code.resize(std::strlen(code.c_str()));  // as C reads it
  const int typed = in.number(), mods = in.number(), number = in.number();
  const int key = vux_pc_key(code.c_str(), typed);
  if (key < -1 || key > static_cast<int>(pc::Key::kNumLock)) fuzz::fault("a PC key's number", code);
  if ((typed < 0 || typed > 0x10FFFF) && key != -1) fuzz::fault("a key by no character", code);
  if (key >= 0) {
    const char* name = vux_key_name(key);
    if (!name || pc::key_named(name) != static_cast<pc::Key>(key))
      fuzz::fault("a key's name", code);
  }
  const bool is_key = number >= 0 && number <= static_cast<int>(pc::Key::kNumLock);
  if ((vux_key_name(number) != nullptr) != is_key) fuzz::fault("a name of no key", "");
  const int host = vux_host_key(code.c_str(), mods);
  if ((mods & ~7) != 0 ? host != VUX_BAD_VALUE
                       : host < VUX_HOST_NONE || host > VUX_HOST_VOLUME_DOWN) {
    fuzz::fault("a host key", code + " " + std::to_string(mods));
  }
  if (vux_pc_key(nullptr, typed) != -1 || vux_host_key(nullptr, 0) != VUX_BAD_VALUE) {
    fuzz::fault("a key of no code", "");
  }
}

// The pace at any time: due or not, refused for a time that is none; started again on purpose.
void check_pace(Reader& in) {
  const double now = in.real();
  const int due = vux_frame_due(now);
  const bool refused = !std::isfinite(now) || now < 0 || now > 1e12;
  if (refused ? due != VUX_BAD_VALUE : due != 0 && due != 1) {
    fuzz::fault("a frame due otherwise", std::to_string(due));
  }
  if (vux_pace_restarts() < 0) fuzz::fault("restarts below zero", "");
  if (in.byte() & 1) check_answer(vux_pace_again(), VUX_OK, "pace again", 0);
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

// One call. Returns false when the call asks for the next frame.
bool call(Reader& in, bool running) {
  switch (in.byte() % 20) {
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
      check_colours(in);
      check_png(in);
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
    case 15:
      check_layout(in);
      check_pointer(in);
      return true;
    case 16:
      check_host_keys(in);
      return true;
    case 17:
      check_pace(in);
      return true;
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
