// Input for the machine from outside it, as an input script, the window or the page gives it,
// and the one place where it is handed to the machine.
#pragma once

#include <vector>

#include "pc/keys.h"
#include "pc/machine.h"

namespace host {

struct Input {
  enum class Kind {
    kKeys,    // keys going down and up, in order
    kLocks,   // the host keyboard's Caps Lock and Num Lock, which the PC's follows
    kMouse,   // the pointer moved
    kButton,  // a mouse button pressed or let go
  };
  Kind kind = Kind::kKeys;
  std::vector<pc::KeyStroke> strokes{};      // kKeys
  int x = 0, y = 0;                          // kMouse: mouse driver coordinates
  int button = 0;                            // kButton: 0 left, 1 right
  bool down = false;                         // kButton
  bool caps_lock = false, num_lock = false;  // kLocks

  static Input keys(std::vector<pc::KeyStroke> strokes) {
    return {.kind = Kind::kKeys, .strokes = std::move(strokes)};
  }
  static Input locks(bool caps_lock, bool num_lock) {
    return {.kind = Kind::kLocks, .caps_lock = caps_lock, .num_lock = num_lock};
  }
  static Input mouse(int x, int y) { return {.kind = Kind::kMouse, .x = x, .y = y}; }
  static Input mouse_button(int button, bool down) {
    return {.kind = Kind::kButton, .button = button, .down = down};
  }
};

// Takes effect at once: from inside the frame sink, at the start of that frame's retrace.
void apply(pc::Machine& machine, const Input& input);

}  // namespace host
