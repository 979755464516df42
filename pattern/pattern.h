// The pattern program: a mouse-driven palette-animation toy in mode 13h.
//
// PatternMain asks its question in text mode and then runs a fixed sequence of pairs: a picture
// generator fills the 320 x 200 screen from arithmetic on the pixel's position, and a palette
// animator turns the mouse position and a frame counter into DAC colours until the left button
// is down. The routines keep no variables in memory; each works on its own counters and the
// hardware.
#pragma once

#include <array>
#include <cstdint>

namespace pattern {

// The program as the machine starts it; returns the program's return code.
int Program();

// The whole control flow; ends the program through DOS with return code 0.
void PatternMain();

// The segment of the mode 13h frame buffer, handed to every picture generator.
inline constexpr uint16_t ScreenSegment = 0xA000;

// Picture generators: each writes offsets 0..63,999 of `seg` once each, top row first.
void DrawProduct(uint16_t seg);
void DrawSumXor(uint16_t seg);
void DrawSquares(uint16_t seg);
void DrawAnd(uint16_t seg);
void DrawRowColCol(uint16_t seg);
void DrawRowRowCol(uint16_t seg);

// Palette animators: each rewrites DAC entries 0..254 frame after frame from the mouse position
// and its frame counter, and returns at the end of a frame in which the left button is down.
void AnimateBlue();
void AnimateBlueXor();
void AnimatePickChannel();
void AnimateReplaceChannel();

// One frame of an animator, with its frame counter at `frame`: entries 0..254, the mouse asked
// before each. The animators above are a frame loop over these.
void AnimateBlueFrame(uint16_t frame);
void AnimateBlueXorFrame(uint16_t frame);
void AnimatePickChannelFrame(uint16_t frame);
void AnimateReplaceChannelFrame(uint16_t frame);

struct Pair {
  void (*generator)(uint16_t seg);
  void (*animator)();
};

// The pairs of one pass of the show, in order.
inline constexpr std::array<Pair, 12> ShowSequence = {{
    {DrawProduct, AnimateReplaceChannel},
    {DrawAnd, AnimatePickChannel},
    {DrawRowColCol, AnimateBlue},
    {DrawRowRowCol, AnimateReplaceChannel},
    {DrawSquares, AnimateReplaceChannel},
    {DrawSumXor, AnimateReplaceChannel},
    {DrawProduct, AnimateBlue},
    {DrawAnd, AnimateBlueXor},
    {DrawRowColCol, AnimatePickChannel},
    {DrawProduct, AnimatePickChannel},
    {DrawAnd, AnimateReplaceChannel},
    {DrawRowColCol, AnimateBlue},
}};

}  // namespace pattern
