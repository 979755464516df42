// The probe's files under DOS: created in the current directory through DOS's handle calls.
#include "probe/probe.h"

namespace probe {

int open_file(const char* name) {
  pc::Regs r;
  r.set_ah(0x3C);  // create or truncate
  r.data = name;
  pc::intr(0x21, r);
  return r.carry() ? -1 : r.ax;
}

void write_file(int file, const void* data, uint16_t size) {
  pc::Regs r;
  r.set_ah(0x40);
  r.bx = static_cast<uint16_t>(file);
  r.cx = size;
  r.data = data;
  pc::intr(0x21, r);
}

void close_file(int file) {
  pc::Regs r;
  r.set_ah(0x3E);
  r.bx = static_cast<uint16_t>(file);
  pc::intr(0x21, r);
}

}  // namespace probe
