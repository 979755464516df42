/*
 * Converts a frame's DAC tables into palettes of 32-bit words, then points each row at the palette
 * its band selects.
 */
#include "host/picture/colour.h"

#include <bit>

namespace host {

namespace {

uint32_t colour(uint32_t r, uint32_t g, uint32_t b, ColourOrder order) {
  if (order == ColourOrder::kXrgb) return r << 16 | g << 8 | b;
  // Red goes in the lowest byte so that it comes first in memory: 0x11, 0x22, 0x33 make
  // 0xFF332211.
  if constexpr (std::endian::native == std::endian::little)
    return 0xFF000000u | b << 16 | g << 8 | r;
  return r << 24 | g << 16 | b << 8 | 0xFFu;
}

}  // namespace

void palette_of(const pc::DacTable& dac, Palette& out, ColourOrder order) {
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = colour(expand_dac(dac[3 * i]), expand_dac(dac[3 * i + 1]), expand_dac(dac[3 * i + 2]),
                    order);
  }
}

void FramePalettes::take(const pc::Frame& frame, ColourOrder order) {
  take(frame.height, frame.dac, frame.dac_bands, order);
}

void FramePalettes::take(int height, const pc::DacTable& dac,
                         std::span<const pc::Frame::DacBand> bands, ColourOrder order) {
  // Sized before the rows take pointers into it, as growing later could move the palettes.
  palettes_.resize(1 + bands.size());
  palette_of(dac, palettes_[0], order);
  rows_.resize(static_cast<size_t>(height));
  size_t y = 0;
  for (size_t b = 0; b < bands.size(); ++b) {
    palette_of(bands[b].dac, palettes_[b + 1], order);
    // `y` carries over between bands: ends 100 and 150 of 200 rows give 0-99, 100-149, and the
    // rest palette 0.
    for (; y < rows_.size() && y < static_cast<size_t>(bands[b].end_row); ++y) {
      rows_[y] = palettes_[b + 1].data();
    }
  }
  for (; y < rows_.size(); ++y) rows_[y] = palettes_[0].data();
}

}  // namespace host
