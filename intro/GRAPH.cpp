// GRAPH: the DAC one entry or one palette at a time, fades through the DAC, and thin wrappers
// over the BIOS services, the text screen and the retrace status.
#include "intro/GRAPH.h"

#include "pc/api.h"

namespace intro {

namespace {
constexpr uint16_t kTextScreen = 0xB800;
}

uint16_t ADDRESS;

void ResetGraph() {
  ADDRESS = 0;
}

void SetCol(int16_t Color, uint8_t Red, uint8_t Green, uint8_t Blue) {
  pc::outb(0x3C8, static_cast<uint8_t>(Color));
  pc::outb(0x3C9, Red);
  pc::outb(0x3C9, Green);
  pc::outb(0x3C9, Blue);
}

void GetCol(int16_t Color, uint8_t* Red, uint8_t* Green, uint8_t* Blue) {
  pc::outb(0x3C7, static_cast<uint8_t>(Color));
  *Red = pc::inb(0x3C9);
  *Green = pc::inb(0x3C9);
  *Blue = pc::inb(0x3C9);
}

void GetPal(uint8_t* Pal) {
  for (int16_t i = 0; i < 256; ++i) GetCol(i, &Pal[3 * i], &Pal[3 * i + 1], &Pal[3 * i + 2]);
}

void SetPal(const uint8_t* Pal) {
  for (int16_t i = 0; i < 256; ++i) SetCol(i, Pal[3 * i], Pal[3 * i + 1], Pal[3 * i + 2]);
}

void FadeIn(const uint8_t* Pal2) {
  uint8_t work[768] = {};
  for (int step = 0; step < 64; ++step) {
    for (int i = 0; i < 768; ++i)
      if (work[i] < Pal2[i]) ++work[i];
    SetPal(work);
    WaitVert();
  }
}

void FadeOut(uint8_t* Pal) {
  for (int step = 0; step < 64; ++step) {
    for (int i = 0; i < 768; ++i)
      if (Pal[i] > 0) --Pal[i];
    SetPal(Pal);
    WaitVert();
  }
}

void CopyPal(uint8_t* Pal2, const uint8_t* Pal1) {
  for (int i = 0; i < 768; ++i) Pal2[i] = Pal1[i];
}

void BIOSMode(uint8_t MODE) {
  pc::Regs r;
  r.ax = MODE;  // AH = 00h: set video mode
  pc::intr(0x10, r);
}

void WaitVert() {
  // Let a retrace that is already running end, then wait for the next one to begin.
  pc::poll(0x3DA, 0x08, 0x00);
  pc::poll(0x3DA, 0x08, 0x08);
}

void ClearScreen(uint8_t CHAR, uint8_t COLOR) {
  const uint16_t cell = static_cast<uint16_t>(CHAR | (COLOR << 8));
  for (uint16_t off = 0; off <= 3998; off = static_cast<uint16_t>(off + 2))
    pc::pokew(kTextScreen, off, cell);
}

void Copy(uint16_t AD1, uint16_t LEN, uint16_t AD2) {
  // Word by word from the lowest address up; the count is tested after each word.
  uint16_t n = 0;
  do {
    pc::pokew(kTextScreen, AD2, pc::peekw(kTextScreen, AD1));
    AD1 = static_cast<uint16_t>(AD1 + 2);
    AD2 = static_cast<uint16_t>(AD2 + 2);
    n = static_cast<uint16_t>(n + 2);
  } while (n != LEN);
}

void SetCursPos(uint8_t X, uint8_t Y) {
  ADDRESS = static_cast<uint16_t>(Y * 160 + X * 2);
}

void BIOSPos(uint8_t X, uint8_t Y) {
  pc::Regs r;
  r.ax = 0x0200;
  r.bx = 0;  // display page 0
  r.dx = static_cast<uint16_t>((Y << 8) | X);
  pc::intr(0x10, r);
}

void PutCh(uint8_t CHAR, uint8_t COL) {
  pc::pokew(kTextScreen, ADDRESS, static_cast<uint16_t>(CHAR | (COL << 8)));
  ADDRESS = static_cast<uint16_t>(ADDRESS + 2);
}

uint16_t GetKey() {
  pc::Regs r;
  r.ax = 0x0100;
  pc::intr(0x16, r);
  if (r.zero()) return 0;
  // A key typed with Alt on the numeric keypad waits with scan code 0, the value that means
  // "no key": report it as 100h so that the caller still sees a key.
  const uint16_t scan = r.ah();
  return scan ? scan : 0x0100;
}

uint16_t Getch() {
  pc::Regs r;
  r.ax = 0x0000;
  pc::intr(0x16, r);
  return r.ah();
}

void SetCursor(uint8_t START, uint8_t STOP) {
  pc::Regs r;
  r.ax = 0x0100;
  r.cx = static_cast<uint16_t>(((START & 0x1F) << 8) | STOP);
  pc::intr(0x10, r);
}

}  // namespace intro
