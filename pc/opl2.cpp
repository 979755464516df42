#include "pc/opl2.h"

namespace pc {

Opl2::Opl2(uint32_t sample_rate) : rate_(sample_rate) {}
Opl2::~Opl2() = default;

uint8_t Opl2::read(uint16_t, int64_t) {
  return 0xFF;
}
void Opl2::write(uint16_t, uint8_t, int64_t) {}
void Opl2::take(std::vector<int16_t>&, int64_t) {}

}  // namespace pc
