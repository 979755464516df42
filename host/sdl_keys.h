// The host keyboard as a PC keyboard: SDL key events to the words the BIOS stores.
#pragma once

#include <SDL_keyboard.h>

#include <cstdint>
#include <optional>

namespace host {

// What the window does with a key itself; such keys never reach the program.
enum class HostKey { kNone, kToggleFullscreen, kScreenshot, kRecord };
HostKey host_key(SDL_Scancode scancode, uint16_t mod);

// Letters follow the host's layout (the key's keycode); every other key goes by its position
// (scancode), as on a US keyboard. Alt wins over Ctrl, Ctrl over Shift, as in the BIOS; Caps Lock
// turns letters, Num Lock the keypad.
class KeyTranslator {
 public:
  // A key went down (or repeats): the word it stores, if any.
  std::optional<uint16_t> key_down(SDL_Scancode scancode, SDL_Keycode keycode, uint16_t mod);
  // A key went up. Releasing Alt after keypad digits stores the code they spelt, scan code 0.
  std::optional<uint16_t> key_up(SDL_Scancode scancode);

 private:
  int alt_code_ = 0;
  bool alt_digits_ = false;
};

}  // namespace host
