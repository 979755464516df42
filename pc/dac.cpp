#include "pc/dac.h"

namespace pc {

uint8_t Dac::read_data() {
  const uint8_t v = entries_[3 * read_index_ + step_];
  if (++step_ == 3) {
    step_ = 0;
    ++read_index_;
  }
  return v;
}

void Dac::write_data(uint8_t value) {
  entries_[3 * write_index_ + step_] = value & 0x3F;
  if (++step_ == 3) {
    step_ = 0;
    ++write_index_;
  }
}

}  // namespace pc
