// The pseudo-random generator for the start-up cloud: the portable generator the C standard gives
// as its example of rand/srand, so a given seed always gives the same sequence.
#pragma once

#include <cstdint>

namespace intro {

// Starts the sequence anew from `seed`.
void SeedRandom(uint32_t seed);

// The next value of the sequence, 0..32767.
int16_t Random();

// Back to the state of a freshly loaded program image (as if seeded with 1).
void ResetRandom();

}  // namespace intro
