// The keyboard and the BIOS's keystroke handler behind it (int 09h): each key's make and break,
// the shift and lock states, Alt with the keypad, and the buffer of 16 words in a ring where the
// BIOS keeps the keys for int 16h, so at most 15 keys wait.
#pragma once

#include <array>
#include <cstdint>

#include "pc/keys.h"

namespace pc {

class Keyboard {
 public:
  // A key goes down (again while it repeats) or up: the BIOS stores the word it gives, if any.
  void stroke(Key key, bool down);
  // Caps Lock and Num Lock as the host's keyboard has them.
  void set_locks(bool caps_lock, bool num_lock) {
    caps_lock_ = caps_lock;
    num_lock_ = num_lock;
  }

  // The buffer. A word is scan code << 8 | character; a full buffer drops it, as the BIOS does.
  bool push(uint16_t word);
  bool peek(uint16_t& word) const;
  bool pop(uint16_t& word);

 private:
  // The shift state a key is read in, in the order of its words (plain, Shift, Ctrl, Alt).
  enum class Shift { kNone, kShift, kCtrl, kAlt };

  static constexpr int kSlots = 16;
  std::array<uint16_t, kSlots> buffer_{};
  int head_ = 0, tail_ = 0;
  bool shift_[2] = {}, ctrl_[2] = {}, alt_[2] = {};  // left and right held
  bool caps_lock_ = false, num_lock_ = false;
  bool caps_held_ = false, num_held_ = false;
  int alt_code_ = 0;  // the character code built on the keypad while Alt is held
  bool alt_digits_ = false;
};

}  // namespace pc
