// Channel 0 of the programmable interval timer as the BIOS sets it up: a square wave at
// 1193182 / 65536 Hz (about 18.2065 Hz) that raises IRQ 0.
#pragma once

#include <cstdint>

namespace pc {

class Pit {
 public:
  static constexpr int64_t kInputHz = 1'193'182;
  static constexpr int64_t kDivisor = 65536;

  // When the next IRQ 0 falls due.
  int64_t next_tick() const { return next_tick_; }
  // IRQ 0 is taken at `now`. The interrupt controller holds one request: ticks that fell due
  // while one already waited are lost, and the next is the first one after `now`.
  void take_tick(int64_t now);
  // Whole tick periods from power-on up to the last tick taken.
  uint64_t ticks() const { return ticks_; }

 private:
  // When tick `n` falls due.
  static int64_t tick_time(uint64_t n);

  uint64_t ticks_ = 0;
  int64_t next_tick_ = tick_time(1);
};

}  // namespace pc
