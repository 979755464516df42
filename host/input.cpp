#include "host/input.h"

namespace host {

void apply(pc::Machine& machine, const Input& input) {
  switch (input.kind) {
    case Input::Kind::kKeys:
      for (const pc::KeyStroke& stroke : input.strokes) machine.key(stroke);
      break;
    case Input::Kind::kLocks:
      machine.set_locks(input.caps_lock, input.num_lock);
      break;
    case Input::Kind::kMouse:
      machine.mouse_move(input.x, input.y);
      break;
    case Input::Kind::kButton:
      machine.mouse_button(input.button, input.down);
      break;
  }
}

}  // namespace host
