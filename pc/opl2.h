// The OPL2 FM chip at ports 388h (index, status) and 389h (data).
#pragma once

#include <cstdint>
#include <vector>

namespace pc {

class Opl2 {
 public:
  explicit Opl2(uint32_t sample_rate);
  ~Opl2();

  uint8_t read(uint16_t port, int64_t now);
  void write(uint16_t port, uint8_t value, int64_t now);
  // Synthesises the sound up to emulated time `now` and appends it (16-bit stereo frames).
  void take(std::vector<int16_t>& out, int64_t now);

 private:
  uint32_t rate_;
};

}  // namespace pc
