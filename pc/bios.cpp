// The BIOS's services and mode tables.
#include "pc/bios.h"

#include <algorithm>
#include <array>

#include "pc/cost.h"

namespace pc {

using namespace vga;

namespace {

// Mode 3: 80 x 25 colour text, 9 x 16 cells, 720 x 400 at 70 Hz.
constexpr VgaModeTable kMode03 = {
    0x67,
    {0x03, 0x00, 0x03, 0x00, 0x02},
    {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
     0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00}};

// Mode 13h: 320 x 200 in 256 colours, chain-4, each row scanned twice.
constexpr VgaModeTable kMode13 = {
    0x63,
    {0x03, 0x01, 0x0F, 0x00, 0x0E},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
     0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00}};

// The EGA-compatible 64 colours of the text modes: bits 0-2 two thirds of blue, green, red,
// bits 3-5 one third.
DacTable text_dac() {
  DacTable d{};
  for (int i = 0; i < 64; ++i) {
    auto b = [i](int bit) { return (i >> bit) & 1; };
    d[3 * i + 0] = static_cast<uint8_t>(0x2A * b(2) + 0x15 * b(5));
    d[3 * i + 1] = static_cast<uint8_t>(0x2A * b(1) + 0x15 * b(4));
    d[3 * i + 2] = static_cast<uint8_t>(0x2A * b(0) + 0x15 * b(3));
  }
  return d;
}

// The 256 colours of mode 13h: the 16 text colours, 16 greys, nine blocks of 24 hues, 8 black.
DacTable vga_dac() {
  DacTable d{};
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

}  // namespace

void Bios::set_mode(uint8_t mode) {
  const bool keep_memory = (mode & 0x80) != 0;
  mode &= 0x7F;
  if (mode != 0x03 && mode != 0x13) return;  // the modes this BIOS knows
  // The BIOS blanks the screen while it loads the mode (the attribute controller shows the
  // overscan colour with its palette open), so the lines the beam passes meanwhile are blank, in
  // the old mode's timing. Only then do the new registers, timing and frame size take over.
  vga_.blank(clock_.now());
  clock_.charge(cost::kBiosModeSet);
  if (mode == 0x03) {
    vga_.load_mode(kMode03, text_dac(), clock_.now());
    if (!keep_memory) {
      // Every cell becomes a space in light grey on black.
      const uint8_t fill[4] = {0x20, 0x07, 0, 0};
      for (int p = 0; p < 4; ++p) std::fill(vga_.plane(p).begin(), vga_.plane(p).end(), fill[p]);
      clock_.charge(32768 * cost::kVideoWrite);
    }
    cursor_type_ = 0x0607;
  } else {
    vga_.load_mode(kMode13, vga_dac(), clock_.now());
    if (!keep_memory) {
      for (int p = 0; p < 4; ++p) std::fill(vga_.plane(p).begin(), vga_.plane(p).end(), 0);
      clock_.charge(65536 * cost::kVideoWrite);
    }
  }
  video_mode_ = mode;
  cursor_col_ = cursor_row_ = 0;
  // Done: the beam takes up the line it is on anew, as after any load of the timing registers.
  vga_.retime(clock_.now());
  mouse_.on_mode_set(mode);
}

void Bios::set_cursor(uint8_t row, uint8_t col) {
  vga_.catch_up(clock_.now());
  cursor_row_ = row;
  cursor_col_ = col;
  const uint16_t pos = static_cast<uint16_t>(row * 80 + col);
  vga_.set_crtc(crtc::kCursorLocationHigh, static_cast<uint8_t>(pos >> 8));
  vga_.set_crtc(crtc::kCursorLocationLow, static_cast<uint8_t>(pos));
}

void Bios::teletype(uint8_t ch) {
  clock_.charge(cost::kBiosTeletype);
  if (video_mode_ != 0x03) return;  // only the text screen has a console here
  vga_.catch_up(clock_.now());
  // Characters in plane 0, attributes in plane 1, at the cell's even address.
  const std::span<uint8_t> chars = vga_.plane(0), attrs = vga_.plane(1);
  auto cell = [](int row, int col) { return static_cast<size_t>((row * 80 + col) * 2); };
  int row = cursor_row_, col = cursor_col_;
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
      chars[cell(row, col)] = ch;
      if (++col >= 80) {
        col = 0;
        ++row;
      }
      break;
  }
  if (row > 24) {
    // Scroll up one row; the new bottom row takes the attribute of the cell at the cursor.
    clock_.charge(cost::kBiosScroll);
    const uint8_t attr = attrs[cell(24, std::min(col, 79))];
    for (int r = 0; r < 24; ++r)
      for (int c = 0; c < 80; ++c) {
        chars[cell(r, c)] = chars[cell(r + 1, c)];
        attrs[cell(r, c)] = attrs[cell(r + 1, c)];
      }
    for (int c = 0; c < 80; ++c) {
      chars[cell(24, c)] = 0x20;
      attrs[cell(24, c)] = attr;
    }
    row = 24;
  }
  set_cursor(static_cast<uint8_t>(row), static_cast<uint8_t>(col));
}

