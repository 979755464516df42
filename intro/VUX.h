// The intro's globals and routines, shared by its modules.
#pragma once

#include <cstdint>

namespace intro {

using Byte = uint8_t;
using Word = uint16_t;

// One dot of a 3D object.
struct Point {
  int16_t x, y, z;  // model units
  Word Old;         // byte offset in `page` at which the dot was last plotted
};

constexpr int kDots = 57;

// Sine table: 128 x sin(i degrees), one entry per whole degree.
extern const int16_t Sin[360];

// Palette buffers: entry n at bytes 3n, 3n + 1, 3n + 2 (red, green, blue), each 0..63.
extern const int8_t Pal[768];
extern int8_t p[768];
extern int8_t defpal[768];

// Embedded pictures and data.
constexpr int kLogoWidth = 255, kLogoHeight = 155;
extern const int8_t Logo[kLogoWidth * kLogoHeight];
constexpr int kGlyphWidth = 26, kGlyphHeight = 18, kGlyphs = 36;
extern const Byte Font[kGlyphs][kGlyphWidth * kGlyphHeight];
extern const Byte music[];
extern const Word music_size;

// The map of the virtual screen: where the dot object is copied in each pass, and the band that
// the writer's rows rise through (columns 300 to 765, rows 20 to 39).
constexpr int16_t kLeftCopyX = 170, kRightCopyX = 670, kCopyY = 70;
constexpr int16_t kBandX = 300, kBandTop = 20, kBandBottom = 40, kBandWidth = 466;

// The dot object.
constexpr int kPageWidth = 200, kPageHeight = 120;
extern Byte page[kPageWidth * kPageHeight];
extern Point Obj[kDots];
extern const Point Cube[kDots], Triangle[kDots], Diamond[kDots], Cube2[kDots], Arrow[kDots];
extern Point Sphere[kDots];
extern Word count;
extern int16_t NextObj, ObjNum, Xang, Yang, Zang;

// The text writer.
extern const char text[27 * 23];
extern const Byte* chrs[256];
extern int16_t wline, wpoint;

// Music control.
extern int16_t use_adlib;
extern Word segment, offs;

void main();
void Init();
void Scrolly();
void MakeSphere();
void RandObj();
void Cube2Obj();
void Rot3d();
void InitChrs();
void Writer();
void StartMusic();
void StopMusic();
void fadein(int8_t* p);
void fadeout(int8_t* p);

// Back to the state of a freshly loaded program image, so the program can run again in the same
// process (each module resets its own globals).
void ResetSpine();
void ResetObjects();
void ResetWriter();
void ResetMusic();

// The program as the machine starts it: a fresh image, then main(). The intro gives no return code
// of its own; DOS sees 0.
int Program();

}  // namespace intro
