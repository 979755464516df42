// The VGA's text-mode font and the character set it draws, made at build time from a console font
// (gen/vgafont.cpp).
#pragma once

#include <cstdint>

namespace pc {

// The 8 x 16 glyph of each character code: one byte a glyph row, the leftmost dot in bit 7.
extern const uint8_t kVgaFont[256][16];
// The Unicode code point each character code stands for (code page 437).
extern const uint16_t kCodePage437[256];

}  // namespace pc
