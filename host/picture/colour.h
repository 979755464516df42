// The colours a frame shows, made in one place: each DAC entry's 6-bit components widened to 8
// bits, and for each row the DAC the beam drew it with.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "pc/frame.h"

namespace host {

// A 6-bit DAC component as 8 bits: the top bits repeated into the low ones, so 0 stays 0 and 63
// becomes 255.
constexpr uint8_t expand_dac(uint8_t c) {
  return static_cast<uint8_t>((c << 2) | (c >> 4));
}

// How a colour is held: a word 0x00RRGGBB (the window's textures, the X server's pictures, the
// video's frames), or red, green, blue and an opaque alpha byte after byte in memory (a canvas's
// pixels).
enum class ColourOrder { kXrgb, kRgbaBytes };

// The 256 DAC entries as colours.
using Palette = std::array<uint32_t, 256>;
void palette_of(const pc::DacTable& dac, Palette& out, ColourOrder order = ColourOrder::kXrgb);

// Columns [first, last) of a row of indices into the same columns of `out`, through `palette`.
inline void colour_row(const uint8_t* indices, const uint32_t* palette, int first, int last,
                       uint32_t* out) {
  for (int x = first; x < last; ++x) out[x] = palette[indices[x]];
}

// The palette of each row of a frame.
class FramePalettes {
 public:
  void take(const pc::Frame& frame, ColourOrder order = ColourOrder::kXrgb);
  // The same of a frame given by its height, its DAC at the retrace and its bands.
  void take(int height, const pc::DacTable& dac, std::span<const pc::Frame::DacBand> bands,
            ColourOrder order = ColourOrder::kXrgb);
  // The frame's own DAC (the one at the start of the retrace) in colour.
  const Palette& palette() const { return palettes_.front(); }
  const uint32_t* row(int y) const { return rows_[static_cast<size_t>(y)]; }
  // One palette for each row, top to bottom.
  std::span<const uint32_t* const> rows() const { return rows_; }

 private:
  std::vector<Palette> palettes_ = std::vector<Palette>(1);  // the frame's DAC, then its bands'
  std::vector<const uint32_t*> rows_;
};

}  // namespace host
