// A displayed frame as the beam drew it, and the sink the machine hands each one to.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace pc {

class Machine;

// The DAC's 256 entries: red, green and blue, 6 bits each.
using DacTable = std::array<uint8_t, 768>;

// One displayed frame: the DAC index of every pixel, and the DAC that gives them their colours.
struct Frame {
  uint64_t number = 0;   // 1 for the first vertical retrace after power-on
  int64_t start_ps = 0;  // emulated time at which the beam began the frame's first line
  int width = 0;         // the mode's own resolution: 720x400 text, 320x240, 320x200
  int height = 0;
  bool text_mode = false;
  std::vector<uint8_t> pixels;  // width x height DAC indices, after the pel mask
  DacTable dac{};               // the DAC at the start of the retrace

  // The DAC rarely changes while the beam draws a frame; when it does, the rows above the change
  // keep the colours they were drawn in. Each band lists the rows from the end of the band before
  // it (from row 0 for the first) up to `end_row`, and the DAC they were drawn with. The rows from
  // the last band's end down were drawn with `dac`. Empty when `dac` gives every row its colours.
  struct DacBand {
    int end_row = 0;
    DacTable dac{};
    friend bool operator==(const DacBand&, const DacBand&) = default;
  };
  std::vector<DacBand> dac_bands;

  // The DAC that row `row` was drawn with.
  const DacTable& dac_of_row(int row) const {
    for (const DacBand& band : dac_bands) {
      if (row < band.end_row) return band.dac;
    }
    return dac;
  }
};

// The machine calls this at the start of each vertical retrace, from inside the program's door
// call. It is where a frontend shows the frame, applies input for that frame and decides to stop.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Asked when the beam starts frame `number`: should it be drawn? A headless run skips the
  // frames nobody looks at.
  virtual bool wants_frame(uint64_t number) = 0;
  // A frame has been displayed. `frame` is only meaningful when wants_frame said yes; otherwise
  // only `number` is set.
  virtual void on_frame(Machine& machine, const Frame& frame) = 0;
};

}  // namespace pc
