// What the program's own arithmetic costs on the reference PC's 486DX2-66, in core clock cycles.
//
// The machine charges port accesses, interrupts and video memory itself; what the program computes
// between them is charged here with pc::cpu(), so that a picture grows down the screen and a
// palette frame takes as long as they would on that CPU. The figures are the i486's documented
// instruction timings, for 16-bit real-mode code that uses 32-bit registers:
//
//   MOV, ADD, SUB, AND, XOR, INC, DEC, SHR on registers      1
//   operand-size prefix (66h) on a 32-bit instruction        +1
//   MOVZX r32, r16                                           3
//   Jcc taken / not taken                                    3 / 1
//   MUL, IMUL r32                                            13..42, early-out on the multiplier:
//                                                            10 + max(n, 3) for an n-bit one
//   DIV r32                                                  40
//
// Every multiplier here has a known range (a column counter below 2^9, a row counter below 2^8,
// a frame counter below 2^16), so each routine charges a fixed figure computed for its widest
// multiplier.
#pragma once

#include <cstdint>

namespace pattern::timing {

inline constexpr uint32_t kPrefix = 1;
inline constexpr uint32_t kAlu = 1;
inline constexpr uint32_t kAlu32 = kAlu + kPrefix;
inline constexpr uint32_t kMovzx32 = 3 + kPrefix;
inline constexpr uint32_t kJumpTaken = 3;

// MUL or IMUL of a 32-bit register by an n-bit multiplier.
constexpr uint32_t Mul32(uint32_t bits) {
  return 10 + (bits < 3 ? 3 : bits) + kPrefix;
}
inline constexpr uint32_t kDiv32 = 40 + kPrefix;

// The pixel loop: the store (its bus time is the video write), then INC DI, DEC CX, JNZ.
inline constexpr uint32_t kPixelLoop = kAlu + kAlu + kAlu + kJumpTaken;  // 6
// The row loop around it: MOV CX,320, DEC BX, JNZ; once a row.
inline constexpr uint32_t kRowLoop = kAlu + kAlu + kJumpTaken;  // 5

// Per pixel, the formula and the pixel loop. H stays below 2^8 (200), W below 2^9 (320).
// (H x W): MOV EAX,EBX; MUL ECX.
inline constexpr uint32_t kProductPixel = kAlu32 + Mul32(9) + kPixelLoop;  // 28
// (H + W) XOR 140h XOR H: MOV, ADD, XOR, XOR on 16-bit registers.
inline constexpr uint32_t kSumXorPixel = 4 * kAlu + kPixelLoop;  // 10
// (O - 100)^2 + (W - 160)^2, bits 16..23: MOVZX, SUB, IMUL (|O - 100| below 2^16), MOVZX, SUB,
// IMUL (|W - 160| below 2^8), ADD, SHR.
inline constexpr uint32_t kSquaresPixel = kMovzx32 + kAlu32 + Mul32(16) + kMovzx32 + kAlu32 +
                                          Mul32(8) + kAlu32 + kAlu32 + kPixelLoop;  // 68
// H AND W: MOV, AND.
inline constexpr uint32_t kAndPixel = 2 * kAlu + kPixelLoop;  // 8
// H x W x W: MOV EAX,EBX; MUL ECX; MUL ECX.
inline constexpr uint32_t kRowColColPixel = kAlu32 + 2 * Mul32(9) + kPixelLoop;  // 48
// H x H x W: MOV EAX,EBX; MUL EBX; MUL ECX.
inline constexpr uint32_t kRowRowColPixel = kAlu32 + Mul32(8) + Mul32(9) + kPixelLoop;  // 47

// Per palette entry, the 32-bit arithmetic and the entry loop (INC, CMP, JB): the product for M
// (its multiplier (y / 2) + 1 is below 2^7), the product i x F (F below 2^16) and the division.
inline constexpr uint32_t kEntryLoop = kAlu + kAlu + kJumpTaken;                // 5
inline constexpr uint32_t kEntry = Mul32(7) + Mul32(16) + kDiv32 + kEntryLoop;  // 91
// Per frame: INC F, TEST BX,1, JZ.
inline constexpr uint32_t kFrameLoop = kAlu + kAlu + kJumpTaken;  // 5

static_assert(kProductPixel == 28 && kSumXorPixel == 10 && kSquaresPixel == 68 && kAndPixel == 8 &&
              kRowColColPixel == 48 && kRowRowColPixel == 47 && kEntry == 91);

}  // namespace pattern::timing
