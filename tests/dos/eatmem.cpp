// EATMEM.EXE: stays resident in all of the free memory but 96 KiB, so that the intro started next
// can still be loaded (its file image is about 80 KB) but finds too little memory for its data.
#include "dos/runtime.h"
#include "pc/api.h"

extern "C" int dos_program() {
  // PSP:2 is the segment just past this program's memory block, which DOS made the largest
  // free one.
  const uint16_t top = pc::peekw(dos_psp, 2);
  const uint16_t left = 0x1800;  // paragraphs: 96 KiB
  pc::Regs r;
  r.ax = 0x3100;  // keep resident, return code 0
  r.dx = static_cast<uint16_t>(top - dos_psp - left);
  pc::intr(0x21, r);
  return 1;  // not reached
}
