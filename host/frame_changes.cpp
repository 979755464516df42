#include "host/frame_changes.h"

namespace host {

bool FrameChanges::take(const pc::Frame& frame, bool redraw) {
  const bool in_colour = !frame.rgb.empty();
  const bool all =
      redraw || in_colour || previous_in_colour_ || previous_.size() != frame.pixels.size();
  previous_in_colour_ = in_colour;
  if (all) {
    pc::dac_colours(frame.dac, palette_);
  } else if (frame.dac == previous_dac_) {
    SharpScaler::diff_rows(frame.pixels.data(), previous_.data(), frame.width, frame.height,
                           changed_, gap_);
  } else {
    std::array<uint32_t, 256> palette{};
    pc::dac_colours(frame.dac, palette);
    SharpScaler::diff_colours(frame.pixels.data(), palette.data(), previous_.data(),
                              palette_.data(), frame.width, frame.height, changed_, gap_);
    palette_ = palette;
  }
  previous_ = frame.pixels;
  previous_dac_ = frame.dac;
  return all;
}

}  // namespace host
