#include "pc/vga_scanout.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "pc/font.h"

namespace pc {

using namespace vga;

void ScanOut::output_size(int& w, int& h) const {
  const VgaTiming::Values& t = timing_.values();
  if (regs_.text_mode()) {
    w = t.h_display_chars * t.dots_per_char;
    h = t.v_display;
  } else {
    // 256-colour mode: two dots a pixel; each pixel row scanned one or more times.
    const bool wide = (regs_.attr[attr::kModeControl] & attr::kModePelWidth) != 0;
    w = t.h_display_chars * t.dots_per_char / (wide ? 2 : 1);
    h = t.v_display / regs_.scans_per_row();
  }
  w = std::max(w, 1);
  h = std::max(h, 1);
}

void ScanOut::retimed(int line) {
  int w, h;
  output_size(w, h);
  if (w != frame_.width || h != frame_.height) {
    frame_.width = w;
    frame_.height = h;
    // The rows drawn so far were of the old size: the frame starts again, blank.
    frame_.pixels.assign(static_cast<size_t>(w) * h, 0);
    frame_.dac_bands.clear();
    rows_done_ = band_start_ = 0;
  }
  frame_.text_mode = regs_.text_mode();
  lines_drawn_ = std::min(lines_drawn_, line);
  next_line_time_ = timing_.line_start_time(lines_drawn_ + 1);
}

void ScanOut::catch_up_lines(int64_t now) {
  const int v_display = timing_.values().v_display;
  // Roll over into the next frame if the beam has passed the end of this one.
  const int64_t frame_len = timing_.frame_length();
  if (now >= timing_.frame_start() + frame_len) {
    while (lines_drawn_ < v_display) draw_line(lines_drawn_++);
    timing_.next_frame(now);
    lines_drawn_ = 0;
  }
  const int64_t frame_start = timing_.frame_start();
  if (!want_) {
    // Nobody looks at this frame: nothing to draw until the next one begins.
    next_line_time_ = frame_start + frame_len;
    return;
  }
  // The lines whose end the beam has reached: those before the line it is in.
  const int64_t t = now - frame_start;
  while (lines_drawn_ < v_display && timing_.line_reached(lines_drawn_ + 1) <= t) {
    draw_line(lines_drawn_++);
  }
  next_line_time_ = lines_drawn_ < v_display ? timing_.line_start_time(lines_drawn_ + 1)
                                             : frame_start + frame_len;
}

void ScanOut::begin_retrace(Frame& out, bool want_next) {
  // The retrace of the current frame starts now: every visible line has been drawn.
  catch_up(timing_.next_retrace());
  while (lines_drawn_ < timing_.values().v_display) draw_line(lines_drawn_++);
  ++frame_count_;
  frame_.number = frame_count_;
  frame_.start_ps = timing_.frame_start();
  frame_.text_mode = regs_.text_mode();
  frame_.dac = dac_.entries();
  if (want_) {
    std::swap(out, frame_);
    frame_.width = out.width;
    frame_.height = out.height;
    // Every visible line is drawn anew each frame: the buffers need the size, not zeros.
    frame_.pixels.resize(out.pixels.size());
  } else {
    out.number = frame_.number;
    out.start_ps = frame_.start_ps;
  }
  frame_.dac_bands.clear();
  want_ = want_next;
  rows_done_ = band_start_ = 0;
  // The CRTC loads the display start at the start of vertical retrace.
  start_latched_ = regs_.start_address();
  timing_.retrace_started();
  // Lines after the visible area are not drawn; the next draw happens in the next frame.
  next_line_time_ = timing_.frame_start() + timing_.frame_length();
}

void ScanOut::set_wanted(bool want) {
  want_ = want;
  next_line_time_ = timing_.line_start_time(lines_drawn_ + 1);
  rows_done_ = band_start_ = 0;
  frame_.dac_bands.clear();
}

void ScanOut::dac_changing() {
  if (!want_ || rows_done_ <= band_start_) return;
  frame_.dac_bands.push_back({rows_done_, dac_.entries()});
  band_start_ = rows_done_;
}

void ScanOut::draw_line(int line) {
  if (!want_) return;
  const int w = frame_.width, h = frame_.height;
  int row;
  if (regs_.text_mode()) {
    row = line;
  } else {
    const int per_row = regs_.scans_per_row();
    if (line % per_row != 0) return;  // a repeated scan of a row already drawn
    row = line / per_row;
  }
  if (row >= h) return;
  uint8_t* out = frame_.pixels.data() + static_cast<size_t>(row) * w;
  rows_done_ = row + 1;
  if (!regs_.palette_locked()) {
    // The palette is open for loading: the screen shows the overscan colour.
    std::fill(out, out + w, regs_.attr[attr::kOverscanColor]);
  } else if (regs_.text_mode()) {
    draw_text_line(line, out);
  } else {
    draw_graphics_line(row, out);
  }
}

void ScanOut::draw_graphics_line(int row, uint8_t* out) {
  const int w = frame_.width;
  const uint8_t* crtc = regs_.crtc.data();
  const uint32_t pitch = regs_.row_pitch();
  const bool dword = (crtc[crtc::kUnderlineLocation] & crtc::kUnderlineDoubleWord) != 0;
  const bool byte_mode = (crtc[crtc::kModeControl] & crtc::kModeByte) != 0;
  const uint32_t ma = start_latched_ + pitch * static_cast<uint32_t>(row);
  // 256-colour panning shifts by pel/2 pixels; each address gives four pixels, one per plane.
  const int pan = (regs_.attr[attr::kHorizontalPelPanning] & 7) >> 1;
  const int groups = (w + pan + 3) / 4;
  // The widest line the CRTC can scan: 256 characters of 9 dots, plus the panning.
  uint8_t line[256 * 9 + 8];
  int groups_done = 0;
  const uint8_t* p0 = memory_.plane(0).data();
  const uint8_t* p1 = memory_.plane(1).data();
  const uint8_t* p2 = memory_.plane(2).data();
  const uint8_t* p3 = memory_.plane(3).data();
  const int wrap_bit = (crtc[crtc::kModeControl] & crtc::kModeAddressWrap) ? 15 : 13;
  const uint32_t first = ma & 0xFFFF;
  if (byte_mode && !dword && groups <= 256 && first + static_cast<uint32_t>(groups) <= 0x10000) {
    // Byte addressing without a wrap (unchained 256-colour modes): the four planes' bytes side
    // by side, a loop the compiler turns into vector code.
    const uint8_t* __restrict q0 = p0 + first;
    const uint8_t* __restrict q1 = p1 + first;
    const uint8_t* __restrict q2 = p2 + first;
    const uint8_t* __restrict q3 = p3 + first;
    uint8_t* __restrict o = line;
    for (int g = 0; g < groups; ++g) {
      o[4 * g] = q0[g];
      o[4 * g + 1] = q1[g];
      o[4 * g + 2] = q2[g];
      o[4 * g + 3] = q3[g];
    }
    groups_done = groups;
  }
  for (int g = groups_done; g < groups; ++g) {
    uint32_t addr = ma + static_cast<uint32_t>(g);
    if (dword)
      addr <<= 2;
    else if (!byte_mode)
      addr = (addr << 1) | ((addr >> wrap_bit) & 1);
    addr &= 0xFFFF;
    uint8_t* o = line + 4 * g;
    o[0] = p0[addr];
    o[1] = p1[addr];
    o[2] = p2[addr];
    o[3] = p3[addr];
  }
  std::memcpy(out, line + pan, static_cast<size_t>(std::min(w, 4 * groups - pan)));
  const uint8_t pel_mask = dac_.pel_mask();
  if (pel_mask != 0xFF)
    for (int x = 0; x < w; ++x) out[x] &= pel_mask;
}

namespace {
// For each pattern of a glyph's row, its eight dots from the left: FFh where the bit is set.
constexpr auto kDotMasks = [] {
  std::array<std::array<uint8_t, 8>, 256> t{};
  for (int bits = 0; bits < 256; ++bits) {
    for (int i = 0; i < 8; ++i) t[bits][i] = (bits & (0x80 >> i)) ? 0xFF : 0x00;
  }
  return t;
}();
}  // namespace

void ScanOut::draw_text_line(int line, uint8_t* out) {
  const uint8_t* crtc = regs_.crtc.data();
  const uint8_t* ac = regs_.attr.data();
  const int cell_h = regs_.character_height();
  const int text_row = line / cell_h;
  const int glyph_line = line % cell_h;
  const uint32_t ma0 = start_latched_ + regs_.row_pitch() * static_cast<uint32_t>(text_row);
  const VgaTiming::Values& t = timing_.values();
  const int cw = t.dots_per_char;
  const bool blink_enabled = (ac[attr::kModeControl] & attr::kModeBlink) != 0;
  const bool blink_on = ((frame_count_ >> 4) & 1) == 0;   // characters: 16 frames on, 16 off
  const bool cursor_on = ((frame_count_ >> 3) & 1) == 0;  // cursor: 8 frames on, 8 off
  const uint32_t cursor = regs_.cursor_location();
  const int cur_start = crtc[crtc::kCursorStart] & 0x1F, cur_end = crtc[crtc::kCursorEnd] & 0x1F;
  const bool cursor_line = (crtc[crtc::kCursorStart] & crtc::kCursorOff) == 0 &&
                           cur_start <= cur_end && glyph_line >= cur_start &&
                           glyph_line <= cur_end && cursor_on;
  const int underline = crtc[crtc::kUnderlineLocation] & 0x1F;
  const uint8_t pel_mask = dac_.pel_mask();
  // Attribute colour -> palette register -> DAC index, with the colour select register's bits
  // 3-2 as bits 7-6 and, with P5-P4 select, its bits 1-0 as bits 5-4.
  uint8_t colour_of[16];
  for (int c = 0; c < 16; ++c) {
    uint8_t v = ac[attr::kPalette0 + c] & 0x3F;
    const uint8_t select = ac[attr::kColorSelect];
    const auto hi = static_cast<uint8_t>((select & 0x0C) << 4);
    if (ac[attr::kModeControl] & attr::kModeP54Select)
      v = static_cast<uint8_t>((v & 0x0F) | ((select & 0x03) << 4));
    colour_of[c] = static_cast<uint8_t>((hi | v) & pel_mask);
  }
  const uint8_t* chars = memory_.plane(0).data();
  const uint8_t* attributes = memory_.plane(1).data();
  // Never wider than the frame, whatever the registers say.
  const int cols = std::min(t.h_display_chars, frame_.width / cw);
  for (int col = 0; col < cols; ++col) {
    const uint32_t ma = ma0 + static_cast<uint32_t>(col);
    const uint32_t addr = (ma << 1) & 0xFFFF;
    const uint8_t ch = chars[addr];
    const uint8_t at = attributes[addr];
    int fg = at & 0x0F;
    int bg = blink_enabled ? (at >> 4) & 7 : at >> 4;
    uint8_t bits = glyph_line < 16 ? kVgaFont[ch][glyph_line] : 0;
    if (blink_enabled && (at & 0x80) && !blink_on) bits = 0;
    if ((at & 0x77) == 0x01 && glyph_line == underline) bits = 0xFF;
    if (cursor_line && ma == cursor) bits = 0xFF;
    const uint8_t f = colour_of[fg], b = colour_of[bg];
    uint8_t* o = out + col * cw;
    // The eight dots at once: the foreground where the glyph's bits are set.
    constexpr uint64_t kEvery = 0x0101010101010101;
    uint64_t mask, dots;
    std::memcpy(&mask, kDotMasks[bits].data(), 8);
    dots = (f * kEvery & mask) | (b * kEvery & ~mask);
    std::memcpy(o, &dots, 8);
    if (cw == 9) {
      const bool line_graphics =
          (ac[attr::kModeControl] & attr::kModeLineGraphics) && ch >= 0xC0 && ch <= 0xDF;
      o[8] = (line_graphics && (bits & 1)) || (cursor_line && ma == cursor) ? f : b;
    }
  }
}

}  // namespace pc
