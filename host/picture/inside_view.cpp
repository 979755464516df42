#include "host/picture/inside_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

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
constexpr int kBeamRowH = 4;  // three lines of colour and a gap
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

struct InsideView::Canvas {
  uint32_t* px;

  void fill(Rect r, uint32_t colour) {
    const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    const int x1 = std::min(r.x + r.w, kWidth), y1 = std::min(r.y + r.h, kHeight);
    for (int y = y0; y < y1; ++y) std::fill(row(y) + x0, row(y) + std::max(x0, x1), colour);
  }
  void dot(int x, int y, uint32_t colour) {
    if (x >= 0 && y >= 0 && x < kWidth && y < kHeight) row(y)[x] = colour;
  }
  // A one-pixel outline just outside `r`, solid or every other pixel.
  void outline(Rect r, uint32_t colour, bool dotted = false) {
    const int x0 = r.x - 1, y0 = r.y - 1, x1 = r.x + r.w, y1 = r.y + r.h;
    for (int x = x0; x <= x1; ++x) {
      if (dotted && (x & 1)) continue;
      dot(x, y0, colour);
      dot(x, y1, colour);
    }
    for (int y = y0; y <= y1; ++y) {
      if (dotted && (y & 1)) continue;
      dot(x0, y, colour);
      dot(x1, y, colour);
    }
  }
  // Text in the VGA's own font, on what is there; returns where it ends.
  int text(int x, int y, std::string_view s, uint32_t colour) {
    for (const char ch : s) {
      const uint8_t* glyph = pc::kVgaFont[static_cast<uint8_t>(ch)];
      for (int gy = 0; gy < 16; ++gy) {
        for (int gx = 0; gx < 8; ++gx) {
          if (glyph[gy] & (0x80 >> gx)) dot(x + gx, y + gy, colour);
        }
      }
      x += kGlyphW;
    }
    return x;
  }
  uint32_t* row(int y) { return px + static_cast<ptrdiff_t>(y) * kWidth; }
};

InsideView::InsideView(std::span<const Rect> marks)
    : marks_(marks.begin(), marks.end()),
      pixels_(static_cast<size_t>(kWidth) * kHeight, kGround),
      before_(pixels_.size(), kGround) {}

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
  std::swap(pixels_, before_);
  Canvas c{pixels_.data()};
  c.fill({0, 0, kWidth, kHeight}, kGround);
  palette_of(machine.dac(), colours_);
  Rect free;
  draw_screen(c, machine, frame, free);
  // The readings and the beam beside or below the picture, wherever it leaves room.
  if (free.w >= kReadingsW + 12 + 400 && free.h >= kBeamH) {
    draw_readings(c, machine, frame, {free.x, free.y, kReadingsW, free.h});
    draw_beam(c, machine, {free.x + kReadingsW + 12, free.y, free.w - kReadingsW - 12, kBeamH});
  } else if (free.w >= kReadingsW && free.h >= kReadingLines * kLine + 8 + kBeamH) {
    draw_readings(c, machine, frame, {free.x, free.y, free.w, kReadingLines * kLine});
    draw_beam(c, machine, {free.x, free.y + kReadingLines * kLine + 8, free.w, kBeamH});
  }
  draw_palette(c, machine);
  draw_fm(c, machine);
  find_changes();
  drawn_ = true;
}

