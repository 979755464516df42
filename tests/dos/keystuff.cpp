// KEYSTUFF.EXE: puts one keystroke (Esc) into the BIOS's keyboard buffer, as if it had been
// typed, so that a program started next finds a key waiting.
#include "dos/runtime.h"
#include "pc/api.h"

extern "C" int dos_program() {
  pc::Regs r;
  r.ax = 0x0500;  // store a keystroke: CH scan code, CL character
  r.cx = 0x011B;  // Esc
  pc::intr(0x16, r);
  return r.al() == 0 ? 0 : 1;  // AL = 1: the buffer was full
}
