// What a frame changes on screen against the frame drawn before it, for presenters that redraw
// only that.
#pragma once

#include <cstdint>
#include <vector>

#include "host/colour.h"
#include "host/scaler.h"
#include "pc/frame.h"

namespace host {

class FrameChanges {
 public:
  // Changed pixels fewer than `gap` apart are one run (see SharpScaler::Changes).
  explicit FrameChanges(int gap = SharpScaler::kRunGap) : gap_(gap) {}

  // Takes in `frame` as the one now drawn. True when all of it is to be drawn: when `redraw`
  // asks so, for a frame whose DAC changed while the beam drew it or the frame after one, and
  // for a frame of another size. Otherwise changes() holds the pixels whose index changed or,
  // after a new palette, whose colour did.
  bool take(const pc::Frame& frame, bool redraw);

  const SharpScaler::Changes& changes() const { return changed_; }
  // The palettes of the frame taken last, row by row.
  const FramePalettes& palettes() const { return palettes_; }

 private:
  // The last frame taken: its indices and DAC, and whether its DAC changed as it was drawn.
  std::vector<uint8_t> previous_;
  pc::DacTable previous_dac_{};
  bool previous_split_ = false;
  FramePalettes palettes_;
  SharpScaler::Changes changed_;
  int gap_;
};

}  // namespace host
