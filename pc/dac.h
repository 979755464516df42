// The VGA's DAC: 256 colour entries of 6 bits a component, loaded and read back through its ports
// one component at a time, and the pel mask applied to every index on its way in.
#pragma once

#include <cstdint>

#include "pc/frame.h"

namespace pc {

class Dac {
 public:
  const DacTable& entries() const { return entries_; }
  uint8_t pel_mask() const { return pel_mask_; }
  uint8_t write_index() const { return write_index_; }

  // Port 3C7h read: 03h after a read index was set, 00h after a write index.
  uint8_t state() const { return reading_ ? 0x03 : 0x00; }
  // Port 3C7h write. The write index follows one entry later, as on the hardware.
  void set_read_index(uint8_t index) {
    read_index_ = index;
    write_index_ = static_cast<uint8_t>(index + 1);
    step_ = 0;
    reading_ = true;
  }
  // Port 3C8h write. The read index is the entry before it.
  void set_write_index(uint8_t index) {
    write_index_ = index;
    read_index_ = static_cast<uint8_t>(index - 1);
    step_ = 0;
    reading_ = false;
  }
  // Port 3C9h read: red, green, blue of the read index, then the next entry.
  uint8_t read_data();
  // Whether a write of `value` to port 3C9h would change an entry.
  bool changed_by(uint8_t value) const {
    return entries_[3 * write_index_ + step_] != (value & 0x3F);
  }
  // Port 3C9h write: the DAC keeps 6 bits.
  void write_data(uint8_t value);
  void set_pel_mask(uint8_t mask) { pel_mask_ = mask; }

  // A mode set: every entry at once, the pel mask open and the indices at entry 0.
  void load(const DacTable& entries) { entries_ = entries; }
  void reset_ports() {
    pel_mask_ = 0xFF;
    step_ = 0;
    read_index_ = write_index_ = 0;
  }

 private:
  DacTable entries_{};
  uint8_t pel_mask_ = 0xFF;
  uint8_t read_index_ = 0, write_index_ = 0, step_ = 0;
  bool reading_ = false;
};

}  // namespace pc
