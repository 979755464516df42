#include "pc/port_bus.h"

#include "pc/cost.h"

namespace pc {

void PortBus::attach(uint16_t first, uint16_t last, PortDevice& device, int64_t cost) {
  ranges_.push_back({first, last, &device, cost});
}

const PortBus::Range* PortBus::find(uint16_t port) const {
  for (const Range& r : ranges_) {
    if (port >= r.first && port <= r.last) return &r;
  }
  return nullptr;
}

uint8_t PortBus::in(uint16_t port) {
  const Range* r = find(port);
  const uint8_t v = r ? r->device->read_port(port, clock_.now()) : 0xFF;
  clock_.charge(r ? r->cost : cost::kIsaPort);
  return v;
}

void PortBus::out(uint16_t port, uint8_t value) {
  const Range* r = find(port);
  if (r) r->device->write_port(port, value, clock_.now());
  clock_.charge(r ? r->cost : cost::kIsaPort);
  clock_.reschedule();
}

}  // namespace pc