void Bios::video_service(Regs& r) {
  switch (r.ah()) {
    case 0x00:
      set_mode(r.al());
      break;
    case 0x01: {
      // Cursor shape: CH start line (bits 5-6 set hide it), CL end line, in 8-line units that the
      // VGA BIOS scales to its 16-line cell.
      clock_.charge(cost::kBiosCursor);
      vga_.catch_up(clock_.now());
      cursor_type_ = r.cx;
      const uint8_t start = r.ch(), end = r.cl();
      if (start & 0x60) {
        vga_.set_crtc(crtc::kCursorStart, crtc::kCursorOff);
        vga_.set_crtc(crtc::kCursorEnd, 0x00);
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
        vga_.set_crtc(crtc::kCursorStart, s);
        vga_.set_crtc(crtc::kCursorEnd, e);
      }
      break;
    }
    case 0x02:
      clock_.charge(cost::kBiosCursor);
      if (r.bh() == 0) set_cursor(std::min<uint8_t>(r.dh(), 24), std::min<uint8_t>(r.dl(), 79));
      break;
    case 0x03:
      clock_.charge(cost::kBiosCursor);
      r.dx = static_cast<uint16_t>((cursor_row_ << 8) | cursor_col_);
      r.cx = cursor_type_;
      break;
    case 0x0E:
      teletype(r.al());
      break;
    case 0x0F:
      r.ax = static_cast<uint16_t>((80 << 8) | video_mode_);
      r.bx &= 0x00FF;
      break;
    default:
      break;
  }
}

bool Bios::classic_key(uint16_t& w) {
  while (keyboard_.peek(w)) {
    const uint8_t scan = static_cast<uint8_t>(w >> 8), ch = static_cast<uint8_t>(w);
    if (scan == 0xE0) {
      // Keypad Enter and keypad '/' are stored with scan byte E0h; the classic functions give
      // them as the main keyboard's Enter and '/'.
      w = static_cast<uint16_t>(((ch == 0x0D || ch == 0x0A) ? 0x1C00 : 0x3500) | ch);
      return true;
    }
    if (scan > 0x84 || (ch == 0xF0 && scan != 0)) {
      keyboard_.pop(w);
      continue;
    }
    // The grey keys' E0h comes back as 00h.
    if (ch == 0xE0 && scan != 0) w = static_cast<uint16_t>(w & 0xFF00);
    return true;
  }
  return false;
}

void Bios::keyboard_service(Regs& r) {
  clock_.charge(cost::kBiosKeyboard);
  // AH=10h and AH=11h, the enhanced keyboard's functions, give every word as it is stored.
  const bool enhanced = r.ah() == 0x10 || r.ah() == 0x11;
  auto next = [&](uint16_t& w) { return enhanced ? keyboard_.peek(w) : classic_key(w); };
  uint16_t w = 0;
  switch (r.ah()) {
    case 0x00:
    case 0x10:
      // Waits for a key and takes it.
      while (!next(w)) clock_.idle();
      r.ax = w;
      keyboard_.pop(w);
      return;
    case 0x01:
    case 0x11:
      // Looks at the next key: ZF clear and the key in AX, or ZF set when there is none.
      if (next(w)) {
        r.ax = w;
        r.flags = static_cast<uint16_t>(r.flags & ~Regs::kZero);
      } else {
        r.flags |= Regs::kZero;
      }
      return;
    case 0x02:
      r.set_al(0);  // shift flags
      return;
    default:
      return;
  }
}

void Bios::timer_interrupt() {
  clock_.charge(cost::kTimerIrq);
  if (tick_hook_) tick_hook_();
}

}  // namespace pc
