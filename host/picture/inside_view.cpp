#include "host/picture/inside_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "host/picture/frame_changes.h"
#include "pc/font.h"
#include "pc/opl2.h"
#include "pc/vga_registers.h"

namespace host {

namespace {

namespace vga = pc::vga;

constexpr int64_t kPsPerSecond = 1'000'000'000'000;

// The view's own colours, on a dark ground so that the machine's colours stand out.
constexpr uint32_t kGround = 0x11151B;
constexpr uint32_t kPanel = 0x1A2029;
constexpr uint32_t kText = 0xC9D1DB;
constexpr uint32_t kDim = 0x6C7785;
constexpr uint32_t kHeading = 0x8FB8D8;
constexpr uint32_t kMarkColour = 0x6A9CB4;  // where the program draws, dotted
constexpr uint32_t kWhiteKey = 0x2E3643, kBlackKey = 0x1B2028, kOctave = 0x4A5465;
constexpr uint32_t kNoteOffColour = 0x2C6B47;  // the last note of a channel keyed off
constexpr uint32_t kLevelColour = 0x8FB8D8;
constexpr uint32_t kBeamVisible = 0x2A3340, kBeamBlank = 0x1D232C, kBeamPulse = 0x8A3046;
constexpr uint32_t kBeamFuture = 0x15191F;

// Where the parts go, at one view pixel a pixel.
constexpr int kMargin = 8;
constexpr int kLine = 16;  // a line of text in the VGA's 8 x 16 font
constexpr int kGlyphW = 8;
constexpr Rect kScreen{kMargin, 24, 1088, 400};
constexpr int kLowerTop = 432;
constexpr int kCell = 8;  // a palette entry
constexpr int kPaletteX = kMargin, kPaletteY = kLowerTop + 18;
constexpr int kFmX = 160, kFmY = kLowerTop + 18;
constexpr int kLaneH = 16;
constexpr int kLampX = kFmX + 12, kNoteX = kFmX + 28, kKeysX = kFmX + 64;
constexpr int kKeyW = 5, kLowestKey = 12, kKeys = 96;  // C-0 to B-7
constexpr int kLevelX = kKeysX + kKeyW * kKeys + 12, kLevelW = 64;
constexpr int kDecibelX = kLevelX + kLevelW + 8, kRawX = kDecibelX + 8 * kGlyphW;
constexpr int kDrumX = kRawX + 9 * kGlyphW;
constexpr int kReadingsW = 300, kReadingLines = 8;
constexpr int kBeamRowH = 4;   // three lines of colour and a gap
constexpr int kBeamMarkW = 6;  // the mark of the newest row, left of the strip
constexpr int kBeamH = kLine + 2 + InsideView::kBeamFrames * kBeamRowH + 2 + kLine;

// The operators of each channel: the modulator's register offset; the carrier's is 3 more.
constexpr int kModulator[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};

std::string format(const char* fmt, auto... args) {
  char buf[128];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

}  // namespace

// ---- What the view reads.

double fm_frequency(int f_number, int block) {
  return f_number * 49716.0 / static_cast<double>(1 << (20 - block));
}

std::optional<int> nearest_note(double hz) {
  if (!(hz > 0)) return std::nullopt;
  const double n = std::round(69 + 12 * std::log2(hz / 440.0));
  if (n < 0 || n > 127) return std::nullopt;
  return static_cast<int>(n);
}

std::string note_name(int midi) {
  static constexpr const char* kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                             "F#", "G-", "G#", "A-", "A#", "B-"};
  return kNames[midi % 12] + std::to_string(midi / 12 - 1);
}

FmState fm_state(std::span<const uint8_t, 256> regs, bool present) {
  FmState s;
  s.present = present;
  if (!present) return s;
  for (int c = 0; c < 9; ++c) {
    FmChannel& ch = s.channels[static_cast<size_t>(c)];
    const uint8_t b0 = regs[static_cast<size_t>(0xB0 + c)];
    ch.key_on = (b0 & 0x20) != 0;
    ch.block = (b0 >> 2) & 7;
    ch.f_number = ((b0 & 3) << 8) | regs[static_cast<size_t>(0xA0 + c)];
    ch.carrier_level = regs[static_cast<size_t>(0x40 + kModulator[c] + 3)] & 0x3F;
    if (ch.f_number != 0) ch.note = nearest_note(fm_frequency(ch.f_number, ch.block));
  }
  const uint8_t bd = regs[0xBD];
  s.rhythm = (bd & 0x20) != 0;
  s.drums = bd & 0x1F;
  return s;
}

std::optional<VirtualScreen> virtual_screen(const pc::Machine& m, int frame_w, int frame_h) {
  using pc::VgaFile;
  const uint8_t mode = m.vga_register(VgaFile::kAttribute, vga::attr::kModeControl);
  const bool graphics256 = (mode & vga::attr::kModeGraphics) && (mode & vga::attr::kModePelWidth);
  const bool chain4 =
      m.vga_register(VgaFile::kSequencer, vga::seq::kMemoryMode) & vga::seq::kMemoryChain4;
  const int pitch = m.vga_register(VgaFile::kCrtc, vga::crtc::kOffset) * 2;
  if (!graphics256 || chain4 || pitch == 0) return std::nullopt;
  const bool dword = m.vga_register(VgaFile::kCrtc, vga::crtc::kUnderlineLocation) &
                     vga::crtc::kUnderlineDoubleWord;
  const bool byte_mode =
      m.vga_register(VgaFile::kCrtc, vga::crtc::kModeControl) & vga::crtc::kModeByte;
  // Each address the CRTC counts gives four pixels, one from each plane; in word and double-word
  // modes it reaches only a half or a quarter of each plane.
  const int addresses = dword ? 0x4000 : byte_mode ? 0x10000 : 0x8000;
  VirtualScreen vs;
  vs.width = 4 * pitch;
  vs.height = addresses / pitch;
  vs.display_start = m.display_start();
  // In 256-colour modes the pel panning moves the picture by half its value.
  vs.panning = (m.vga_register(VgaFile::kAttribute, vga::attr::kHorizontalPelPanning) & 7) >> 1;
  vs.window = {4 * (vs.display_start % pitch) + vs.panning, vs.display_start / pitch, frame_w,
               frame_h};
  return vs;
}

std::string mode_name(const pc::Machine& m, const pc::Frame& frame) {
  const std::string size = std::to_string(frame.width) + "x" + std::to_string(frame.height);
  if (frame.text_mode) return "Text mode " + format("%X", m.video_mode()) + " " + size;
  if (virtual_screen(m, frame.width, frame.height)) return "Mode X " + size;
  if (m.video_mode() == 0x13) return "Mode 13h " + size;
  return "Graphics " + size;
}

// ---- Drawing.

namespace {

// The parts whose place and size depend on the mode shown.
struct Layout {
  enum class Kind { kNone, kVirtualScreen, kFrame } kind = Kind::kNone;
  int w = 0, h = 0;  // what is shown of video memory or the frame, in view pixels
  int scale = 1;     // of the frame
  int frame_w = 0, frame_h = 0;
  Rect readings, beam;  // empty where there is no room
  friend bool operator==(const Layout&, const Layout&) = default;
};

// Where the readings and the beam go in what the picture of video memory leaves free: beside
// each other below it, or one above the other beside it.
void place_readings_and_beam(Layout& l, Rect free) {
  if (free.w >= kReadingsW + 12 + 400 && free.h >= kBeamH) {
    l.readings = {free.x, free.y, kReadingsW, kReadingLines * kLine};
    l.beam = {free.x + kReadingsW + 12, free.y, free.w - kReadingsW - 12, kBeamH};
  } else if (free.w >= kReadingsW && free.h >= kReadingLines * kLine + 8 + kBeamH) {
    l.readings = {free.x, free.y, free.w, kReadingLines * kLine};
    l.beam = {free.x, free.y + kReadingLines * kLine + 8, free.w, kBeamH};
  }
}

}  // namespace

struct InsideView::Shown {
  Layout layout;
  std::string heading;
  // Video memory and the DAC as last drawn.
  std::array<std::vector<uint8_t>, 4> planes;
  pc::DacTable dac{};
  bool dac_drawn = false;
  Rect window;  // the visible window's outline, in view pixels; empty before the first
  // The frame as last drawn (text mode, mode 13h), in colour at its own size.
  FrameChanges frame_changes{SharpScaler::kRunGap};
  std::vector<uint32_t> frame_colours;
  std::array<std::string, kReadingLines> readings;
  std::array<int64_t, kReadingLines> reading_values{};
  int64_t beam_until = -1;            // the time the beam strip was drawn up to
  std::vector<int64_t> beam_rows;     // when the frame in each of its rows began
  std::vector<uint32_t> beam_ground;  // a row's lines without the program's doings
  int64_t beam_frame_ps = 0;
  int beam_lines = 0, beam_visible = 0;
  std::pair<int, int> beam_pulse;
  std::optional<int> named;  // the DAC entry named under the pointer
  bool palette_drawn = false;
  std::optional<FmState> fm;
};

// The view's pixels, each write noting what it changes.
struct InsideView::Canvas {
  uint32_t* px;
  std::vector<Rect>& changed;
  std::vector<uint32_t> line{};  // a row being made

