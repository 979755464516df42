// The host keyboard as the PC's: SDL's keys by the names the key map knows them by.
#pragma once

#include <SDL_keyboard.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "host/key_map.h"
#include "pc/keys.h"

namespace host {

// The place of an SDL key as the key map names it ("KeyA", "Escape", ...); "" for a key the
// window does not use.
std::string_view key_code(SDL_Scancode scancode);

// The key map's answers for SDL's key events: the scancode gives the place, the keycode the
// letter the host's layout types there, `mod` the modifiers held.
HostKey host_key(SDL_Scancode scancode, uint16_t mod, bool paused = false);
std::optional<pc::Key> pc_key(SDL_Scancode scancode, SDL_Keycode keycode);

}  // namespace host
