// The VGA's 256 KiB of video memory in four planes, and the way the CPU reaches them through the
// memory window: chain-4, odd/even or planar addressing, the map mask, the latches, the write
// modes with their rotate, set/reset, logic function and bit mask.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "pc/vga_state.h"

namespace pc {

class VgaMemory {
 public:
  static constexpr uint32_t kPlaneSize = 65536;

  explicit VgaMemory(const VgaRegisters& regs);
  VgaMemory(const VgaMemory&) = delete;  // its routes point into its own planes
  VgaMemory& operator=(const VgaMemory&) = delete;

  std::span<const uint8_t> plane(int p) const { return planes_[static_cast<size_t>(p)]; }
  // For the BIOS, which writes the text screen and clears memory directly.
  std::span<uint8_t> plane(int p) { return planes_[static_cast<size_t>(p)]; }

  // The registers that steer the CPU's access (the sequencer's map mask and memory mode, the
  // graphics controller's) have been written: every access from now on follows them.
  void registers_changed();

  // Where an address of the memory window (offset from A0000h) lands: the offset within the
  // planes, and the plane that chain-4 or odd/even addressing picks (-1: planar, the map mask
  // decides). False when the graphics controller does not map the address.
  bool map(uint32_t addr, uint32_t& offset, int& plane) const;

  // A CPU read at a window address: loads the latches from the offset it maps to.
  uint8_t read(uint32_t addr);
  // A CPU byte into the planes at a mapped offset, through the write mode.
  void write_at(uint32_t offset, int plane, uint8_t value);
  // String writes and copies at window addresses, byte by byte from the lowest address up.
  void write_block(uint32_t addr, const uint8_t* src, uint32_t count) {
    uint32_t off;
    if (route_.plain && planar_run(addr, count, off)) {
      // Each byte as it is into every plane the map mask enables.
      for (int p = 0; p < route_.planes; ++p) std::memcpy(route_.plane[p] + off, src, count);
      return;
    }
    write_bytes(addr, src, count);
  }
  void fill_block(uint32_t addr, uint8_t value, uint32_t count);
  void copy_block(uint32_t dst, uint32_t src, uint32_t count);

 private:
  // How the registers route a CPU access, decoded from them when they change.
  enum class Addressing : uint8_t { kPlanar, kChain4, kOddEven };
  struct Route {
    uint32_t base = 0, size = 0x20000;  // the window within A0000h-BFFFFh
    Addressing addressing = Addressing::kPlanar;
    uint8_t map_mask = 0x0F;
    int write_mode = 0;
    // Write mode 0 with nothing between the CPU byte and the planes (no rotate, set/reset,
    // logic function or bit mask): each byte lands as it is in every plane the mask enables.
    bool plain = true;
    int planes = 0;                      // the planes the map mask enables,
    std::array<uint8_t*, 4> plane = {};  // in order
  };

  // Whether `count` window addresses from `addr` are all mapped, planar, onto the consecutive
  // offsets from `offset` without wrapping.
  bool planar_run(uint32_t addr, uint32_t count, uint32_t& offset) const {
    if (route_.addressing != Addressing::kPlanar || addr < route_.base) return false;
    const uint32_t a = addr - route_.base;
    offset = a & 0xFFFF;
    return a + count <= route_.size && offset + count <= kPlaneSize;
  }
  void write_bytes(uint32_t addr, const uint8_t* src, uint32_t count);
  uint8_t* plane_data(int p) { return planes_[static_cast<size_t>(p)].data(); }

  const VgaRegisters& regs_;
  Route route_;
  std::array<std::vector<uint8_t>, 4> planes_;
  std::array<uint8_t, 4> latch_{};
};

}  // namespace pc