  uint32_t* row(int y) { return px + static_cast<ptrdiff_t>(y) * kWidth; }

  // The pixels [x0, x1) of row y take `colour(x)`. What changes is noted: the pixels themselves,
  // or with `whole` the run as it is.
  template <class Colour>
  void run(int y, int x0, int x1, Colour colour, bool whole = false) {
    if (y < 0 || y >= kHeight) return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, kWidth);
    uint32_t* out = row(y);
    int lo = x1, hi = x0 - 1;
    for (int x = x0; x < x1; ++x) {
      const uint32_t c = colour(x);
      if (out[x] == c) continue;
      out[x] = c;
      lo = std::min(lo, x);
      hi = x;
    }
    if (hi < lo) return;
    if (whole)
      note({x0, y, x1 - x0, 1});
    else
      note({lo, y, hi - lo + 1, 1});
  }
  void fill(Rect r, uint32_t colour) {
    for (int y = r.y; y < r.y + r.h; ++y) run(y, r.x, r.x + r.w, [&](int) { return colour; });
  }
  void dot(int x, int y, uint32_t colour) {
    run(y, x, x + 1, [&](int) { return colour; });
  }
  // A one-pixel outline just outside `r`, solid or every other pixel; `colour(x, y)` for each.
  template <class Colour>
  void outline(Rect r, Colour colour, bool dotted = false) {
    const int x0 = r.x - 1, y0 = r.y - 1, x1 = r.x + r.w, y1 = r.y + r.h;
    for (const int y : {y0, y1}) {
      run(y, x0, x1 + 1, [&](int x) { return dotted && (x & 1) ? row(y)[x] : colour(x, y); });
    }
    // The sides, a pixel a row: each noted once, over the rows it changed.
    for (const int x : {x0, x1}) {
      if (x < 0 || x >= kWidth) continue;
      int lo = y1, hi = r.y - 1;
      for (int y = std::max(r.y, 0); y < std::min(y1, kHeight); ++y) {
        if (dotted && (y & 1)) continue;
        const uint32_t c = colour(x, y);
        uint32_t& p = row(y)[x];
        if (p == c) continue;
        p = c;
        lo = std::min(lo, y);
        hi = y;
      }
      if (hi >= lo) note({x, lo, 1, hi - lo + 1});
    }
  }
  // Text in the VGA's own font in a box of its own: `r` (16 lines high) in `ground`, the text
  // from its left edge.
  void text(Rect r, std::string_view s, uint32_t ink, uint32_t ground) {
    line.resize(static_cast<size_t>(std::max(r.w, 0)));
    for (int gy = 0; gy < kLine && gy < r.h; ++gy) {
      std::fill(line.begin(), line.end(), ground);
      for (size_t i = 0; i < s.size() && static_cast<int>(i) * kGlyphW < r.w; ++i) {
        const uint8_t bits = pc::kVgaFont[static_cast<uint8_t>(s[i])][gy];
        for (int b = 0; b < kGlyphW && static_cast<int>(i) * kGlyphW + b < r.w; ++b) {
          if (bits & (0x80 >> b)) line[i * kGlyphW + static_cast<size_t>(b)] = ink;
        }
      }
      run(r.y + gy, r.x, r.x + r.w, [&](int x) { return line[static_cast<size_t>(x - r.x)]; });
    }
  }
  // Runs of text in their colours, one after another, each as wide as its text: where it ends.
  int texts(int x, int y, std::initializer_list<std::pair<std::string_view, uint32_t>> parts,
            uint32_t ground, int gap = 8) {
    for (const auto& [t, ink] : parts) {
      const int w = static_cast<int>(t.size()) * kGlyphW;
      text({x, y, w, kLine}, t, ink, ground);
      x += w + gap;
    }
    return x;
  }

