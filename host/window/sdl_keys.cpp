#include "host/window/sdl_keys.h"

#include <array>
#include <string>
#include <utility>

namespace host {

namespace {

// The keys that go by their position.
constexpr std::array kByPosition = {
    std::pair{SDL_SCANCODE_ESCAPE, pc::Key::kEsc},
    std::pair{SDL_SCANCODE_1, pc::Key::k1},
    std::pair{SDL_SCANCODE_2, pc::Key::k2},
    std::pair{SDL_SCANCODE_3, pc::Key::k3},
    std::pair{SDL_SCANCODE_4, pc::Key::k4},
    std::pair{SDL_SCANCODE_5, pc::Key::k5},
    std::pair{SDL_SCANCODE_6, pc::Key::k6},
    std::pair{SDL_SCANCODE_7, pc::Key::k7},
    std::pair{SDL_SCANCODE_8, pc::Key::k8},
    std::pair{SDL_SCANCODE_9, pc::Key::k9},
    std::pair{SDL_SCANCODE_0, pc::Key::k0},
    std::pair{SDL_SCANCODE_MINUS, pc::Key::kMinus},
    std::pair{SDL_SCANCODE_EQUALS, pc::Key::kEquals},
    std::pair{SDL_SCANCODE_BACKSPACE, pc::Key::kBackspace},
    std::pair{SDL_SCANCODE_TAB, pc::Key::kTab},
    std::pair{SDL_SCANCODE_LEFTBRACKET, pc::Key::kLeftBracket},
    std::pair{SDL_SCANCODE_RIGHTBRACKET, pc::Key::kRightBracket},
    std::pair{SDL_SCANCODE_RETURN, pc::Key::kEnter},
    std::pair{SDL_SCANCODE_SEMICOLON, pc::Key::kSemicolon},
    std::pair{SDL_SCANCODE_APOSTROPHE, pc::Key::kQuote},
    std::pair{SDL_SCANCODE_GRAVE, pc::Key::kBackquote},
    std::pair{SDL_SCANCODE_BACKSLASH, pc::Key::kBackslash},
    std::pair{SDL_SCANCODE_COMMA, pc::Key::kComma},
    std::pair{SDL_SCANCODE_PERIOD, pc::Key::kPeriod},
    std::pair{SDL_SCANCODE_SLASH, pc::Key::kSlash},
    std::pair{SDL_SCANCODE_SPACE, pc::Key::kSpace},
    std::pair{SDL_SCANCODE_F1, pc::Key::kF1},
    std::pair{SDL_SCANCODE_F2, pc::Key::kF2},
    std::pair{SDL_SCANCODE_F3, pc::Key::kF3},
    std::pair{SDL_SCANCODE_F4, pc::Key::kF4},
    std::pair{SDL_SCANCODE_F5, pc::Key::kF5},
    std::pair{SDL_SCANCODE_F6, pc::Key::kF6},
    std::pair{SDL_SCANCODE_F7, pc::Key::kF7},
    std::pair{SDL_SCANCODE_F8, pc::Key::kF8},
    std::pair{SDL_SCANCODE_F9, pc::Key::kF9},
    std::pair{SDL_SCANCODE_F10, pc::Key::kF10},
    std::pair{SDL_SCANCODE_F11, pc::Key::kF11},
    std::pair{SDL_SCANCODE_F12, pc::Key::kF12},
    std::pair{SDL_SCANCODE_UP, pc::Key::kUp},
    std::pair{SDL_SCANCODE_DOWN, pc::Key::kDown},
    std::pair{SDL_SCANCODE_LEFT, pc::Key::kLeft},
    std::pair{SDL_SCANCODE_RIGHT, pc::Key::kRight},
    std::pair{SDL_SCANCODE_HOME, pc::Key::kHome},
    std::pair{SDL_SCANCODE_END, pc::Key::kEnd},
    std::pair{SDL_SCANCODE_PAGEUP, pc::Key::kPageUp},
    std::pair{SDL_SCANCODE_PAGEDOWN, pc::Key::kPageDown},
    std::pair{SDL_SCANCODE_INSERT, pc::Key::kInsert},
    std::pair{SDL_SCANCODE_DELETE, pc::Key::kDelete},
    std::pair{SDL_SCANCODE_KP_0, pc::Key::kKeypad0},
    std::pair{SDL_SCANCODE_KP_1, pc::Key::kKeypad1},
    std::pair{SDL_SCANCODE_KP_2, pc::Key::kKeypad2},
    std::pair{SDL_SCANCODE_KP_3, pc::Key::kKeypad3},
    std::pair{SDL_SCANCODE_KP_4, pc::Key::kKeypad4},
    std::pair{SDL_SCANCODE_KP_5, pc::Key::kKeypad5},
    std::pair{SDL_SCANCODE_KP_6, pc::Key::kKeypad6},
    std::pair{SDL_SCANCODE_KP_7, pc::Key::kKeypad7},
    std::pair{SDL_SCANCODE_KP_8, pc::Key::kKeypad8},
    std::pair{SDL_SCANCODE_KP_9, pc::Key::kKeypad9},
    std::pair{SDL_SCANCODE_KP_PERIOD, pc::Key::kKeypadPeriod},
    std::pair{SDL_SCANCODE_KP_PLUS, pc::Key::kKeypadPlus},
    std::pair{SDL_SCANCODE_KP_MINUS, pc::Key::kKeypadMinus},
    std::pair{SDL_SCANCODE_KP_MULTIPLY, pc::Key::kKeypadMultiply},
    std::pair{SDL_SCANCODE_KP_DIVIDE, pc::Key::kKeypadDivide},
    std::pair{SDL_SCANCODE_KP_ENTER, pc::Key::kKeypadEnter},
    std::pair{SDL_SCANCODE_LSHIFT, pc::Key::kLeftShift},
    std::pair{SDL_SCANCODE_RSHIFT, pc::Key::kRightShift},
    std::pair{SDL_SCANCODE_LCTRL, pc::Key::kLeftCtrl},
    std::pair{SDL_SCANCODE_RCTRL, pc::Key::kRightCtrl},
    std::pair{SDL_SCANCODE_LALT, pc::Key::kLeftAlt},
    std::pair{SDL_SCANCODE_RALT, pc::Key::kRightAlt},
};

}  // namespace

HostKey host_key(SDL_Scancode scancode, uint16_t mod) {
  const bool enter = scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER;
  if (enter && (mod & KMOD_ALT)) return HostKey::kToggleFullscreen;
  // F12 is a key the BIOS's AH=00h and AH=01h never report, with Shift or without, so taking
  // it costs the programs nothing.
  if (scancode == SDL_SCANCODE_PRINTSCREEN) return HostKey::kScreenshot;
  if (scancode == SDL_SCANCODE_F12 && !(mod & (KMOD_ALT | KMOD_CTRL))) {
    return mod & KMOD_SHIFT ? HostKey::kRecord : HostKey::kScreenshot;
  }
  return HostKey::kNone;
}

std::optional<pc::Key> pc_key(SDL_Scancode scancode, SDL_Keycode keycode) {
  if (keycode >= SDLK_a && keycode <= SDLK_z) {
    return pc::key_named(std::string(1, static_cast<char>(keycode - SDLK_a + 'A')));
  }
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    // A letter key whose layout gives no Latin letter: its US letter.
    return pc::key_named(std::string(1, static_cast<char>(scancode - SDL_SCANCODE_A + 'A')));
  }
  for (const auto& [sc, key] : kByPosition) {
    if (sc == scancode) return key;
  }
  return std::nullopt;
}

}  // namespace host