void InsideView::draw_screen(Canvas& c, const pc::Machine& machine, const pc::Frame& frame,
                             Rect& free) {
  const std::optional<VirtualScreen> vs = virtual_screen(machine, frame.width, frame.height);
  const std::string mode = mode_name(machine, frame);
  if (vs) {
    int x = c.text(kMargin, 4, "VIDEO MEMORY", kHeading);
    x = c.text(x + 16, 4,
               mode + ": the virtual screen, " + std::to_string(vs->width) + "x" +
                   std::to_string(vs->height) + ", as the CRTC reads it",
               kText);
    x = c.text(x + 16, 4, "\xFE", kWindowColour);
    x = c.text(x + 4, 4, "window", kDim);
    if (!marks_.empty()) {
      x = c.text(x + 12, 4, "\xFA\xFA", kMarkColour);
      c.text(x + 4, 4, "drawn each pass", kDim);
    }
    draw_virtual_screen(c, machine, *vs);
    const int shown_h = std::min(vs->height, kScreen.h);
    const int shown_w = std::min(vs->width, kScreen.w);
    if (kScreen.h - shown_h >= kBeamH + 12) {
      free = {kScreen.x, kScreen.y + shown_h + 12, kScreen.w, kScreen.h - shown_h - 12};
    } else {
      free = {kScreen.x + shown_w + 12, kScreen.y, kScreen.w - shown_w - 12, kScreen.h};
    }
    return;
  }
  // Mode 13h and text mode: the frame as it is, at the largest whole scale that fits.
  const int scale = std::max(
      1, std::min(kScreen.w / std::max(frame.width, 1), kScreen.h / std::max(frame.height, 1)));
  const int w = std::min(frame.width * scale, kScreen.w);
  const int h = std::min(frame.height * scale, kScreen.h);
  int x = c.text(kMargin, 4, "VIDEO MEMORY", kHeading);
  c.text(x + 16, 4,
         mode + ": the frame as it is" + (scale > 1 ? ", x" + std::to_string(scale) : ""), kText);
  if (frame.pixels.size() == static_cast<size_t>(frame.width) * frame.height) {
    FramePalettes palettes;
    palettes.take(frame);
    for (int y = 0; y < h; ++y) {
      const int fy = y / scale;
      const uint8_t* in = frame.pixels.data() + static_cast<size_t>(fy) * frame.width;
      const uint32_t* pal = palettes.row(fy);
      uint32_t* out = c.row(kScreen.y + y) + kScreen.x;
      for (int px = 0; px < w; ++px) out[px] = pal[in[px / scale]];
    }
  }
  free = {kScreen.x + w + 12, kScreen.y, kScreen.w - w - 12, kScreen.h};
}

void InsideView::draw_virtual_screen(Canvas& c, const pc::Machine& m, const VirtualScreen& vs) {
  using pc::VgaFile;
  const int pitch = vs.width / 4;
  const bool dword = m.vga_register(VgaFile::kCrtc, vga::crtc::kUnderlineLocation) &
                     vga::crtc::kUnderlineDoubleWord;
  const uint8_t control = m.vga_register(VgaFile::kCrtc, vga::crtc::kModeControl);
  const bool byte_mode = control & vga::crtc::kModeByte;
  const int wrap_bit = (control & vga::crtc::kModeAddressWrap) ? 15 : 13;
  const uint8_t* planes[4] = {m.vga_plane(0).data(), m.vga_plane(1).data(), m.vga_plane(2).data(),
                              m.vga_plane(3).data()};
  const int w = std::min(vs.width, kScreen.w), h = std::min(vs.height, kScreen.h);
  for (int y = 0; y < h; ++y) {
    uint32_t* out = c.row(kScreen.y + y) + kScreen.x;
    for (int g = 0; g < w / 4; ++g) {
      // The address as the CRTC puts it on the planes.
      uint32_t a = static_cast<uint32_t>(y * pitch + g);
      if (dword)
        a <<= 2;
      else if (!byte_mode)
        a = (a << 1) | ((a >> wrap_bit) & 1);
      a &= 0xFFFF;
      for (int p = 0; p < 4; ++p) out[4 * g + p] = colours_[planes[p][a]];
    }
  }
  const Rect shown{kScreen.x, kScreen.y, w, h};
  for (const Rect& mark : marks_) {
    const Rect r{kScreen.x + mark.x, kScreen.y + mark.y, mark.w, mark.h};
    if (shown.contains(r.x, r.y)) c.outline(r, kMarkColour, true);
  }
  c.outline({kScreen.x + vs.window.x, kScreen.y + vs.window.y, vs.window.w, vs.window.h},
            kWindowColour);
}