  // A rectangle just below one of the last few, with both its edges near that one's, is put
  // together with it.
  void note(Rect r) {
    const size_t n = changed.size();
    for (size_t i = n; i > 0 && i + 4 > n; --i) {
      Rect& o = changed[i - 1];
      if (o.y + o.h != r.y || std::abs(o.x - r.x) > 32 || std::abs(o.x + o.w - r.x - r.w) > 32) {
        continue;
      }
      const int x0 = std::min(o.x, r.x), x1 = std::max(o.x + o.w, r.x + r.w);
      o.x = x0;
      o.w = x1 - x0;
      o.h += r.h;
      return;
    }
    changed.push_back(r);
  }
};

InsideView::InsideView(std::span<const Rect> marks)
    : marks_(marks.begin(), marks.end()),
      pixels_(static_cast<size_t>(kWidth) * kHeight, kGround),
      shown_(std::make_unique<Shown>()) {}

InsideView::~InsideView() = default;
InsideView::InsideView(InsideView&&) noexcept = default;
InsideView& InsideView::operator=(InsideView&&) noexcept = default;

Rect InsideView::screen_area() {
  return kScreen;
}

Rect InsideView::palette_cell(int entry) {
  return {kPaletteX + (entry % 16) * kCell, kPaletteY + (entry / 16) * kCell, kCell, kCell};
}

std::optional<int> InsideView::palette_entry_at(int x, int y) {
  if (x < kPaletteX || y < kPaletteY || x >= kPaletteX + 16 * kCell ||
      y >= kPaletteY + 16 * kCell) {
    return std::nullopt;
  }
  return (y - kPaletteY) / kCell * 16 + (x - kPaletteX) / kCell;
}

Rect InsideView::fm_key(int channel, int midi) {
  return {kKeysX + (midi - kLowestKey) * kKeyW, kFmY + channel * kLaneH + 2, kKeyW, kLaneH - 4};
}

Rect InsideView::fm_lamp(int channel) {
  return {kLampX, kFmY + channel * kLaneH + 4, 8, 8};
}

