// The picture generators: every pixel computed on the spot from its row counter H (200 on the top
// row down to 1), its column counter W (320 in the left column down to 1) and its offset O, and
// stored in increasing offset order, so the picture grows from the top down over the previous
// one while the palette stays as the last animation left it. There is no wait for the retrace.
#include <cstdint>

#include "pattern/pattern.h"
#include "pattern/timing.h"
#include "pc/api.h"

namespace pattern {

namespace {

// The one loop all six share: `pixel(H, W, O)` gives the byte, `cycles` is what computing it and
// going round the pixel loop costs the CPU.
template <typename Formula>
inline void Generate(uint16_t seg, uint32_t cycles, Formula pixel) {
  uint16_t O = 0;
  for (uint16_t H = 200; H != 0; --H) {
    for (uint16_t W = 320; W != 0; --W) {
      const uint8_t v = pixel(H, W, O);
      pc::cpu(cycles);
      pc::pokeb(seg, O, v);
      ++O;
    }
    pc::cpu(timing::kRowLoop);
  }
}

inline uint8_t Low8(uint32_t v) {
  return static_cast<uint8_t>(v & 0xFF);
}

// The square of a signed 32-bit difference as an unsigned 32-bit value (a 32-bit IMUL's low half;
// every square here fits).
inline uint32_t Square(int32_t d) {
  const uint32_t u = static_cast<uint32_t>(d);
  return u * u;
}

}  // namespace

void DrawProduct(uint16_t seg) {
  Generate(seg, timing::kProductPixel,
           [](uint16_t H, uint16_t W, uint16_t) { return Low8(uint32_t{H} * uint32_t{W}); });
}

void DrawSumXor(uint16_t seg) {
  // The constant is the row length, 140h; only its 40h bit reaches the byte.
  Generate(seg, timing::kSumXorPixel, [](uint16_t H, uint16_t W, uint16_t) {
    const uint16_t sum = static_cast<uint16_t>(H + W);
    return Low8(static_cast<uint16_t>(sum ^ 0x140 ^ H));
  });
}

void DrawSquares(uint16_t seg) {
  // The first term uses the offset, not the row, as the original does. Both differences are
  // signed; their squares and the sum are unsigned and never wrap (at most 4,083,107,482).
  Generate(seg, timing::kSquaresPixel, [](uint16_t, uint16_t W, uint16_t O) {
    const uint32_t s = Square(int32_t{O} - 100) + Square(int32_t{W} - 160);
    return Low8(s >> 16);
  });
}

void DrawAnd(uint16_t seg) {
  Generate(seg, timing::kAndPixel,
           [](uint16_t H, uint16_t W, uint16_t) { return Low8(static_cast<uint16_t>(H & W)); });
}

void DrawRowColCol(uint16_t seg) {
  Generate(seg, timing::kRowColColPixel, [](uint16_t H, uint16_t W, uint16_t) {
    return Low8(uint32_t{H} * uint32_t{W} * uint32_t{W});
  });
}

void DrawRowRowCol(uint16_t seg) {
  Generate(seg, timing::kRowRowColPixel, [](uint16_t H, uint16_t W, uint16_t) {
    return Low8(uint32_t{H} * uint32_t{H} * uint32_t{W});
  });
}

}  // namespace pattern
