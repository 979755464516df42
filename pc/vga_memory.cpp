#include "pc/vga_memory.h"

#include <cstring>

namespace pc {

using namespace vga;

VgaMemory::VgaMemory(const VgaRegisters& regs) : regs_(regs) {
  for (auto& p : planes_) p.assign(kPlaneSize, 0);
}

bool VgaMemory::map(uint32_t addr, uint32_t& offset, int& plane) const {
  // The memory map select bits pick the CPU window: A0000h for 128 KiB, A0000h for 64 KiB,
  // B0000h or B8000h for 32 KiB.
  uint32_t base, size;
  switch ((regs_.gc[gc::kMiscellaneous] >> 2) & 3) {
    case 0:
      base = 0x00000;
      size = 0x20000;
      break;
    case 1:
      base = 0x00000;
      size = 0x10000;
      break;
    case 2:
      base = 0x10000;
      size = 0x08000;
      break;
    default:
      base = 0x18000;
      size = 0x08000;
      break;
  }
  if (addr < base || addr >= base + size) return false;
  const uint32_t a = addr - base;
  const uint8_t mode = regs_.seq[seq::kMemoryMode];
  if (mode & seq::kMemoryChain4) {
    // Chain-4: the low two address bits pick the plane, the rest address it.
    plane = static_cast<int>(a & 3);
    offset = a & 0xFFFC;
  } else if ((mode & seq::kMemoryOddEvenDisable) == 0) {
    // Odd/even: even addresses in planes 0 and 2, odd ones in planes 1 and 3.
    plane = static_cast<int>(a & 1);
    offset = a & 0xFFFE;
  } else {
    plane = -1;  // planar: the map mask decides
    offset = a & 0xFFFF;
  }
  return true;
}

uint8_t VgaMemory::read(uint32_t addr) {
  uint32_t off;
  int plane;
  if (!map(addr, off, plane)) return 0xFF;
  // Every read loads the four latches from the addressed offset.
  for (size_t p = 0; p < 4; ++p) latch_[p] = planes_[p][off];
  if (plane < 0) plane = regs_.gc[gc::kReadMapSelect] & 3;
  return planes_[static_cast<size_t>(plane)][off];
}

void VgaMemory::write_at(uint32_t off, int plane, uint8_t value) {
  const uint8_t* gcr = regs_.gc.data();
  uint8_t mask = regs_.seq[seq::kMapMask] & 0x0F;
  // Chain-4 writes the one addressed plane; odd/even the even (0, 2) or odd (1, 3) pair.
  if (plane >= 0) {
    const bool chain4 = (regs_.seq[seq::kMemoryMode] & seq::kMemoryChain4) != 0;
    mask &= static_cast<uint8_t>(chain4 ? (1 << plane) : (plane ? 0x0A : 0x05));
  }
  const int mode = gcr[gc::kGraphicsMode] & 3;
  if (mode == 1) {
    // Write mode 1: the latches as they are; the CPU byte only says where.
    for (size_t p = 0; p < 4; ++p)
      if (mask & (1 << p)) planes_[p][off] = latch_[p];
    return;
  }
  const uint8_t bit_mask = gcr[gc::kBitMask];
  const int rot = gcr[gc::kDataRotate] & 7;
  const int func = (gcr[gc::kDataRotate] >> 3) & 3;
  const auto rotated = static_cast<uint8_t>((value >> rot) | (value << ((8 - rot) & 7)));
  // Write mode 3: the rotated CPU byte, under the bit mask, says which bits take the set/reset
  // value.
  const uint8_t bits = mode == 3 ? static_cast<uint8_t>(bit_mask & rotated) : bit_mask;
  for (size_t p = 0; p < 4; ++p) {
    if (!(mask & (1 << p))) continue;
    const uint8_t set_reset = (gcr[gc::kSetReset] & (1 << p)) ? 0xFF : 0x00;
    uint8_t d;
    if (mode == 2) {
      // Write mode 2: CPU bit p fills plane p.
      d = (value & (1 << p)) ? 0xFF : 0x00;
    } else if (mode == 3 || (gcr[gc::kEnableSetReset] & (1 << p))) {
      d = set_reset;
    } else {
      d = rotated;
    }
    // The logic function combines the data with the latch: replace, AND, OR, XOR.
    switch (func) {
      case 1:
        d &= latch_[p];
        break;
      case 2:
        d |= latch_[p];
        break;
      case 3:
        d ^= latch_[p];
        break;
      default:
        break;
    }
    planes_[p][off] = static_cast<uint8_t>((d & bits) | (latch_[p] & ~bits));
  }
}

void VgaMemory::write_block(uint32_t addr, const uint8_t* src, uint32_t count) {
  uint32_t off;
  int plane;
  // Write mode 0 with nothing in the way (no rotate, set/reset, logic or bit mask) and planar
  // addressing: each byte goes straight to the planes the map mask enables.
  const bool plain =
      (regs_.gc[gc::kGraphicsMode] & 3) == 0 && (regs_.gc[gc::kDataRotate] & 0x1F) == 0 &&
      (regs_.gc[gc::kEnableSetReset] & 0x0F) == 0 && regs_.gc[gc::kBitMask] == 0xFF &&
      (regs_.seq[seq::kMemoryMode] & (seq::kMemoryChain4 | seq::kMemoryOddEvenDisable)) ==
          seq::kMemoryOddEvenDisable;
  if (plain && map(addr, off, plane) && off + count <= kPlaneSize) {
    uint32_t last_off;
    if (map(addr + count - 1, last_off, plane) && last_off == off + count - 1) {
      const uint8_t mask = regs_.seq[seq::kMapMask] & 0x0F;
      for (size_t p = 0; p < 4; ++p)
        if (mask & (1 << p)) std::memcpy(&planes_[p][off], src, count);
      return;
    }
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (map(addr + i, off, plane)) write_at(off, plane, src[i]);
  }
}

void VgaMemory::fill_block(uint32_t addr, uint8_t value, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t off;
    int plane;
    if (map(addr + i, off, plane)) write_at(off, plane, value);
  }
}

void VgaMemory::copy_block(uint32_t dst, uint32_t src, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t v = read(src + i);
    uint32_t off;
    int plane;
    if (map(dst + i, off, plane)) write_at(off, plane, v);
  }
}

}  // namespace pc