void InsideView::draw(const pc::Machine& machine, const pc::Frame& frame) {
  changed_.clear();
  Canvas c{pixels_.data(), changed_};
  // Another mode, or the first drawing: everything anew.
  Layout l;
  const std::optional<VirtualScreen> vs = virtual_screen(machine, frame.width, frame.height);
  if (vs) {
    l.kind = Layout::Kind::kVirtualScreen;
    l.w = std::min(vs->width, kScreen.w);
    l.h = std::min(vs->height, kScreen.h);
  } else {
    l.kind = Layout::Kind::kFrame;
    l.scale = std::max(
        1, std::min(kScreen.w / std::max(frame.width, 1), kScreen.h / std::max(frame.height, 1)));
    l.frame_w = frame.width;
    l.frame_h = frame.height;
    l.w = std::min(frame.width * l.scale, kScreen.w);
    l.h = std::min(frame.height * l.scale, kScreen.h);
  }
  const bool below = vs && kScreen.h - l.h >= kBeamH + 12;
  place_readings_and_beam(
      l, below ? Rect{kScreen.x, kScreen.y + l.h + 12, kScreen.w, kScreen.h - l.h - 12}
               : Rect{kScreen.x + l.w + 12, kScreen.y, kScreen.w - l.w - 12, kScreen.h});
  const bool anew = !(l == shown_->layout);
  if (anew) {
    shown_ = std::make_unique<Shown>();
    shown_->layout = l;
    c.fill({0, 0, kWidth, kHeight}, kGround);
    // What stays as long as the mode does: the headings and the beam's legend.
    c.texts(kPaletteX, kLowerTop, {{"DAC", kHeading}}, kGround);
    if (l.beam.w > 0) {
      const int y = l.beam.y;
      c.texts(l.beam.x, y,
              {{"BEAM", kHeading},
               {"\xFE", kWaitColour},
               {"waits for the retrace", kDim},
               {"\xFE", kTickColour},
               {"tick handler", kDim}},
              kGround, 6);
    }
  }
  palette_of(machine.dac(), colours_);
  draw_screen(c, machine, frame);
  draw_readings(c, machine, frame);
  draw_beam(c, machine);
  draw_palette(c, machine);
  draw_fm(c, machine);
  shown_->dac = machine.dac();
  shown_->dac_drawn = true;
  if (anew) changed_.assign(1, {0, 0, kWidth, kHeight});
}

void InsideView::draw_screen(Canvas& c, const pc::Machine& machine, const pc::Frame& frame) {
  const Layout& l = shown_->layout;
  std::string heading;
  const std::optional<VirtualScreen> vs = virtual_screen(machine, frame.width, frame.height);
  const std::string mode = mode_name(machine, frame);
  if (vs) {
    heading = mode + ": the virtual screen, " + std::to_string(vs->width) + "x" +
              std::to_string(vs->height) + ", as the CRTC reads it";
  } else {
    heading = mode + ": the frame as it is" + (l.scale > 1 ? ", x" + std::to_string(l.scale) : "");
  }
  if (heading != shown_->heading) {
    shown_->heading = heading;
    c.fill({kMargin, 4, kWidth - 2 * kMargin, kLine}, kGround);
    const int x = c.texts(kMargin, 4, {{"VIDEO MEMORY", kHeading}, {heading, kText}}, kGround, 16);
    if (vs) {
      const int y = 4;
      c.texts(x, y,
              {{"\xFE", kWindowColour},
               {"window", kDim},
               {marks_.empty() ? "" : "\xFA\xFA", kMarkColour},
               {marks_.empty() ? "" : "drawn each pass", kDim}},
              kGround, 4);
    }
  }
  if (vs) {
    draw_virtual_screen(c, machine, *vs);
  } else {
    draw_frame(c, frame);
  }
}

