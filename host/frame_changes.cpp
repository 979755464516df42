#include "host/frame_changes.h"

#include <algorithm>
#include <cstddef>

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

void row_colours(const pc::Frame& frame, int y, SharpScaler::Span cols, const uint32_t* palette,
                 uint32_t* out) {
  const size_t row = static_cast<size_t>(y) * static_cast<size_t>(frame.width);
  if (!frame.rgb.empty()) {
    std::copy(frame.rgb.begin() + static_cast<ptrdiff_t>(row + cols.first),
              frame.rgb.begin() + static_cast<ptrdiff_t>(row + cols.last), out + cols.first);
    return;
  }
  const uint8_t* in = frame.pixels.data() + row;
  for (int x = cols.first; x < cols.last; ++x) out[x] = palette[in[x]];
}

}  // namespace host
