#include "host/sdl_keys.h"

#include <array>
#include <string>
#include <utility>

#include "host/keys.h"

namespace host {

namespace {

// Keys by position, named as in the PC key table.
constexpr std::array kByPosition = {
    std::pair{SDL_SCANCODE_ESCAPE, "Esc"},
    std::pair{SDL_SCANCODE_1, "1"},
    std::pair{SDL_SCANCODE_2, "2"},
    std::pair{SDL_SCANCODE_3, "3"},
    std::pair{SDL_SCANCODE_4, "4"},
    std::pair{SDL_SCANCODE_5, "5"},
    std::pair{SDL_SCANCODE_6, "6"},
    std::pair{SDL_SCANCODE_7, "7"},
    std::pair{SDL_SCANCODE_8, "8"},
    std::pair{SDL_SCANCODE_9, "9"},
    std::pair{SDL_SCANCODE_0, "0"},
    std::pair{SDL_SCANCODE_MINUS, "Minus"},
    std::pair{SDL_SCANCODE_EQUALS, "Equals"},
    std::pair{SDL_SCANCODE_BACKSPACE, "Backspace"},
    std::pair{SDL_SCANCODE_TAB, "Tab"},
    std::pair{SDL_SCANCODE_LEFTBRACKET, "LeftBracket"},
    std::pair{SDL_SCANCODE_RIGHTBRACKET, "RightBracket"},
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
    std::pair{SDL_SCANCODE_UP, "Up"},
    std::pair{SDL_SCANCODE_DOWN, "Down"},
    std::pair{SDL_SCANCODE_LEFT, "Left"},
    std::pair{SDL_SCANCODE_RIGHT, "Right"},
    std::pair{SDL_SCANCODE_HOME, "Home"},
    std::pair{SDL_SCANCODE_END, "End"},
    std::pair{SDL_SCANCODE_PAGEUP, "PageUp"},
    std::pair{SDL_SCANCODE_PAGEDOWN, "PageDown"},
    std::pair{SDL_SCANCODE_INSERT, "Insert"},
    std::pair{SDL_SCANCODE_DELETE, "Delete"},
};

constexpr std::array kKeypad = {
    std::pair{SDL_SCANCODE_KP_0, '0'},      std::pair{SDL_SCANCODE_KP_1, '1'},
    std::pair{SDL_SCANCODE_KP_2, '2'},      std::pair{SDL_SCANCODE_KP_3, '3'},
    std::pair{SDL_SCANCODE_KP_4, '4'},      std::pair{SDL_SCANCODE_KP_5, '5'},
    std::pair{SDL_SCANCODE_KP_6, '6'},      std::pair{SDL_SCANCODE_KP_7, '7'},
    std::pair{SDL_SCANCODE_KP_8, '8'},      std::pair{SDL_SCANCODE_KP_9, '9'},
    std::pair{SDL_SCANCODE_KP_PERIOD, '.'}, std::pair{SDL_SCANCODE_KP_PLUS, '+'},
    std::pair{SDL_SCANCODE_KP_MINUS, '-'},  std::pair{SDL_SCANCODE_KP_MULTIPLY, '*'},
    std::pair{SDL_SCANCODE_KP_DIVIDE, '/'}, std::pair{SDL_SCANCODE_KP_ENTER, '\r'},
};

Modifier modifier_of(uint16_t mod) {
  if (mod & KMOD_ALT) return Modifier::kAlt;
  if (mod & KMOD_CTRL) return Modifier::kCtrl;
  if (mod & KMOD_SHIFT) return Modifier::kShift;
  return Modifier::kNone;
}

bool is_alt(SDL_Scancode s) {
  return s == SDL_SCANCODE_LALT || s == SDL_SCANCODE_RALT;
}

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

std::optional<uint16_t> KeyTranslator::key_down(SDL_Scancode scancode, SDL_Keycode keycode,
                                                uint16_t mod) {
  Modifier m = modifier_of(mod);
  for (const auto& [sc, label] : kKeypad) {
    if (sc != scancode) continue;
    const bool digit = label >= '0' && label <= '9';
    if (m == Modifier::kAlt && digit) {
      // The BIOS builds the code while Alt is held, modulo 256.
      alt_code_ = (alt_code_ * 10 + (label - '0')) % 256;
      alt_digits_ = true;
      return std::nullopt;
    }
    // Num Lock turns the digit keys' meaning, as Shift does; together they cancel.
    if (digit || label == '.') {
      const bool num = (mod & KMOD_NUM) != 0;
      if (m == Modifier::kNone && num)
        m = Modifier::kShift;
      else if (m == Modifier::kShift && num)
        m = Modifier::kNone;
    }
    return key_word(*find_keypad_key(label), m);
  }

  const PcKey* key = nullptr;
  if (keycode >= SDLK_a && keycode <= SDLK_z) {
    key = find_key(std::string(1, static_cast<char>(keycode - SDLK_a + 'A')));
  } else if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    // A letter key whose layout gives no Latin letter: its US letter.
    key = find_key(std::string(1, static_cast<char>(scancode - SDL_SCANCODE_A + 'A')));
  } else {
    for (const auto& [sc, name] : kByPosition) {
      if (sc == scancode) key = find_key(name);
    }
  }
  if (!key) return std::nullopt;
  const bool letter = key->name.size() == 1 && key->name[0] >= 'A' && key->name[0] <= 'Z';
  if (letter && (mod & KMOD_CAPS)) {
    if (m == Modifier::kNone)
      m = Modifier::kShift;
    else if (m == Modifier::kShift)
      m = Modifier::kNone;
  }
  return key_word(*key, m);
}

std::optional<uint16_t> KeyTranslator::key_up(SDL_Scancode scancode) {
  if (!is_alt(scancode) || !alt_digits_) return std::nullopt;
  const int code = alt_code_;
  alt_code_ = 0;
  alt_digits_ = false;
  if (code == 0) return std::nullopt;
  return static_cast<uint16_t>(code);
}

}  // namespace host
