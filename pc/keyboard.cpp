#include "pc/keyboard.h"

#include "pc/key_table.h"

namespace pc {

namespace {

// Which of a pair of keys (left 0, right 1).
int side(Key key) {
  return key == Key::kRightShift || key == Key::kRightCtrl || key == Key::kRightAlt ? 1 : 0;
}

}  // namespace

void Keyboard::stroke(Key key, bool down) {
  const KeyInfo& k = key_info(key);
  switch (k.role) {
    case KeyRole::kShift:
      shift_[side(key)] = down;
      return;
    case KeyRole::kCtrl:
      ctrl_[side(key)] = down;
      return;
    case KeyRole::kAlt:
      alt_[side(key)] = down;
      if (!down && alt_digits_) {
        // Letting Alt go after keypad digits stores the code they spelt, with scan code 0; the
        // BIOS stores nothing for a code of 0.
        const int code = alt_code_;
        alt_code_ = 0;
        alt_digits_ = false;
        if (code != 0) push(static_cast<uint16_t>(code));
      }
      return;
    case KeyRole::kCapsLock:
      // A lock turns at its make, not while it repeats.
      if (down && !caps_held_) caps_lock_ = !caps_lock_;
      caps_held_ = down;
      return;
    case KeyRole::kNumLock:
      if (down && !num_held_) num_lock_ = !num_lock_;
      num_held_ = down;
      return;
    default:
      break;
  }
  if (!down) return;
  // Alt wins over Ctrl, Ctrl over Shift.
  Shift s = alt_[0] || alt_[1]       ? Shift::kAlt
            : ctrl_[0] || ctrl_[1]   ? Shift::kCtrl
            : shift_[0] || shift_[1] ? Shift::kShift
                                     : Shift::kNone;
  if (k.role == KeyRole::kNumPad && s == Shift::kAlt && k.digit >= 0) {
    // The BIOS builds the code while Alt is held, modulo 256.
    alt_code_ = (alt_code_ * 10 + k.digit) % 256;
    alt_digits_ = true;
    return;
  }
  // Num Lock turns the keypad's digits and point as Shift does, Caps Lock the letters; with
  // Shift they cancel.
  const bool turned =
      (k.role == KeyRole::kNumPad && num_lock_) || (k.role == KeyRole::kLetter && caps_lock_);
  if (turned && s == Shift::kNone) {
    s = Shift::kShift;
  } else if (turned && s == Shift::kShift) {
    s = Shift::kNone;
  }
  const uint16_t words[] = {k.plain, k.shift, k.ctrl, k.alt};
  const uint16_t word = words[static_cast<size_t>(s)];
  if (word != 0) push(word);
}

bool Keyboard::push(uint16_t word) {
  const int next = (tail_ + 1) % kSlots;
  if (next == head_) return false;
  buffer_[static_cast<size_t>(tail_)] = word;
  tail_ = next;
  return true;
}

bool Keyboard::peek(uint16_t& word) const {
  if (head_ == tail_) return false;
  word = buffer_[static_cast<size_t>(head_)];
  return true;
}

bool Keyboard::pop(uint16_t& word) {
  if (!peek(word)) return false;
  head_ = (head_ + 1) % kSlots;
  return true;
}

}  // namespace pc
