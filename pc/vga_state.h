// The VGA's register files and the index registers in front of them: the state every block of the
// card (timing, memory, scan-out) reads its settings from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/vga_registers.h"

namespace pc {

// A register file behind an index register (a power of two of them): the index picks the one that
// the data port reaches.
template <size_t N>
struct IndexedRegisters : std::array<uint8_t, N> {
  uint8_t index = 0;
  int selected_index() const { return index & (N - 1); }
  uint8_t& selected() { return (*this)[static_cast<size_t>(selected_index())]; }
};

struct VgaRegisters {
  IndexedRegisters<vga::seq::kCount> seq{};
  IndexedRegisters<vga::crtc::kCount> crtc{};
  IndexedRegisters<vga::gc::kCount> gc{};
  std::array<uint8_t, vga::attr::kCount> attr{};
  uint8_t misc = 0x67;
  uint8_t attr_address = 0;         // index (bits 4-0) and palette source (bit 5)
  bool attr_flipflop_data = false;  // the next write to 3C0h is data

  bool text_mode() const { return (attr[vga::attr::kModeControl] & vga::attr::kModeGraphics) == 0; }
  // Whether the screen shows the picture rather than the overscan colour.
  bool palette_locked() const { return (attr_address & vga::attr::kAddressPaletteSource) != 0; }
  uint16_t start_address() const {
    return static_cast<uint16_t>((crtc[vga::crtc::kStartAddressHigh] << 8) |
                                 crtc[vga::crtc::kStartAddressLow]);
  }
  uint16_t cursor_location() const {
    return static_cast<uint16_t>((crtc[vga::crtc::kCursorLocationHigh] << 8) |
                                 crtc[vga::crtc::kCursorLocationLow]);
  }
  // Addresses from one character or pixel row to the next.
  uint32_t row_pitch() const { return crtc[vga::crtc::kOffset] * 2u; }
  // Scan lines per character row (text) or per pixel row (graphics, with doubling).
  int scans_per_row() const {
    const uint8_t m = crtc[vga::crtc::kMaximumScanLine];
    return ((m & 0x1F) + 1) * ((m & vga::crtc::kScanDoubling) ? 2 : 1);
  }
  int character_height() const { return (crtc[vga::crtc::kMaximumScanLine] & 0x1F) + 1; }
};

}  // namespace pc
