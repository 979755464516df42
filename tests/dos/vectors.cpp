// VECTORS.EXE NAME: writes the interrupt vector table (1024 bytes at 0000:0000) to the file NAME,
// so that a test can tell whether a program left every vector as it found it.
#include "dos/runtime.h"
#include "pc/api.h"

namespace {
uint8_t table[1024];
char name[128];
}  // namespace

extern "C" int dos_program() {
  // The command tail in the PSP: a length byte at 80h, the text from 81h.
  const uint8_t length = pc::peekb(dos_psp, 0x80);
  int n = 0;
  for (uint16_t i = 0; i < length && n < 127; ++i) {
    const char c = static_cast<char>(pc::peekb(dos_psp, static_cast<uint16_t>(0x81 + i)));
    if (c != ' ' && c != '\r') name[n++] = c;
  }
  name[n] = '\0';
  for (uint16_t i = 0; i < 1024; ++i) table[i] = pc::peekb(0, i);
  pc::Regs r;
  r.set_ah(0x3C);
  r.data = name;
  pc::intr(0x21, r);
  if (r.carry()) return 1;
  const uint16_t file = r.ax;
  r = pc::Regs{};
  r.set_ah(0x40);
  r.bx = file;
  r.cx = sizeof table;
  r.data = table;
  pc::intr(0x21, r);
  const bool written = !r.carry() && r.ax == sizeof table;
  r = pc::Regs{};
  r.set_ah(0x3E);
  r.bx = file;
  pc::intr(0x21, r);
  return written ? 0 : 1;
}
