// A trace of what the program does with the beam and the timer, as a logic analyser on the bus
// would record it: the start of each vertical retrace, the program's waits on input status 1 and
// the runs of its user tick handler. It only watches: nothing in it costs emulated time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/machine.h"

namespace pc {

class BeamLog {
 public:
  // Opens an event of `kind` at `now`; returns its number, for end().
  uint64_t begin(BeamActivity::Kind kind, int64_t now) {
    const uint64_t n = count_++;
    events_[n % kSize] = {kind, now, -1};
    return n;
  }
  // Closes event `n` at `now`, unless so many have come since that it is gone.
  void end(uint64_t n, int64_t now) {
    if (count_ - n <= kSize) events_[n % kSize].end_ps = now;
  }
  // An event without a length.
  void mark(BeamActivity::Kind kind, int64_t now) { end(begin(kind, now), now); }

  // A wait for the start of a vertical retrace has ended: one more pass in this mode.
  void pass_done() { ++passes_; }
  // The BIOS sets a mode: its passes count from 0.
  void mode_set() { passes_ = 0; }
  uint64_t passes() const { return passes_; }

  // The events that ended at or after `since` or have not ended, oldest first.
  void since(int64_t since_ps, std::vector<BeamActivity>& out) const {
    out.clear();
    const uint64_t first = count_ > kSize ? count_ - kSize : 0;
    for (uint64_t n = first; n < count_; ++n) {
      const BeamActivity& e = events_[n % kSize];
      if (e.end_ps < 0 || e.end_ps >= since_ps) out.push_back(e);
    }
  }

 private:
  // Some ten events a frame at most: the last hundred frames or so.
  static constexpr size_t kSize = 1024;
  std::array<BeamActivity, kSize> events_{};
  uint64_t count_ = 0;
  uint64_t passes_ = 0;
};

}  // namespace pc
