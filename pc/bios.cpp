// The BIOS: video service (int 10h), keyboard service (int 16h) and the mode tables they load.
#include <algorithm>
#include <array>

#include "pc/impl.h"

namespace pc {

namespace {

struct ModeTable {
  uint8_t misc;
  std::array<uint8_t, 5> seq;
  std::array<uint8_t, 25> crtc;
  std::array<uint8_t, 9> gc;
  std::array<uint8_t, 21> attr;
};

// Mode 3: 80 x 25 colour text, 9 x 16 cells, 720 x 400 at 70 Hz.
constexpr ModeTable kMode03 = {
    0x67,
    {0x03, 0x00, 0x03, 0x00, 0x02},
    {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
     0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00}};

// Mode 13h: 320 x 200 in 256 colours, chain-4, each row scanned twice.
constexpr ModeTable kMode13 = {
    0x63,
    {0x03, 0x01, 0x0F, 0x00, 0x0E},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
     0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00}};

// The EGA-compatible 64 colours of the text modes: bits 0-2 two thirds of blue, green, red,
// bits 3-5 one third.
std::array<uint8_t, 768> text_dac() {
  std::array<uint8_t, 768> d{};
  for (int i = 0; i < 64; ++i) {
    auto b = [i](int bit) { return (i >> bit) & 1; };
    d[3 * i + 0] = static_cast<uint8_t>(0x2A * b(2) + 0x15 * b(5));
    d[3 * i + 1] = static_cast<uint8_t>(0x2A * b(1) + 0x15 * b(4));
    d[3 * i + 2] = static_cast<uint8_t>(0x2A * b(0) + 0x15 * b(3));
  }
  return d;
}

// The 256 colours of mode 13h: the 16 text colours, 16 greys, nine blocks of 24 hues, 8 black.
std::array<uint8_t, 768> vga_dac() {
  std::array<uint8_t, 768> d{};
  constexpr uint8_t kText[16][3] = {
      {0x00, 0x00, 0x00}, {0x00, 0x00, 0x2A}, {0x00, 0x2A, 0x00}, {0x00, 0x2A, 0x2A},
      {0x2A, 0x00, 0x00}, {0x2A, 0x00, 0x2A}, {0x2A, 0x15, 0x00}, {0x2A, 0x2A, 0x2A},
      {0x15, 0x15, 0x15}, {0x15, 0x15, 0x3F}, {0x15, 0x3F, 0x15}, {0x15, 0x3F, 0x3F},
      {0x3F, 0x15, 0x15}, {0x3F, 0x15, 0x3F}, {0x3F, 0x3F, 0x15}, {0x3F, 0x3F, 0x3F}};
  constexpr uint8_t kGrey[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                 0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
  constexpr uint8_t kLevels[9][5] = {{0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F},
                                     {0x2D, 0x31, 0x36, 0x3A, 0x3F}, {0x00, 0x07, 0x0E, 0x15, 0x1C},
                                     {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C},
                                     {0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10},
                                     {0x0B, 0x0C, 0x0D, 0x0F, 0x10}};
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c) d[3 * i + c] = kText[i][c];
  for (int i = 0; i < 16; ++i)
    d[3 * (16 + i)] = d[3 * (16 + i) + 1] = d[3 * (16 + i) + 2] = kGrey[i];
  // Each block walks the colour wheel blue, magenta, red, yellow, green, cyan in 24 steps.
  // Levels: 0 = L, 1..3 = a..c, 4 = H.
  constexpr uint8_t kWheel[24][3] = {
      {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
      {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
      {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
  for (int b = 0; b < 9; ++b)
    for (int e = 0; e < 24; ++e)
      for (int c = 0; c < 3; ++c) d[3 * (32 + 24 * b + e) + c] = kLevels[b][kWheel[e][c]];
  return d;
}

void load_table(Vga& vga, const ModeTable& t, int64_t now) {
  vga.misc_ = t.misc;
  vga.seq_.fill(0);
  std::copy(t.seq.begin(), t.seq.end(), vga.seq_.begin());
  vga.crtc_.fill(0);
  std::copy(t.crtc.begin(), t.crtc.end(), vga.crtc_.begin());
  vga.gc_.fill(0);
  std::copy(t.gc.begin(), t.gc.end(), vga.gc_.begin());
  vga.attr_.fill(0);
  std::copy(t.attr.begin(), t.attr.end(), vga.attr_.begin());
  vga.attr_index_ = 0x20;  // palette locked, display on
  vga.attr_flipflop_data_ = false;
  vga.pel_mask_ = 0xFF;
  vga.dac_step_ = 0;
  vga.registers_changed(now);
}

}  // namespace

void Machine::Impl::set_mode(uint8_t mode) {
  const bool keep_memory = (mode & 0x80) != 0;
  mode &= 0x7F;
  if (mode != 0x03 && mode != 0x13) return;  // the modes this BIOS knows
  // The BIOS blanks the screen while it loads the mode (the attribute controller shows the
  // overscan colour with its palette open), so the lines the beam passes meanwhile are blank, in
  // the old mode's timing. Only then do the new registers, timing and frame size take over.
  vga.blank(now);
  charge(cost::kBiosModeSet);
  vga.before_change(now);
  if (mode == 0x03) {
    load_table(vga, kMode03, now);
    vga.load_dac(text_dac(), now);
    if (!keep_memory) {
      // Every cell becomes a space in light grey on black.
      std::fill(vga.planes_[0].begin(), vga.planes_[0].end(), 0x20);
      std::fill(vga.planes_[1].begin(), vga.planes_[1].end(), 0x07);
      std::fill(vga.planes_[2].begin(), vga.planes_[2].end(), 0);
      std::fill(vga.planes_[3].begin(), vga.planes_[3].end(), 0);
      charge(32768 * cost::kVideoWrite);
    }
    cursor_type = 0x0607;
  } else {
    load_table(vga, kMode13, now);
    vga.load_dac(vga_dac(), now);
    if (!keep_memory) {
      for (auto& p : vga.planes_) std::fill(p.begin(), p.end(), 0);
      charge(65536 * cost::kVideoWrite);
    }
  }
  vga.dac_write_index_ = 0;
  vga.dac_read_index_ = 0;
  video_mode = mode;
  cursor_col = cursor_row = 0;
  vga.registers_changed(now);
  mouse.on_mode_set(mode);
}

void Machine::Impl::set_cursor(uint8_t row, uint8_t col) {
  vga.before_change(now);
  cursor_row = row;
  cursor_col = col;
  const uint16_t pos = static_cast<uint16_t>(row * 80 + col);
  vga.crtc_[0x0E] = static_cast<uint8_t>(pos >> 8);
  vga.crtc_[0x0F] = static_cast<uint8_t>(pos);
}

void Machine::Impl::teletype(uint8_t ch) {
  charge(cost::kBiosTeletype);
  if (video_mode != 0x03) return;  // only the text screen has a console here
  vga.before_change(now);
  auto cell = [](int row, int col) { return static_cast<uint32_t>((row * 80 + col) * 2); };
  int row = cursor_row, col = cursor_col;
  switch (ch) {
    case 0x07:  // bell: no speaker in this machine
      return;
    case 0x08:
      if (col > 0) --col;
      break;
    case 0x0D:
      col = 0;
      break;
    case 0x0A:
      ++row;
      break;
    default:
      vga.planes_[0][cell(row, col)] = ch;
      if (++col >= 80) {
        col = 0;
        ++row;
      }
      break;
  }
  if (row > 24) {
    // Scroll up one row; the new bottom row takes the attribute of the cell at the cursor.
    charge(cost::kBiosScroll);
    const uint8_t attr = vga.planes_[1][cell(24, std::min(col, 79))];
    for (int r = 0; r < 24; ++r)
      for (int c = 0; c < 80; ++c) {
        vga.planes_[0][cell(r, c)] = vga.planes_[0][cell(r + 1, c)];
        vga.planes_[1][cell(r, c)] = vga.planes_[1][cell(r + 1, c)];
      }
    for (int c = 0; c < 80; ++c) {
      vga.planes_[0][cell(24, c)] = 0x20;
      vga.planes_[1][cell(24, c)] = attr;
    }
    row = 24;
  }
  set_cursor(static_cast<uint8_t>(row), static_cast<uint8_t>(col));
}

void Machine::Impl::print(const char* s) {
  for (; *s; ++s) {
    sync();
    teletype(static_cast<uint8_t>(*s));
  }
}

void Machine::Impl::bios_video(Regs& r) {
  switch (r.ah()) {
    case 0x00:
      set_mode(r.al());
      break;
    case 0x01: {
      // Cursor shape: CH start line (bits 5-6 set hide it), CL end line, in 8-line units that the
      // VGA BIOS scales to its 16-line cell.
      charge(cost::kBiosCursor);
      cursor_type = r.cx;
      const uint8_t start = r.ch(), end = r.cl();
      if (start & 0x60) {
        vga.crtc_[0x0A] = 0x20;
        vga.crtc_[0x0B] = 0x00;
      } else {
        auto scale = [](uint8_t v) {
          v &= 0x1F;
          return static_cast<uint8_t>(v < 8 ? v * 2 + (v >= 4 ? 1 : 0) : v);
        };
        uint8_t s = start & 0x1F, e = end & 0x1F;
        if (s < 8 && e < 8) {
          // 06/07 -> 0D/0E; 00/07 -> 00/0F: ends at the bottom stay at the bottom.
          s = e == 7 && s > 0 ? static_cast<uint8_t>(s * 2 + 1) : scale(s);
          e = e == 7 ? (s == 0 ? 15 : 14) : scale(e);
        }
        vga.crtc_[0x0A] = s;
        vga.crtc_[0x0B] = e;
      }
      break;
    }
    case 0x02:
      charge(cost::kBiosCursor);
      if (r.bh() == 0) set_cursor(std::min<uint8_t>(r.dh(), 24), std::min<uint8_t>(r.dl(), 79));
      break;
    case 0x03:
      charge(cost::kBiosCursor);
      r.dx = static_cast<uint16_t>((cursor_row << 8) | cursor_col);
      r.cx = cursor_type;
      break;
    case 0x0E:
      teletype(r.al());
      break;
    case 0x0F:
      r.ax = static_cast<uint16_t>((80 << 8) | video_mode);
      r.bx &= 0x00FF;
      break;
    default:
      break;
  }
}

void Machine::Impl::bios_keyboard(Regs& r) {
  charge(cost::kBiosKeyboard);
  // AH=00h and AH=01h drop the words only the enhanced keyboard functions know, and give
  // grey keys' E0h as 00h.
  auto filtered = [this](uint16_t& w) {
    while (keyboard.peek(w)) {
      const uint8_t scan = static_cast<uint8_t>(w >> 8), ch = static_cast<uint8_t>(w);
      if (scan == 0xE0) {
        // Keypad Enter and keypad '/' are stored with scan byte E0h; the classic functions give
        // them as the main keyboard's Enter and '/'.
        w = static_cast<uint16_t>(((ch == 0x0D || ch == 0x0A) ? 0x1C00 : 0x3500) | ch);
        return true;
      }
      if (scan > 0x84 || (ch == 0xF0 && scan != 0)) {
        keyboard.pop(w);
        continue;
      }
      if (ch == 0xE0 && scan != 0) w = static_cast<uint16_t>(w & 0xFF00);
      return true;
    }
    return false;
  };
  uint16_t w = 0;
  switch (r.ah()) {
    case 0x00:
    case 0x10:
      for (;;) {
        if (r.ah() == 0x10 ? keyboard.peek(w) : filtered(w)) {
          uint16_t dropped;
          keyboard.pop(dropped);
          r.ax = w;
          return;
        }
        idle_until_next_event();
      }
    case 0x01:
    case 0x11:
      if (r.ah() == 0x11 ? keyboard.peek(w) : filtered(w)) {
        r.ax = w;
        r.flags = static_cast<uint16_t>(r.flags & ~Regs::kZero);
      } else {
        r.flags |= Regs::kZero;
      }
      return;
    case 0x02:
      r.set_al(0);
      return;
    default:
      return;
  }
}

void Machine::Impl::intr(uint8_t vector, Regs& r) {
  charge(cost::kIntCall);
  switch (vector) {
    case 0x10:
      bios_video(r);
      break;
    case 0x16:
      bios_keyboard(r);
      break;
    case 0x21:
      dos(r);
      break;
    case 0x33:
      charge(mouse.service(r, video_mode));
      break;
    default:
      break;
  }
}

}  // namespace pc
