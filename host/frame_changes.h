// What a frame changes on screen against the frame drawn before it, for presenters that redraw
// only that.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/scaler.h"
#include "pc/machine.h"

namespace host {

class FrameChanges {
 public:
  // Changed pixels fewer than `gap` apart are one run (see SharpScaler::Changes).
  explicit FrameChanges(int gap = SharpScaler::kRunGap) : gap_(gap) {}

  // Takes in `frame` as the one now drawn. True when all of it is to be drawn: when `redraw`
  // asks so, for a frame in colour or the frame after one, and for a frame of another size.
  // Otherwise changes() holds the pixels whose index changed or, after a new palette, whose
  // colour did.
  bool take(const pc::Frame& frame, bool redraw);

  const SharpScaler::Changes& changes() const { return changed_; }
  // The DAC of the frame taken last, as colours 0x00RRGGBB.
  const std::array<uint32_t, 256>& palette() const { return palette_; }

 private:
  // The last frame taken: its indices, DAC and colours, and whether it came in colour.
  std::vector<uint8_t> previous_;
  std::array<uint8_t, 768> previous_dac_{};
  std::array<uint32_t, 256> palette_{};
  bool previous_in_colour_ = false;
  SharpScaler::Changes changed_;
  int gap_;
};

// Columns `cols` of the frame's row y in colour 0x00RRGGBB into the same columns of `out`: the
// colours the beam drew when the frame has them, otherwise the indices through `palette`.
void row_colours(const pc::Frame& frame, int y, SharpScaler::Span cols, const uint32_t* palette,
                 uint32_t* out);

}  // namespace host
