// The host keyboard as the PC's: SDL's keys to the PC keys they stand for.
#pragma once

#include <SDL_keyboard.h>

#include <cstdint>
#include <optional>

#include "pc/keys.h"

namespace host {

// What the window does with a key itself; such keys never reach the program.
enum class HostKey { kNone, kToggleFullscreen, kScreenshot, kRecord };
HostKey host_key(SDL_Scancode scancode, uint16_t mod);

// The PC key of a host key. Letters follow the host's layout (the key's keycode); every other
// key goes by its position (scancode), as on a US keyboard. The lock keys are none: the emulated
// keyboard follows the host's lock states instead (pc::Machine::set_locks).
std::optional<pc::Key> pc_key(SDL_Scancode scancode, SDL_Keycode keycode);

}  // namespace host
