#include "pc/pit.h"

#include "pc/cost.h"

namespace pc {

int64_t Pit::tick_time(uint64_t n) {
  return static_cast<int64_t>(static_cast<i128>(n) * kDivisor * cost::kPicosecondsPerSecond /
                              kInputHz);
}

void Pit::take_tick(int64_t now) {
  ticks_ = static_cast<uint64_t>(static_cast<i128>(now) * kInputHz /
                                 (static_cast<i128>(kDivisor) * cost::kPicosecondsPerSecond));
  next_tick_ = tick_time(ticks_ + 1);
}

}  // namespace pc
