#include "host/picture/colour.h"

namespace host {

void palette_of(const pc::DacTable& dac, Palette& out) {
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = (uint32_t{expand_dac(dac[3 * i])} << 16) |
             (uint32_t{expand_dac(dac[3 * i + 1])} << 8) | expand_dac(dac[3 * i + 2]);
  }
}

void FramePalettes::take(const pc::Frame& frame) {
  palettes_.resize(1 + frame.dac_bands.size());
  palette_of(frame.dac, palettes_[0]);
  rows_.resize(static_cast<size_t>(frame.height));
  size_t y = 0;
  for (size_t b = 0; b < frame.dac_bands.size(); ++b) {
    const pc::Frame::DacBand& band = frame.dac_bands[b];
    palette_of(band.dac, palettes_[b + 1]);
    for (; y < rows_.size() && y < static_cast<size_t>(band.end_row); ++y) {
      rows_[y] = palettes_[b + 1].data();
    }
  }
  for (; y < rows_.size(); ++y) rows_[y] = palettes_[0].data();
}

}  // namespace host