void InsideView::draw_virtual_screen(Canvas& c, const pc::Machine& m, const VirtualScreen& vs) {
  using pc::VgaFile;
  Shown& shown = *shown_;
  const int pitch = vs.width / 4;
  const bool dword = m.vga_register(VgaFile::kCrtc, vga::crtc::kUnderlineLocation) &
                     vga::crtc::kUnderlineDoubleWord;
  const uint8_t control = m.vga_register(VgaFile::kCrtc, vga::crtc::kModeControl);
  const bool byte_mode = control & vga::crtc::kModeByte;
  const int wrap_bit = (control & vga::crtc::kModeAddressWrap) ? 15 : 13;
  const uint8_t* planes[4] = {m.vga_plane(0).data(), m.vga_plane(1).data(), m.vga_plane(2).data(),
                              m.vga_plane(3).data()};
  const int w = shown.layout.w, h = shown.layout.h;
  const int groups = w / 4;
  // The address as the CRTC puts it on the planes for group g of row y.
  auto address = [&](int y, int g) {
    uint32_t a = static_cast<uint32_t>(y * pitch + g);
    if (dword)
      a <<= 2;
    else if (!byte_mode)
      a = (a << 1) | ((a >> wrap_bit) & 1);
    return a & 0xFFFF;
  };
  const bool all = !shown.dac_drawn || shown.dac != m.dac() || shown.planes[0].empty();
  if (shown.planes[0].empty()) {
    for (auto& p : shown.planes) p.assign(0x10000, 0);
  }
  // Row by row, in chunks of 8 groups (32 pixels): only those whose bytes changed are put into
  // colour again. A row that the CRTC reads from consecutive addresses (byte mode, no wrap:
  // Mode X) is compared a plane's chunk at a time.
  constexpr int kChunk = 8;
  static_assert(kChunk == sizeof(uint64_t));
  constexpr int kBlock = 8;  // rows, one after another in each plane, compared at once
  for (int y = 0; y < h; ++y) {
    const uint32_t linear = static_cast<uint32_t>(y * pitch);
    const bool straight = byte_mode && !dword && linear + static_cast<uint32_t>(groups) <= 0x10000;
    if (straight && !all && y % kBlock == 0 && y + kBlock <= h && groups == pitch &&
        linear + static_cast<uint32_t>(kBlock * pitch) <= 0x10000) {
      bool same = true;
      for (int p = 0; p < 4 && same; ++p) {
        same = std::memcmp(planes[p] + linear, shown.planes[static_cast<size_t>(p)].data() + linear,
                           static_cast<size_t>(kBlock * pitch)) == 0;
      }
      if (same) {
        y += kBlock - 1;
        continue;
      }
    }
    const uint8_t* row[4] = {planes[0] + linear, planes[1] + linear, planes[2] + linear,
                             planes[3] + linear};
    uint8_t* copy[4];
    for (int p = 0; p < 4; ++p) copy[p] = shown.planes[static_cast<size_t>(p)].data() + linear;
    // Most rows are as they were.
    if (straight && !all) {
      bool same = true;
      for (int p = 0; p < 4 && same; ++p) {
        same = std::memcmp(row[p], copy[p], static_cast<size_t>(groups)) == 0;
      }
      if (same) continue;
    }
    int run_start = -1, last_changed = -1;
    auto flush = [&]() {
      if (run_start < 0) return;
      const int g0 = run_start, g1 = std::min(groups, last_changed + kChunk);
      if (straight) {
        c.run(
            kScreen.y + y, kScreen.x + 4 * g0, kScreen.x + 4 * g1,
            [&](int x) {
              const int px = x - kScreen.x;
              return colours_[row[px & 3][px >> 2]];
            },
            true);
        for (int p = 0; p < 4; ++p) {
          std::memcpy(copy[p] + g0, row[p] + g0, static_cast<size_t>(g1 - g0));
        }
      } else {
        c.run(
            kScreen.y + y, kScreen.x + 4 * g0, kScreen.x + 4 * g1,
            [&](int x) {
              const int px = x - kScreen.x;
              return colours_[planes[px & 3][address(y, px >> 2)]];
            },
            true);
        for (int g = g0; g < g1; ++g) {
          const uint32_t a = address(y, g);
          for (int p = 0; p < 4; ++p) shown.planes[static_cast<size_t>(p)][a] = planes[p][a];
        }
      }
      run_start = -1;
    };
    for (int g = 0; g < groups; g += kChunk) {
      const int n = std::min(groups - g, kChunk);
      bool differs = all;
      if (straight && n == kChunk) {
        uint64_t d = 0;
        for (int p = 0; p < 4; ++p) {
          uint64_t a, b;
          std::memcpy(&a, row[p] + g, sizeof a);
          std::memcpy(&b, copy[p] + g, sizeof b);
          d |= a ^ b;
        }
        differs = differs || d != 0;
      } else if (straight) {
        for (int p = 0; p < 4 && !differs; ++p) {
          differs = std::memcmp(row[p] + g, copy[p] + g, static_cast<size_t>(n)) != 0;
        }
      } else {
        for (int k = g; k < g + n && !differs; ++k) {
          const uint32_t a = address(y, k);
          for (int p = 0; p < 4 && !differs; ++p) {
            differs = planes[p][a] != shown.planes[static_cast<size_t>(p)][a];
          }
        }
      }
      if (!differs) {
        flush();
        continue;
      }
      if (run_start < 0) run_start = g;
      last_changed = g;
    }
    flush();
  }
  // What each pixel around the picture shows: video memory where there is some, else the ground.
  auto screen_colour = [&](int x, int y) {
    const int vx = x - kScreen.x, vy = y - kScreen.y;
    if (vx < 0 || vy < 0 || vx >= w || vy >= h) return kGround;
    return colours_[planes[vx & 3][address(vy, vx >> 2)]];
  };
  const Rect window{kScreen.x + vs.window.x, kScreen.y + vs.window.y, vs.window.w, vs.window.h};
  const auto on_outline = [&](int x, int y) {
    const int x0 = window.x - 1, y0 = window.y - 1, x1 = window.x + window.w,
              y1 = window.y + window.h;
    return ((x == x0 || x == x1) && y >= y0 && y <= y1) ||
           ((y == y0 || y == y1) && x >= x0 && x <= x1);
  };
  // The window moved: its old outline goes back to what is under it, but where the new one is.
  if (shown.window.w > 0 && !(shown.window == window)) {
    c.outline(shown.window,
              [&](int x, int y) { return on_outline(x, y) ? kWindowColour : screen_colour(x, y); });
  }
  shown.window = window;
  // The marks give way to the window's outline where they cross it.
  for (const Rect& mark : marks_) {
    const Rect r{kScreen.x + mark.x, kScreen.y + mark.y, mark.w, mark.h};
    if (Rect{kScreen.x, kScreen.y, w, h}.contains(r.x, r.y)) {
      c.outline(
          r, [&](int x, int y) { return on_outline(x, y) ? kWindowColour : kMarkColour; }, true);
    }
  }
  c.outline(window, [](int, int) { return kWindowColour; });
}

void InsideView::draw_frame(Canvas& c, const pc::Frame& frame) {
  Shown& shown = *shown_;
  const Layout& l = shown.layout;
  if (frame.pixels.size() != static_cast<size_t>(frame.width) * frame.height) return;
  shown.frame_colours.resize(frame.pixels.size());
  const bool all =
      shown.frame_changes.take(frame, false, {shown.frame_colours.data(), frame.width});
  const int s = l.scale;
  auto put = [&](int fy, int fx0, int fx1) {
    const uint32_t* in = shown.frame_colours.data() + static_cast<size_t>(fy) * frame.width;
    for (int dy = 0; dy < s; ++dy) {
      const int y = fy * s + dy;
      if (y >= l.h) break;
      c.run(
          kScreen.y + y, kScreen.x + fx0 * s, kScreen.x + std::min(fx1 * s, l.w),
          [&](int x) { return in[(x - kScreen.x) / s]; }, true);
    }
  };
  for (int fy = 0; fy < frame.height; ++fy) {
    if (all) {
      put(fy, 0, frame.width);
      continue;
    }
    for (const SharpScaler::Span& r : shown.frame_changes.changes().row(fy)) {
      put(fy, r.first, r.last);
    }
  }
}

