// A device on the I/O bus: what answers a read or a write of one of its ports at emulated time
// `now` (picoseconds since power-on).
#pragma once

#include <cstdint>

namespace pc {

class PortDevice {
 public:
  virtual uint8_t read_port(uint16_t port, int64_t now) = 0;
  virtual void write_port(uint16_t port, uint8_t value, int64_t now) = 0;

 protected:
  ~PortDevice() = default;
};

}  // namespace pc
