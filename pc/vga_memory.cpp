#include "pc/vga_memory.h"

#include <cstring>

namespace pc {

using namespace vga;

namespace {

// Bytes copied one by one from the lowest up, as a string instruction copies them: where the
// destination starts inside the source, what was copied is copied again.
void copy_forward(uint8_t* dst, const uint8_t* src, uint32_t count) {
  if (dst <= src || dst >= src + count) {
    std::memmove(dst, src, count);  // nothing is read after it has been written
    return;
  }
  for (uint32_t i = 0; i < count; ++i) dst[i] = src[i];
}

}  // namespace

VgaMemory::VgaMemory(const VgaRegisters& regs) : regs_(regs) {
  for (auto& p : planes_) p.assign(kPlaneSize, 0);
  registers_changed();
}

void VgaMemory::registers_changed() {
  Route& r = route_;
  // The memory map select bits pick the CPU window: A0000h for 128 KiB, A0000h for 64 KiB,
  // B0000h or B8000h for 32 KiB.
  switch ((regs_.gc[gc::kMiscellaneous] >> 2) & 3) {
    case 0:
      r.base = 0x00000;
      r.size = 0x20000;
      break;
    case 1:
      r.base = 0x00000;
      r.size = 0x10000;
      break;
    case 2:
      r.base = 0x10000;
      r.size = 0x08000;
      break;
    default:
      r.base = 0x18000;
      r.size = 0x08000;
      break;
  }
  const uint8_t mode = regs_.seq[seq::kMemoryMode];
  r.addressing = (mode & seq::kMemoryChain4)                ? Addressing::kChain4
                 : (mode & seq::kMemoryOddEvenDisable) == 0 ? Addressing::kOddEven
                                                            : Addressing::kPlanar;
  r.map_mask = regs_.seq[seq::kMapMask] & 0x0F;
  r.planes = 0;
  for (int p = 0; p < 4; ++p)
    if (r.map_mask & (1 << p)) r.plane[static_cast<size_t>(r.planes++)] = plane_data(p);
  r.write_mode = regs_.gc[gc::kGraphicsMode] & 3;
  r.plain = r.write_mode == 0 && (regs_.gc[gc::kDataRotate] & 0x1F) == 0 &&
            (regs_.gc[gc::kEnableSetReset] & 0x0F) == 0 && regs_.gc[gc::kBitMask] == 0xFF;
}

bool VgaMemory::map(uint32_t addr, uint32_t& offset, int& plane) const {
  if (addr < route_.base || addr - route_.base >= route_.size) return false;
  const uint32_t a = addr - route_.base;
  if (route_.addressing == Addressing::kChain4) {
    // Chain-4: the low two address bits pick the plane, the rest address it.
    plane = static_cast<int>(a & 3);
    offset = a & 0xFFFC;
  } else if (route_.addressing == Addressing::kOddEven) {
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
  uint8_t mask = route_.map_mask;
  // Chain-4 writes the one addressed plane; odd/even the even (0, 2) or odd (1, 3) pair.
  if (plane >= 0) {
    const bool chain4 = route_.addressing == Addressing::kChain4;
    mask &= static_cast<uint8_t>(chain4 ? (1 << plane) : (plane ? 0x0A : 0x05));
  }
  if (route_.plain) {
    for (size_t p = 0; p < 4; ++p)
      if (mask & (1 << p)) planes_[p][off] = value;
    return;
  }
  const int mode = route_.write_mode;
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

void VgaMemory::write_bytes(uint32_t addr, const uint8_t* src, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t off;
    int plane;
    if (map(addr + i, off, plane)) write_at(off, plane, src[i]);
  }
}

void VgaMemory::fill_block(uint32_t addr, uint8_t value, uint32_t count) {
  uint32_t off;
  if (route_.plain && planar_run(addr, count, off)) {
    for (int p = 0; p < route_.planes; ++p) std::memset(route_.plane[p] + off, value, count);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    int plane;
    if (map(addr + i, off, plane)) write_at(off, plane, value);
  }
}

void VgaMemory::copy_block(uint32_t dst, uint32_t src, uint32_t count) {
  uint32_t d, s;
  if (route_.write_mode == 1 && count > 0 && planar_run(dst, count, d) &&
      planar_run(src, count, s)) {
    // Write mode 1 through planar addressing: each read loads the latches, each write puts them
    // into the enabled planes, so every enabled plane copies itself forward byte by byte, and the
    // latches end up holding the last source byte of each plane.
    for (int p = 0; p < 4; ++p) {
      uint8_t* plane = plane_data(p);
      if (route_.map_mask & (1 << p)) copy_forward(plane + d, plane + s, count);
      latch_[static_cast<size_t>(p)] = plane[s + count - 1];
    }
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t v = read(src + i);
    uint32_t off;
    int plane;
    if (map(dst + i, off, plane)) write_at(off, plane, v);
  }
}

}  // namespace pc
