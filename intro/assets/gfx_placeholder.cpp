// Placeholder pictures until the rendered logo and the big font are embedded.
#include "intro/VUX.h"

namespace intro {
const int8_t Logo[kLogoWidth * kLogoHeight] = {};
const Byte Font[kGlyphs][kGlyphWidth * kGlyphHeight] = {};
}  // namespace intro
