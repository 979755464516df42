#include "host/window/sdl_keys.h"

#include <array>
#include <utility>

namespace host {

namespace {

constexpr std::array kCodes = {
    std::pair{SDL_SCANCODE_A, "KeyA"},
    std::pair{SDL_SCANCODE_B, "KeyB"},
    std::pair{SDL_SCANCODE_C, "KeyC"},
    std::pair{SDL_SCANCODE_D, "KeyD"},
    std::pair{SDL_SCANCODE_E, "KeyE"},
    std::pair{SDL_SCANCODE_F, "KeyF"},
    std::pair{SDL_SCANCODE_G, "KeyG"},
    std::pair{SDL_SCANCODE_H, "KeyH"},
    std::pair{SDL_SCANCODE_I, "KeyI"},
    std::pair{SDL_SCANCODE_J, "KeyJ"},
    std::pair{SDL_SCANCODE_K, "KeyK"},
    std::pair{SDL_SCANCODE_L, "KeyL"},
    std::pair{SDL_SCANCODE_M, "KeyM"},
    std::pair{SDL_SCANCODE_N, "KeyN"},
    std::pair{SDL_SCANCODE_O, "KeyO"},
    std::pair{SDL_SCANCODE_P, "KeyP"},
    std::pair{SDL_SCANCODE_Q, "KeyQ"},
    std::pair{SDL_SCANCODE_R, "KeyR"},
    std::pair{SDL_SCANCODE_S, "KeyS"},
    std::pair{SDL_SCANCODE_T, "KeyT"},
    std::pair{SDL_SCANCODE_U, "KeyU"},
    std::pair{SDL_SCANCODE_V, "KeyV"},
    std::pair{SDL_SCANCODE_W, "KeyW"},
    std::pair{SDL_SCANCODE_X, "KeyX"},
    std::pair{SDL_SCANCODE_Y, "KeyY"},
    std::pair{SDL_SCANCODE_Z, "KeyZ"},
    std::pair{SDL_SCANCODE_ESCAPE, "Escape"},
    std::pair{SDL_SCANCODE_1, "Digit1"},
    std::pair{SDL_SCANCODE_2, "Digit2"},
    std::pair{SDL_SCANCODE_3, "Digit3"},
    std::pair{SDL_SCANCODE_4, "Digit4"},
    std::pair{SDL_SCANCODE_5, "Digit5"},
    std::pair{SDL_SCANCODE_6, "Digit6"},
    std::pair{SDL_SCANCODE_7, "Digit7"},
    std::pair{SDL_SCANCODE_8, "Digit8"},
    std::pair{SDL_SCANCODE_9, "Digit9"},
    std::pair{SDL_SCANCODE_0, "Digit0"},
    std::pair{SDL_SCANCODE_MINUS, "Minus"},
    std::pair{SDL_SCANCODE_EQUALS, "Equal"},
    std::pair{SDL_SCANCODE_BACKSPACE, "Backspace"},
    std::pair{SDL_SCANCODE_TAB, "Tab"},
    std::pair{SDL_SCANCODE_LEFTBRACKET, "BracketLeft"},
    std::pair{SDL_SCANCODE_RIGHTBRACKET, "BracketRight"},
    std::pair{SDL_SCANCODE_RETURN, "Enter"},
    std::pair{SDL_SCANCODE_SEMICOLON, "Semicolon"},
    std::pair{SDL_SCANCODE_APOSTROPHE, "Quote"},
    std::pair{SDL_SCANCODE_GRAVE, "Backquote"},
    std::pair{SDL_SCANCODE_BACKSLASH, "Backslash"},
    std::pair{SDL_SCANCODE_COMMA, "Comma"},
    std::pair{SDL_SCANCODE_PERIOD, "Period"},
    std::pair{SDL_SCANCODE_SLASH, "Slash"},
    std::pair{SDL_SCANCODE_SPACE, "Space"},
    std::pair{SDL_SCANCODE_F1, "F1"},
    std::pair{SDL_SCANCODE_F2, "F2"},
    std::pair{SDL_SCANCODE_F3, "F3"},
    std::pair{SDL_SCANCODE_F4, "F4"},
    std::pair{SDL_SCANCODE_F5, "F5"},
    std::pair{SDL_SCANCODE_F6, "F6"},
    std::pair{SDL_SCANCODE_F7, "F7"},
    std::pair{SDL_SCANCODE_F8, "F8"},
    std::pair{SDL_SCANCODE_F9, "F9"},
    std::pair{SDL_SCANCODE_F10, "F10"},
    std::pair{SDL_SCANCODE_F11, "F11"},
    std::pair{SDL_SCANCODE_F12, "F12"},
    std::pair{SDL_SCANCODE_UP, "ArrowUp"},
    std::pair{SDL_SCANCODE_DOWN, "ArrowDown"},
    std::pair{SDL_SCANCODE_LEFT, "ArrowLeft"},
    std::pair{SDL_SCANCODE_RIGHT, "ArrowRight"},
    std::pair{SDL_SCANCODE_HOME, "Home"},
    std::pair{SDL_SCANCODE_END, "End"},
    std::pair{SDL_SCANCODE_PAGEUP, "PageUp"},
    std::pair{SDL_SCANCODE_PAGEDOWN, "PageDown"},
    std::pair{SDL_SCANCODE_INSERT, "Insert"},
    std::pair{SDL_SCANCODE_DELETE, "Delete"},
    std::pair{SDL_SCANCODE_KP_0, "Numpad0"},
    std::pair{SDL_SCANCODE_KP_1, "Numpad1"},
    std::pair{SDL_SCANCODE_KP_2, "Numpad2"},
    std::pair{SDL_SCANCODE_KP_3, "Numpad3"},
    std::pair{SDL_SCANCODE_KP_4, "Numpad4"},
    std::pair{SDL_SCANCODE_KP_5, "Numpad5"},
    std::pair{SDL_SCANCODE_KP_6, "Numpad6"},
    std::pair{SDL_SCANCODE_KP_7, "Numpad7"},
    std::pair{SDL_SCANCODE_KP_8, "Numpad8"},
    std::pair{SDL_SCANCODE_KP_9, "Numpad9"},
    std::pair{SDL_SCANCODE_KP_PERIOD, "NumpadDecimal"},
    std::pair{SDL_SCANCODE_KP_PLUS, "NumpadAdd"},
    std::pair{SDL_SCANCODE_KP_MINUS, "NumpadSubtract"},
    std::pair{SDL_SCANCODE_KP_MULTIPLY, "NumpadMultiply"},
    std::pair{SDL_SCANCODE_KP_DIVIDE, "NumpadDivide"},
    std::pair{SDL_SCANCODE_KP_ENTER, "NumpadEnter"},
    std::pair{SDL_SCANCODE_LSHIFT, "ShiftLeft"},
    std::pair{SDL_SCANCODE_RSHIFT, "ShiftRight"},
    std::pair{SDL_SCANCODE_LCTRL, "ControlLeft"},
    std::pair{SDL_SCANCODE_RCTRL, "ControlRight"},
    std::pair{SDL_SCANCODE_LALT, "AltLeft"},
    std::pair{SDL_SCANCODE_RALT, "AltRight"},
    std::pair{SDL_SCANCODE_NONUSBACKSLASH, "IntlBackslash"},
    std::pair{SDL_SCANCODE_PRINTSCREEN, "PrintScreen"},
    std::pair{SDL_SCANCODE_PAUSE, "Pause"},
    std::pair{SDL_SCANCODE_MUTE, "AudioVolumeMute"},
    std::pair{SDL_SCANCODE_AUDIOMUTE, "AudioVolumeMute"},
    std::pair{SDL_SCANCODE_VOLUMEUP, "AudioVolumeUp"},
    std::pair{SDL_SCANCODE_VOLUMEDOWN, "AudioVolumeDown"},
};

}  // namespace

std::string_view key_code(SDL_Scancode scancode) {
  for (const auto& [sc, code] : kCodes) {
    if (sc == scancode) return code;
  }
  return "";
}

HostKey host_key(SDL_Scancode scancode, uint16_t mod, bool paused) {
  return host_key(key_code(scancode),
                  {(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0}, paused);
}

std::optional<pc::Key> pc_key(SDL_Scancode scancode, SDL_Keycode keycode) {
  return pc_key(key_code(scancode), static_cast<char32_t>(keycode));
}

}  // namespace host
