#include "pc/keyboard.h"

namespace pc {

bool Keyboard::push(uint16_t word) {
  const int next = (tail_ + 1) % kSlots;
  if (next == head_) return false;
  buffer_[tail_] = word;
  tail_ = next;
  return true;
}

bool Keyboard::peek(uint16_t& word) const {
  if (head_ == tail_) return false;
  word = buffer_[head_];
  return true;
}

bool Keyboard::pop(uint16_t& word) {
  if (!peek(word)) return false;
  head_ = (head_ + 1) % kSlots;
  return true;
}

}  // namespace pc
