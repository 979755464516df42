// The I/O ports: which device answers at which port, and what an access costs on its bus. A port
// that no device decodes reads FFh and takes a write nowhere.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/port_device.h"
#include "pc/scheduler.h"

namespace pc {

class PortBus {
 public:
  explicit PortBus(Scheduler& clock) : clock_(clock) {}

  // `device` answers ports `first` to `last`, each access costing `cost` picoseconds.
  void attach(uint16_t first, uint16_t last, PortDevice& device, int64_t cost);

  // An IN or OUT at the clock's time, charged afterwards.
  uint8_t in(uint16_t port);
  void out(uint16_t port, uint8_t value);

 private:
  struct Range {
    uint16_t first, last;
    PortDevice* device;
    int64_t cost;
  };
  const Range* find(uint16_t port) const;

  Scheduler& clock_;
  std::vector<Range> ranges_;
};

}  // namespace pc
