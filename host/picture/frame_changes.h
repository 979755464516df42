// What a frame changes on screen against the frame taken before it, for presenters that redraw
// only that: found in one pass over the frame's rows, which also puts the changed pixels into
// colour for a presenter that keeps the frame in colour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/picture/colour.h"
#include "host/picture/scaler.h"
#include "pc/frame.h"

namespace host {

// A frame in colour at its own size, `pitch` pixels from one row to the next.
struct ColourImage {
  uint32_t* pixels = nullptr;
  ptrdiff_t pitch = 0;
};

class FrameChanges {
 public:
  // Changed pixels fewer than `gap` apart are one run (see SharpScaler::Changes).
  explicit FrameChanges(int gap = SharpScaler::kRunGap) : gap_(gap) {}

  // Takes in `frame` as the one now drawn. True when all of it is to be drawn: when `redraw` asks
  // so, and for a frame of another size than the last. Otherwise changes() holds the pixels to
  // be drawn again: in a row drawn with the same DAC as the last frame's, those whose index
  // changed; in a row drawn with another, those whose colour changed. With `colours` (kept by its
  // owner from frame to frame, written only here), every pixel to be drawn is written there in
  // colour.
  bool take(const pc::Frame& frame, bool redraw, ColourImage colours = {});

  const SharpScaler::Changes& changes() const { return changed_; }
  // The palettes of the frame taken last, row by row.
  const FramePalettes& palettes() const { return palettes_; }

 private:
  // How the palette of a row compares with the palette of the same row in the last frame.
  struct PalettePair {
    const uint32_t *now, *before;
    bool same;
    bool entry_changed[256];
  };
  const PalettePair& pair(const uint32_t* now, const uint32_t* before);

  std::vector<uint8_t> previous_;  // the indices of the last frame, kept up to date in place
  int width_ = 0;
  FramePalettes palettes_, previous_palettes_;
  std::vector<PalettePair> pairs_;
  std::vector<uint64_t> bits_;  // a row's changed pixels
  SharpScaler::Changes changed_;
  int gap_;
};

}  // namespace host
