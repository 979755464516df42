// The BIOS keyboard buffer: 16 words in a ring, so at most 15 keys wait.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

class Keyboard {
 public:
  // Stores a key word (scan code << 8 | character); a full buffer drops it, as the BIOS does.
  bool push(uint16_t word);
  bool peek(uint16_t& word) const;
  bool pop(uint16_t& word);
  int size() const { return (tail_ - head_ + kSlots) % kSlots; }

 private:
  static constexpr int kSlots = 16;
  std::array<uint16_t, kSlots> buffer_{};
  int head_ = 0, tail_ = 0;
};

}  // namespace pc
