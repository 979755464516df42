// The VGA's scan-out: the beam drawing the frame line by line from video memory, through the
// attribute controller and the pel mask, in emulated time. Before anything that changes what is
// shown, the card first draws the lines the beam has passed, so a change shows where it would on
// the hardware.
#pragma once

#include <cstdint>

#include "pc/dac.h"
#include "pc/frame.h"
#include "pc/vga_memory.h"
#include "pc/vga_state.h"
#include "pc/vga_timing.h"

namespace pc {

class ScanOut {
 public:
  ScanOut(const VgaRegisters& regs, const VgaMemory& memory, const Dac& dac, VgaTiming& timing)
      : regs_(regs), memory_(memory), dac_(dac), timing_(timing) {}

  // Draws the lines the beam has passed by `now`.
  void catch_up(int64_t now) {
    if (now >= next_line_time_) catch_up_lines(now);
  }
  // The timing has just been taken anew with the beam on `line`: the frame takes the size the
  // registers give (starting again, blank, when that is another size).
  void retimed(int line);
  // Starts a frame at line 0 (power-on).
  void restart() { lines_drawn_ = 0; }
  // Whether the frame the beam is in is drawn at all.
  void set_wanted(bool want);
  // Finishes the frame that ends at the retrace starting now, hands it over in `out` and starts
  // the next one, drawn if `want_next`.
  void begin_retrace(Frame& out, bool want_next);
  // The DAC is about to change: the rows of this frame drawn so far keep the colours they have.
  void dac_changing();

 private:
  void catch_up_lines(int64_t now);
  void draw_line(int line);
  void draw_text_line(int line, uint8_t* out);
  void draw_graphics_line(int row, uint8_t* out);
  void output_size(int& w, int& h) const;

  const VgaRegisters& regs_;
  const VgaMemory& memory_;
  const Dac& dac_;
  VgaTiming& timing_;
  int lines_drawn_ = 0;         // scan lines of the current frame drawn so far
  int64_t next_line_time_ = 0;  // when the beam finishes the next undrawn visible line
  uint16_t start_latched_ = 0;  // display start, latched at the start of each retrace
  uint64_t frame_count_ = 0;
  bool want_ = false;
  int rows_done_ = 0;   // rows of this frame drawn so far
  int band_start_ = 0;  // the first row drawn with the DAC as it is now
  Frame frame_;         // the frame being drawn
};

}  // namespace pc