void InsideView::draw_readings(Canvas& c, const pc::Machine& m, const pc::Frame& frame, Rect at) {
  int y = at.y;
  auto line = [&](const std::string& label, const std::string& value) {
    const int x = c.text(at.x, y, label, kDim);
    c.text(std::max(x + 8, at.x + 14 * kGlyphW), y, value, kText);
    y += kLine;
  };
  line("Mode", mode_name(m, frame));
  line("Refresh", format("%.2f Hz", m.refresh_hz()));
  const std::optional<VirtualScreen> vs = virtual_screen(m, frame.width, frame.height);
  line("Display start",
       vs ? format("%04Xh: x %d, y %d", m.display_start(), vs->window.x, vs->window.y)
          : format("%04Xh", m.display_start()));
  const uint8_t pel = m.vga_register(pc::VgaFile::kAttribute, vga::attr::kHorizontalPelPanning);
  line("Pel panning", vs ? format("%u: %d pixel%s", pel, vs->panning, vs->panning == 1 ? "" : "s")
                         : format("%u", pel));
  line("Frame", std::to_string(frame.number));
  const uint64_t passes = m.passes();
  line("Pass", passes ? std::to_string(passes) + " in this mode" : "-");
  const int64_t ms = m.now_ps() / 1'000'000'000;
  line("Time", ms >= 3'600'000
                   ? format("%lld:%02lld:%02lld.%03lld", ms / 3'600'000, ms / 60'000 % 60,
                            ms / 1000 % 60, ms % 1000)
                   : format("%lld:%02lld.%03lld", ms / 60'000, ms / 1000 % 60, ms % 1000));
  line("Timer tick", std::to_string(m.timer_ticks()));
}

void InsideView::draw_beam(Canvas& c, const pc::Machine& m, Rect at) {
  int x = c.text(at.x, at.y, "BEAM", kHeading);
  x = c.text(x + 12, at.y, "\xFE", kWaitColour);
  x = c.text(x + 4, at.y, "waits for the retrace", kDim);
  x = c.text(x + 12, at.y, "\xFE", kTickColour);
  c.text(x + 4, at.y, "tick handler", kDim);
  const pc::FrameTiming t = m.frame_timing();
  const int64_t dots = m.dots_per_frame(), clock = m.dot_clock_hz();
  if (t.lines <= 0 || dots <= 0 || clock <= 0) return;
  const int64_t frame_ps = dots * kPsPerSecond / clock;
  const int64_t now = m.now_ps();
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
  const int w = at.w;
  const int top = at.y + kLine + 2;
  auto x_of = [&](int64_t ps_in_frame) {
    return static_cast<int>(std::clamp<int64_t>(ps_in_frame * w / frame_ps, 0, w));
  };
  // The lines of a frame: visible, blank, and the two of the sync pulse.
  std::vector<uint32_t> ground(static_cast<size_t>(w));
  for (int i = 0; i < w; ++i) {
    const int line = static_cast<int>(int64_t{i} * t.lines / w);
    ground[static_cast<size_t>(i)] = line >= t.retrace_start && line < t.retrace_end ? kBeamPulse
                                     : line < t.visible_lines                        ? kBeamVisible
                                                                                     : kBeamBlank;
  }
  const size_t first_row = static_cast<size_t>(kBeamFrames) - starts.size();
  for (size_t r = 0; r < starts.size(); ++r) {
    const int y = top + static_cast<int>(first_row + r) * kBeamRowH;
    const int64_t s = starts[r];
    const int now_x = x_of(now - s);
    for (int dy = 0; dy < kBeamRowH - 1; ++dy) {
      uint32_t* out = c.row(y + dy) + at.x;
      std::copy(ground.begin(), ground.begin() + now_x, out);
      std::fill(out + now_x, out + w, kBeamFuture);
    }
    for (const bool ticks : {false, true}) {
      for (const pc::BeamActivity& e : activity_) {
        const bool tick = e.kind == pc::BeamActivity::Kind::kTickHandler;
        if (e.kind == pc::BeamActivity::Kind::kRetrace || tick != ticks) continue;
        const int64_t end = e.end_ps < 0 ? now : e.end_ps;
        if (end <= s || e.start_ps >= s + frame_ps) continue;
        const int x0 = x_of(e.start_ps - s);
        const int x1 = std::max(x_of(end - s), x0 + 1);
        c.fill({at.x + x0, y, std::min(x1, w) - x0, kBeamRowH - 1},
               tick ? kTickColour : kWaitColour);
      }
    }
  }
  const int axis = top + kBeamFrames * kBeamRowH + 2;
  c.text(at.x, axis, "line 0", kDim);
  const std::string end = "retrace at line " + std::to_string(t.retrace_start);
  c.text(at.x + w - static_cast<int>(end.size()) * kGlyphW, axis, end, kDim);
}

void InsideView::draw_palette(Canvas& c, const pc::Machine& m) {
  c.text(kPaletteX, kLowerTop, "DAC", kHeading);
  for (int e = 0; e < 256; ++e) c.fill(palette_cell(e), colours_[static_cast<size_t>(e)]);
  const std::optional<int> named =
      pointer_ ? palette_entry_at(pointer_->first, pointer_->second) : std::nullopt;
  const int name_y = kPaletteY + 16 * kCell + 4;
  if (!named) {
    c.text(kPaletteX, name_y, "256 entries", kDim);
    return;
  }
  const pc::DacTable& dac = m.dac();
  const size_t i = static_cast<size_t>(*named) * 3;
  const Rect cell = palette_cell(*named);
  c.outline({cell.x, cell.y, cell.w, cell.h}, 0xFFFFFF);
  c.text(kPaletteX, name_y, format("%d: %d,%d,%d", *named, dac[i], dac[i + 1], dac[i + 2]), kText);
}

void InsideView::draw_fm(Canvas& c, const pc::Machine& m) {
  std::array<uint8_t, 256> regs{};
  const pc::Opl2& chip = m.opl2();
  for (int i = 0; i < 256; ++i) regs[static_cast<size_t>(i)] = chip.reg(static_cast<uint8_t>(i));
  fm_ = fm_state(regs, chip.present());
  int x = c.text(kFmX, kLowerTop, "OPL2 FM", kHeading);
  if (!fm_.present) {
    c.text(x + 16, kLowerTop, "no FM chip in this PC", kDim);
    return;
  }
  static constexpr const char* kDrums[5] = {"BD", "SD", "TT", "CY", "HH"};
  x = c.text(x + 16, kLowerTop, fm_.rhythm ? "rhythm:" : "rhythm off", kDim);
  if (fm_.rhythm) {
    for (int d = 0; d < 5; ++d) {
      x = c.text(x + 8, kLowerTop, kDrums[d], (fm_.drums & (0x10 >> d)) ? kNoteOnColour : kDim);
    }
  }
  for (int ch = 0; ch < 9; ++ch) {
    const FmChannel& f = fm_.channels[static_cast<size_t>(ch)];
    const int y = kFmY + ch * kLaneH;
    c.fill({kFmX, y, kWidth - kMargin - kFmX, kLaneH - 1}, kPanel);
    c.text(kFmX, y, std::to_string(ch + 1), kDim);
    c.fill(fm_lamp(ch), f.key_on ? kNoteOnColour : kBlackKey);
    if (f.note) c.text(kNoteX, y, note_name(*f.note), f.key_on ? kText : kDim);
    for (int k = 0; k < kKeys; ++k) {
      const int midi = kLowestKey + k;
      const int semitone = midi % 12;
      const bool black =
          semitone == 1 || semitone == 3 || semitone == 6 || semitone == 8 || semitone == 10;
      uint32_t colour = black ? kBlackKey : kWhiteKey;
      if (f.note && *f.note == midi) colour = f.key_on ? kNoteOnColour : kNoteOffColour;
      const Rect key = fm_key(ch, midi);
      c.fill({key.x, key.y, key.w - 1, key.h}, colour);
      if (semitone == 0) c.fill({key.x - 1, key.y - 1, 1, key.h + 2}, kOctave);
    }
    // The carrier's level: 63 steps of 0.75 dB down from full.
    const int loud = 63 - f.carrier_level;
    c.fill({kLevelX, y + 4, kLevelW, 8}, kBlackKey);
    c.fill({kLevelX, y + 4, loud * kLevelW / 63, 8}, f.key_on ? kLevelColour : kDim);
    c.text(kDecibelX, y, f.carrier_level ? format("%.1fdB", -0.75 * f.carrier_level) : "0dB", kDim);
    c.text(kRawX, y, format("F%d B%d", f.f_number, f.block), kDim);
    if (fm_.rhythm && ch >= 6) {
      // Rhythm mode: channel 7 plays the bass drum, 8 the hi-hat and the snare, 9 the tom-tom
      // and the cymbal.
      static constexpr int kDrumsOf[3][2] = {{0, -1}, {4, 1}, {2, 3}};
      int dx = kDrumX;
      for (const int d : kDrumsOf[ch - 6]) {
        if (d < 0) continue;
        dx = c.text(dx, y, kDrums[d], (fm_.drums & (0x10 >> d)) ? kNoteOnColour : kDim) + 8;
      }
    }
  }
}

SidePicture InsideView::changes() const {
  SidePicture side{kWidth, kHeight, changed_, {}};
  for (const auto& [first, last] : changed_) {
    side.pixels.insert(side.pixels.end(), pixels_.begin() + static_cast<ptrdiff_t>(first) * kWidth,
                       pixels_.begin() + static_cast<ptrdiff_t>(last) * kWidth);
  }
  return side;
}

void InsideView::find_changes() {
  changed_.clear();
  if (!drawn_) {
    changed_.emplace_back(0, kHeight);
    return;
  }
  const size_t w = kWidth;
  for (int y = 0; y < kHeight; ++y) {
    const size_t at = static_cast<size_t>(y) * w;
    if (std::memcmp(pixels_.data() + at, before_.data() + at, w * sizeof(uint32_t)) == 0) {
      continue;
    }
    if (!changed_.empty() && changed_.back().second == y) {
      changed_.back().second = y + 1;
    } else {
      changed_.emplace_back(y, y + 1);
    }
  }
}

}  // namespace host
