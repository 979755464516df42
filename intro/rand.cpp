#include "intro/rand.h"

namespace intro {

namespace {

// The whole state of the generator; 32 bits, so the multiply wraps modulo 2^32.
uint32_t next = 1;

}  // namespace

void SeedRandom(uint32_t seed) {
  next = seed;
}

int16_t Random() {
  next = next * 1103515245u + 12345u;
  return static_cast<int16_t>((next / 65536u) % 32768u);
}

void ResetRandom() {
  next = 1;
}

}  // namespace intro
