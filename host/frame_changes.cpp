#include "host/frame_changes.h"

namespace host {

bool FrameChanges::take(const pc::Frame& frame, bool redraw) {
  const bool split = !frame.dac_bands.empty();
  const bool all = redraw || split || previous_split_ || previous_.size() != frame.pixels.size();
  previous_split_ = split;
  if (all) {
  } else if (frame.dac == previous_dac_) {
    SharpScaler::diff_rows(frame.pixels.data(), previous_.data(), frame.width, frame.height,
                           changed_, gap_);
  } else {
    Palette palette;
    palette_of(frame.dac, palette);
    SharpScaler::diff_colours(frame.pixels.data(), palette.data(), previous_.data(),
                              palettes_.palette().data(), frame.width, frame.height, changed_,
                              gap_);
  }
  palettes_.take(frame);
  previous_ = frame.pixels;
  previous_dac_ = frame.dac;
  return all;
}

}  // namespace host
