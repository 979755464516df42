// The program flow: the title box and the question in text mode, then the show in mode 13h until
// the right button is seen at the start of a pass.
#include "pattern/pattern.h"

#include <cstdint>

#include "pattern/texts.h"
#include "pc/api.h"

namespace pattern {

namespace {

// DOS print string, AH=09h: the text at DS:DX up to its '$'.
inline void Print(const char* text) {
  pc::Regs r;
  r.set_ah(0x09);
  r.data = text;
  pc::intr(0x21, r);
}

// Mouse driver, AX=0003h: BX buttons, bit 0 left, bit 1 right.
inline uint16_t MouseButtons() {
  pc::Regs r;
  r.ax = 0x0003;
  pc::intr(0x33, r);
  return r.bx;
}

inline void SetVideoMode(uint8_t mode) {
  pc::Regs r;
  r.ax = mode;  // AH=00h
  pc::intr(0x10, r);
}

}  // namespace

void PatternMain() {
  {
    // Reset the mouse driver. Its status (AX=FFFFh when a driver answers) is not looked at: this
    // machine always has a driver, so there is no path for a missing one. The reset leaves the
    // pointer hidden, and it stays hidden.
    pc::Regs r;
    r.ax = 0x0000;
    pc::intr(0x33, r);
  }
  {
    // Put the pointer in the centre of the driver's 640 x 200 range, where the reset leaves it
    // anyway; the user moves it before the show starts.
    pc::Regs r;
    r.ax = 0x0004;
    r.cx = 320;
    r.dx = 100;
    pc::intr(0x33, r);
  }
  Print(TitleBoxText);
  Print(RequirementsText);

  pc::Regs key;
  key.set_ah(0x01);  // read a character with echo; an extended key gives 0 first
  pc::intr(0x21, key);
  if (key.al() == 'y' || key.al() == 'Y') {
    Print(OkayText);
    while (!(MouseButtons() & 1)) {
    }
    // Let a vertical retrace in progress end (input status 1, bit 3) before the mode set.
    while (pc::inb(0x3DA) & 0x08) {
    }
    SetVideoMode(0x13);
    // The right button is seen only here, before the first pair of each pass.
    while (!(MouseButtons() & 2)) {
      for (const Pair& pair : ShowSequence) {
        pair.generator(ScreenSegment);
        pair.animator();
      }
    }
    SetVideoMode(0x03);
  } else {
    // The text mode stays as it is.
    Print(RefusalText);
  }

  pc::Regs end;
  end.ax = 0x4C00;  // end the program, return code 0
  pc::intr(0x21, end);
}

int Program() {
  PatternMain();
  return 0;  // not reached: PatternMain ends the program through DOS
}

}  // namespace pattern
