// The frame timing the VGA's registers give, and the beam that runs through it in emulated time:
// when each line starts, where the next vertical retrace falls, what input status 1 reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/vga_state.h"

namespace pc {

class VgaTiming {
 public:
  // What the registers say, in characters and lines.
  struct Values {
    int64_t dot_clock_hz = 28'322'000;
    int dots_per_char = 9;
    int h_total_chars = 100;    // CR00 + 5
    int h_display_chars = 80;   // CR01 + 1
    int v_total = 449;          // lines per frame
    int v_display = 400;        // visible lines
    int v_retrace_start = 412;  // line at which sync starts
    int v_retrace_end = 414;    // first line after sync
    int64_t line_dots() const { return int64_t{h_total_chars} * dots_per_char; }
  };

  const Values& values() const { return values_; }
  double refresh_hz() const;

  // Takes the timing that `regs` give, from `now` on: the line the beam is on under the old
  // timing stays the line it is on under the new one, and starts anew at `now`. Returns the line.
  int retime(const VgaRegisters& regs, int64_t now);
  // Puts line 0 of a frame at `now` (power-on).
  void set_frame_start(int64_t now) {
    frame_start_ = now;
    status_until_ = -1;
  }

  // The beam's frame: when its line 0 started, and how long a frame lasts.
  int64_t frame_start() const { return frame_start_; }
  int64_t frame_length() const { return line_start_time(values_.v_total) - frame_start_; }
  // When line `line` of the beam's frame starts (rounded down).
  int64_t line_start_time(int line) const;
  // Picoseconds from the frame's start to the first at which the beam has reached line `line`
  // (rounded up), for lines 0 to v_total + 1.
  int64_t line_reached(int line) const { return line_reached_[static_cast<size_t>(line)]; }
  // The beam has run past the end of its frame: on to the frame that `now` is in.
  void next_frame(int64_t now) {
    const int64_t frame_len = frame_length();
    frame_start_ += frame_len;
    while (now >= frame_start_ + frame_len) frame_start_ += frame_len;
  }

  // When the next vertical retrace starts, and the one after it once it has.
  int64_t next_retrace() const { return next_retrace_; }
  void retrace_started() { next_retrace_ += frame_length(); }

  // Input status 1 at `now`, and the first time after `now` at which its bits `mask` may change.
  uint8_t status(int64_t now) const {
    if (now >= status_from_ && now < status_until_) return status_cache_;
    return compute_status(now);
  }
  int64_t masked_change(int64_t now, uint8_t mask) const;

 private:
  // The start of the frame that the beam is in at `now`, and the length of a frame.
  int64_t frame_containing(int64_t now, int64_t& frame_len) const;
  uint8_t compute_status(int64_t now) const;

  Values values_;
  int64_t frame_start_ = 0;   // emulated time of line 0 of the current frame
  int64_t next_retrace_ = 0;  // time at which the current frame's retrace starts
  // For each line 0 to v_total + 1, in picoseconds from the start of the frame: when it starts
  // (rounded down), and the first picosecond at which the beam has reached it (rounded up).
  std::vector<int64_t> line_start_, line_reached_;
  // Input status 1 holds still between two beam events: the last value read and from when until
  // when it holds.
  mutable uint8_t status_cache_ = 0;
  mutable int64_t status_from_ = 0, status_until_ = -1;
};

}  // namespace pc
