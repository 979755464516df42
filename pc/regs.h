// The register set a real-mode program loads for a software interrupt, and the flags it gets back.
#pragma once

#include <cstdint>

namespace pc {

// A register set for a software interrupt, as a real-mode program loads it.
struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  uint16_t si = 0, di = 0, bp = 0;
  uint16_t ds = 0, es = 0;
  uint16_t flags = 0;
  // The program-image address that DS:DX (or ES:SI) stands for, where a service reads the
  // program's own data (the string of int 21h AH=09h).
  const void* data = nullptr;

  static constexpr uint16_t kCarry = 0x0001;
  static constexpr uint16_t kZero = 0x0040;

  uint8_t al() const { return static_cast<uint8_t>(ax); }
  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t bl() const { return static_cast<uint8_t>(bx); }
  uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
  uint8_t cl() const { return static_cast<uint8_t>(cx); }
  uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
  uint8_t dl() const { return static_cast<uint8_t>(dx); }
  uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }
  void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
  void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
  void set_bl(uint8_t v) { bx = static_cast<uint16_t>((bx & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
  void set_cl(uint8_t v) { cx = static_cast<uint16_t>((cx & 0xFF00) | v); }
  void set_ch(uint8_t v) { cx = static_cast<uint16_t>((cx & 0x00FF) | (v << 8)); }
  void set_dl(uint8_t v) { dx = static_cast<uint16_t>((dx & 0xFF00) | v); }
  void set_dh(uint8_t v) { dx = static_cast<uint16_t>((dx & 0x00FF) | (v << 8)); }
  bool carry() const { return (flags & kCarry) != 0; }
  bool zero() const { return (flags & kZero) != 0; }
};

}  // namespace pc
