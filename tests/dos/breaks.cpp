// BREAKS.EXE: the start-up's interrupt entries, checked from inside a program that, like the
// intro, runs in flat real mode with the user tick hooked.
//   1  the data group (the intro's logo, font and module are linked in) put the start-up into flat
//      real mode
//   2  the far data reads back as it should, at both ends
//   3  a software INT 0Dh, which the flat-mode guard takes for a general protection fault,
//      comes back
//   4  set_tick_handler put interrupt 1Ch on the start-up's entry, and ticks arrive
//   5  INT 23h, as DOS raises it for Ctrl+C, puts interrupt 1Ch back as it was and returns with
//      a far return and the carry flag set, which tells DOS to end the program
// The return code is the number of the first check that failed, 0 if none did.
#include "dos/runtime.h"
#include "intro/VUX.h"
#include "pc/api.h"

extern "C" uint8_t dos_flat;

namespace {

volatile uint32_t ticks = 0;
void Count() {
  ticks = ticks + 1;
}

uint32_t vector(uint8_t n) {
  return static_cast<uint32_t>(pc::peekw(0, static_cast<uint16_t>(n * 4))) |
         static_cast<uint32_t>(pc::peekw(0, static_cast<uint16_t>(n * 4 + 2))) << 16;
}

}  // namespace

extern "C" int dos_program() {
  if (dos_flat != 1) return 1;
  // The logo's last pixel is background; the module's order list ends with its end marker.
  const volatile int8_t* logo = intro::Logo;
  const volatile intro::Byte* font = intro::Font[intro::kGlyphs - 1];
  const volatile intro::Byte* music = intro::music;
  static_cast<void>(font[0]);
  if (logo[intro::kLogoWidth * intro::kLogoHeight - 1] != 0) return 2;
  bool end_marker = false;
  for (int i = 0; i < 51; ++i) end_marker = end_marker || music[128 * 12 + i] == 0xFF;
  if (!end_marker) return 2;
  asm volatile("int $0x0D");

  const uint32_t before = vector(0x1C);
  pc::set_tick_handler(&Count);
  if (vector(0x1C) == before) return 4;
  const uint32_t start = ticks;
  while (ticks < start + 3) {
  }

  // INT 23h pushes 6 bytes; a far return takes 4 of them back and leaves the flags.
  uint32_t sp_before, sp_after;
  uint16_t flags;
  asm volatile(
      "movl %%esp, %0\n\t"
      "int $0x23\n\t"
      "pushfw\n\t"
      "popw %2\n\t"
      "movl %%esp, %1\n\t"
      "movl %0, %%esp"
      : "=&r"(sp_before), "=&r"(sp_after), "=&r"(flags)
      :
      : "memory", "cc");
  if (sp_before - sp_after != 2 || !(flags & pc::Regs::kCarry)) return 5;
  if (vector(0x1C) != before) return 5;
  return 0;
}
