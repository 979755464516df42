// The VGA's 256 KiB of video memory in four planes, and the way the CPU reaches them through the
// memory window: chain-4, odd/even or planar addressing, the map mask, the latches, the write
// modes with their rotate, set/reset, logic function and bit mask.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "pc/vga_state.h"

namespace pc {

class VgaMemory {
 public:
  static constexpr uint32_t kPlaneSize = 65536;

  explicit VgaMemory(const VgaRegisters& regs);

  std::span<const uint8_t> plane(int p) const { return planes_[static_cast<size_t>(p)]; }
  // For the BIOS, which writes the text screen and clears memory directly.
  std::span<uint8_t> plane(int p) { return planes_[static_cast<size_t>(p)]; }

  // Where an address of the memory window (offset from A0000h) lands: the offset within the
  // planes, and the plane that chain-4 or odd/even addressing picks (-1: planar, the map mask
  // decides). False when the graphics controller does not map the address.
  bool map(uint32_t addr, uint32_t& offset, int& plane) const;

  // A CPU read at a window address: loads the latches from the offset it maps to.
  uint8_t read(uint32_t addr);
  // A CPU byte into the planes at a mapped offset, through the write mode.
  void write_at(uint32_t offset, int plane, uint8_t value);
  // String writes and copies at window addresses, byte by byte from the lowest address up.
  void write_block(uint32_t addr, const uint8_t* src, uint32_t count);
  void fill_block(uint32_t addr, uint8_t value, uint32_t count);
  void copy_block(uint32_t dst, uint32_t src, uint32_t count);

 private:
  const VgaRegisters& regs_;
  std::array<std::vector<uint8_t>, 4> planes_;
  std::array<uint8_t, 4> latch_{};
};

}  // namespace pc