void InsideView::draw_readings(Canvas& c, const pc::Machine& m, const pc::Frame& frame) {
  const Rect at = shown_->layout.readings;
  if (at.w <= 0) return;
  const std::optional<VirtualScreen> vs = virtual_screen(m, frame.width, frame.height);
  const uint8_t pel = m.vga_register(pc::VgaFile::kAttribute, vga::attr::kHorizontalPelPanning);
  const uint64_t passes = m.passes();
  const int64_t ms = m.now_ps() / 1'000'000'000;
  const double hz = m.refresh_hz();
  // What each line says, formatted only when what it shows has changed.
  const int64_t values[kReadingLines] = {
      0,  // the mode: the layout's, which is drawn anew when it changes
      static_cast<int64_t>(std::llround(hz * 100)),
      int64_t{m.display_start()} << 32 | (vs ? vs->window.x << 16 | vs->window.y : 0),
      pel,
      static_cast<int64_t>(frame.number),
      static_cast<int64_t>(passes),
      ms,
      static_cast<int64_t>(m.timer_ticks()),
  };
  auto line_text = [&](int i) -> std::string {
    switch (i) {
      case 0:
        return mode_name(m, frame);
      case 1:
        return format("%.2f Hz", hz);
      case 2:
        return vs ? format("%04Xh: x %d, y %d", m.display_start(), vs->window.x, vs->window.y)
                  : format("%04Xh", m.display_start());
      case 3:
        return vs ? format("%u: %d pixel%s", pel, vs->panning, vs->panning == 1 ? "" : "s")
                  : format("%u", pel);
      case 4:
        return std::to_string(frame.number);
      case 5:
        return passes ? std::to_string(passes) + " in this mode" : "-";
      case 6:
        return ms >= 3'600'000
                   ? format("%lld:%02lld:%02lld.%03lld", ms / 3'600'000, ms / 60'000 % 60,
                            ms / 1000 % 60, ms % 1000)
                   : format("%lld:%02lld.%03lld", ms / 60'000, ms / 1000 % 60, ms % 1000);
      default:
        return std::to_string(m.timer_ticks());
    }
  };
  static constexpr const char* kLabels[kReadingLines] = {
      "Mode", "Refresh", "Display start", "Pel panning", "Frame", "Pass", "Time", "Timer tick"};
  constexpr int kValueX = 14 * kGlyphW;
  for (int i = 0; i < kReadingLines; ++i) {
    std::string& was = shown_->readings[static_cast<size_t>(i)];
    int64_t& shown_value = shown_->reading_values[static_cast<size_t>(i)];
    if (!was.empty() && shown_value == values[i]) continue;
    shown_value = values[i];
    const char* label = kLabels[i];
    const std::string value = line_text(i);
    if (value == was) continue;
    const int y = at.y + i * kLine;
    if (was.empty()) {
      c.text({at.x, y, kValueX, kLine}, label, kDim, kGround);
      c.text({at.x + kValueX, y, at.w - kValueX, kLine}, value, kText, kGround);
    } else {
      // Only the characters that differ, and what the old text reached past the new one.
      const size_t n = std::max(was.size(), value.size());
      for (size_t k = 0; k < n; ++k) {
        const char now = k < value.size() ? value[k] : ' ';
        if (k < was.size() && was[k] == now) continue;
        const int x = at.x + kValueX + static_cast<int>(k) * kGlyphW;
        if (x + kGlyphW > at.x + at.w) break;
        c.text({x, y, kGlyphW, kLine}, std::string_view(&now, 1), kText, kGround);
      }
    }
    was = value;
  }
}

void InsideView::draw_beam(Canvas& c, const pc::Machine& m) {
  Shown& shown = *shown_;
  const Rect at = shown.layout.beam;
  const pc::FrameTiming t = m.frame_timing();
  const int64_t dots = m.dots_per_frame(), clock = m.dot_clock_hz();
  const int64_t now = m.now_ps();
  if (at.w <= 0 || t.lines <= 0 || dots <= 0 || clock <= 0 || now == shown.beam_until) return;
  shown.beam_until = now;
  const int64_t frame_ps = dots * kPsPerSecond / clock;
  m.beam_activity(now - (kBeamFrames + 2) * frame_ps, activity_);
  // One row a frame from its line 0, the last one up to now: its retrace has just begun.
  std::vector<int64_t> starts;
  for (const pc::BeamActivity& e : activity_) {
    if (e.kind == pc::BeamActivity::Kind::kRetrace) {
      starts.push_back(e.start_ps - frame_ps * t.retrace_start / t.lines);
    }
  }
  if (starts.size() > static_cast<size_t>(kBeamFrames)) {
    starts.erase(starts.begin(), starts.end() - kBeamFrames);
  }
  // A pixel a scan line where there is room, right of the mark of the newest row.
  const int x = at.x + kBeamMarkW;
  const int w = std::min(at.w - kBeamMarkW, t.lines);
  const int top = at.y + kLine + 2;
  // The lines of a frame, the same in every row: visible, blank, and the two of the sync pulse.
  const bool same_timing = shown.beam_ground.size() == static_cast<size_t>(w) &&
                           shown.beam_frame_ps == frame_ps && shown.beam_lines == t.lines &&
                           shown.beam_visible == t.visible_lines &&
                           shown.beam_pulse == std::pair{t.retrace_start, t.retrace_end};
  if (!same_timing) {
    shown.beam_ground.resize(static_cast<size_t>(w));
    for (int i = 0; i < w; ++i) {
      const int ln = static_cast<int>(int64_t{i} * t.lines / w);
      shown.beam_ground[static_cast<size_t>(i)] = ln >= t.retrace_start && ln < t.retrace_end
                                                      ? kBeamPulse
                                                  : ln < t.visible_lines ? kBeamVisible
                                                                         : kBeamBlank;
    }
    shown.beam_frame_ps = frame_ps;
    shown.beam_lines = t.lines;
    shown.beam_visible = t.visible_lines;
    shown.beam_pulse = {t.retrace_start, t.retrace_end};
    shown.beam_rows.assign(static_cast<size_t>(kBeamFrames), -1);
    c.fill({at.x, top, at.w, kBeamFrames * kBeamRowH}, kGround);
    const int axis = top + kBeamFrames * kBeamRowH + 2;
    const std::string end = "retrace at line " + std::to_string(t.retrace_start);
    const int end_w = static_cast<int>(end.size()) * kGlyphW;
    c.text({x, axis, w - end_w, kLine}, "line 0", kDim, kGround);
    c.text({x + w - end_w, axis, end_w, kLine}, end, kDim, kGround);
  }
  auto x_of = [&](int64_t ps_in_frame) {
    return static_cast<int>(std::clamp<int64_t>(ps_in_frame * w / frame_ps, 0, w));
  };
  // Frame n has row n mod the rows, as a sweep goes down the strip: each frame draws the rows of
  // its own frame and of the one before (which has run on to its end), and the mark moves to it.
  std::vector<uint32_t>& line = c.line;
  line.resize(static_cast<size_t>(w));
  const uint64_t newest = m.frames_displayed();
  for (size_t k = 0; k < starts.size(); ++k) {
    const uint64_t frame = newest - (starts.size() - 1 - k);
    const size_t r = static_cast<size_t>(frame % kBeamFrames);
    const int64_t s = starts[k];
    if (k + 2 < starts.size() && shown.beam_rows[r] == s) continue;
    shown.beam_rows[r] = s;
    const int y = top + static_cast<int>(r) * kBeamRowH;
    const int now_x = x_of(now - s);
    std::copy(shown.beam_ground.begin(), shown.beam_ground.end(), line.begin());
    std::fill(line.begin() + now_x, line.end(), kBeamFuture);
    for (const bool ticks : {false, true}) {
      for (const pc::BeamActivity& e : activity_) {
        const bool tick = e.kind == pc::BeamActivity::Kind::kTickHandler;
        if (e.kind == pc::BeamActivity::Kind::kRetrace || tick != ticks) continue;
        const int64_t end = e.end_ps < 0 ? now : e.end_ps;
        if (end <= s || e.start_ps >= s + frame_ps) continue;
        const int x0 = x_of(e.start_ps - s);
        const int x1 = std::min(std::max(x_of(end - s), x0 + 1), w);
        std::fill(line.begin() + x0, line.begin() + x1, tick ? kTickColour : kWaitColour);
      }
    }
    for (int dy = 0; dy < kBeamRowH - 1; ++dy) {
      c.run(y + dy, x, x + w, [&](int px) { return line[static_cast<size_t>(px - x)]; });
    }
    const bool mark = k + 1 == starts.size();
    c.fill({at.x, y, kBeamMarkW - 2, kBeamRowH - 1}, mark ? kText : kGround);
  }
}

void InsideView::draw_palette(Canvas& c, const pc::Machine& m) {
  Shown& shown = *shown_;
  const std::optional<int> named =
      pointer_ ? palette_entry_at(pointer_->first, pointer_->second) : std::nullopt;
  const pc::DacTable& dac = m.dac();
  if (shown.palette_drawn && named == shown.named && shown.dac == dac) return;
  shown.palette_drawn = true;
  shown.named = named;
  for (int e = 0; e < 256; ++e) c.fill(palette_cell(e), colours_[static_cast<size_t>(e)]);
  const Rect name{kPaletteX, kPaletteY + 16 * kCell + 4, 16 * kCell, kLine};
  if (!named) {
    c.text(name, "256 entries", kDim, kGround);
    return;
  }
  const size_t i = static_cast<size_t>(*named) * 3;
  c.outline(palette_cell(*named), [](int, int) { return 0xFFFFFFu; });
  c.text(name, format("%d: %d,%d,%d", *named, dac[i], dac[i + 1], dac[i + 2]), kText, kGround);
}

void InsideView::draw_fm(Canvas& c, const pc::Machine& m) {
  std::array<uint8_t, 256> regs{};
  const pc::Opl2& chip = m.opl2();
  for (int i = 0; i < 256; ++i) regs[static_cast<size_t>(i)] = chip.reg(static_cast<uint8_t>(i));
  fm_ = fm_state(regs, chip.present());
  const std::optional<FmState> was = shown_->fm;
  shown_->fm = fm_;
  static constexpr const char* kDrums[5] = {"BD", "SD", "TT", "CY", "HH"};
  auto lit = [&](int d) { return (fm_.drums & (0x10 >> d)) ? kNoteOnColour : kDim; };
  if (!was || was->present != fm_.present || was->rhythm != fm_.rhythm || was->drums != fm_.drums) {
    c.fill({kFmX, kLowerTop, kWidth - kMargin - kFmX, kLine}, kGround);
    if (!fm_.present) {
      c.texts(kFmX, kLowerTop, {{"OPL2 FM", kHeading}, {"no FM chip in this PC", kDim}}, kGround,
              16);
    } else if (!fm_.rhythm) {
      c.texts(kFmX, kLowerTop, {{"OPL2 FM", kHeading}, {"rhythm off", kDim}}, kGround, 16);
    } else {
      const int x =
          c.texts(kFmX, kLowerTop, {{"OPL2 FM", kHeading}, {"rhythm:", kDim}}, kGround, 16);
      c.texts(x - 8, kLowerTop,
              {{kDrums[0], lit(0)},
               {kDrums[1], lit(1)},
               {kDrums[2], lit(2)},
               {kDrums[3], lit(3)},
               {kDrums[4], lit(4)}},
              kGround);
    }
  }
  for (int ch = 0; ch < 9; ++ch) {
    const FmChannel& f = fm_.channels[static_cast<size_t>(ch)];
    const bool drums = fm_.rhythm && ch >= 6;
    const int y = kFmY + ch * kLaneH;
    // A lane drawn before is drawn again only where it changed.
    const bool fresh = !was || was->present != fm_.present;
    const FmChannel* o = fresh ? nullptr : &was->channels[static_cast<size_t>(ch)];
    if (!fm_.present) {
      if (fresh) c.fill({kFmX, y, kWidth - kMargin - kFmX, kLaneH - 1}, kGround);
      continue;
    }
    if (fresh) {
      c.fill({kFmX, y, kWidth - kMargin - kFmX, kLaneH - 1}, kPanel);
      c.text({kFmX, y, 8, kLine - 1}, std::to_string(ch + 1), kDim, kPanel);
    }
    const bool sounding_changed = fresh || o->key_on != f.key_on;
    if (sounding_changed) c.fill(fm_lamp(ch), f.key_on ? kNoteOnColour : kBlackKey);
    if (sounding_changed || o->note != f.note) {
      c.text({kNoteX, y, 32, kLine - 1}, f.note ? note_name(*f.note) : "", f.key_on ? kText : kDim,
             kPanel);
    }
    // The keyboard: all of it the first time, then the keys of the old note and the new.
    auto key = [&](int k) {
      const int midi = kLowestKey + k;
      const int semitone = midi % 12;
      const bool black =
          semitone == 1 || semitone == 3 || semitone == 6 || semitone == 8 || semitone == 10;
      uint32_t colour = black ? kBlackKey : kWhiteKey;
      if (f.note && *f.note == midi) colour = f.key_on ? kNoteOnColour : kNoteOffColour;
      const Rect r = fm_key(ch, midi);
      c.fill({r.x, r.y, r.w - 1, r.h}, colour);
      if (semitone == 0) c.fill({r.x - 1, r.y - 1, 1, r.h + 2}, kOctave);
    };
    if (fresh) {
      for (int k = 0; k < kKeys; ++k) key(k);
    } else if (sounding_changed || o->note != f.note) {
      for (const std::optional<int>& n : {o->note, f.note}) {
        if (n && *n >= kLowestKey && *n < kLowestKey + kKeys) key(*n - kLowestKey);
      }
    }
    // The carrier's level: 63 steps of 0.75 dB down from full.
    if (sounding_changed || o->carrier_level != f.carrier_level) {
      const int loud = 63 - f.carrier_level;
      c.fill({kLevelX, y + 4, kLevelW, 8}, kBlackKey);
      c.fill({kLevelX, y + 4, loud * kLevelW / 63, 8}, f.key_on ? kLevelColour : kDim);
      c.text({kDecibelX, y, 8 * kGlyphW, kLine - 1},
             f.carrier_level ? format("%.1fdB", -0.75 * f.carrier_level) : "0dB", kDim, kPanel);
    }
    if (fresh || o->f_number != f.f_number || o->block != f.block) {
      c.text({kRawX, y, 9 * kGlyphW, kLine - 1}, format("F%d B%d", f.f_number, f.block), kDim,
             kPanel);
    }
    // Rhythm mode: channel 7 plays the bass drum, 8 the hi-hat and the snare, 9 the tom-tom and
    // the cymbal.
    if (ch >= 6 && (fresh || was->rhythm != fm_.rhythm || was->drums != fm_.drums)) {
      static constexpr int kDrumsOf[3][2] = {{0, -1}, {4, 1}, {2, 3}};
      c.fill({kDrumX, y, 6 * kGlyphW, kLine - 1}, kPanel);
      int dx = kDrumX;
      for (const int d : kDrumsOf[ch - 6]) {
        if (d < 0 || !drums) continue;
        c.text({dx, y, 2 * kGlyphW, kLine - 1}, kDrums[d], lit(d), kPanel);
        dx += 3 * kGlyphW;
      }
    }
  }
}

SidePicture InsideView::changes() const {
  SidePicture side{kWidth, kHeight, changed_, {}};
  for (const Rect& r : changed_) {
    for (int y = r.y; y < r.y + r.h; ++y) {
      const auto row = pixels_.begin() + static_cast<ptrdiff_t>(y) * kWidth + r.x;
      side.pixels.insert(side.pixels.end(), row, row + r.w);
    }
  }
  return side;
}

}  // namespace host
