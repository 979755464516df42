// The keys of the PC's keyboard (101 keys, US layout), named by what is printed on them, and the
// strokes that type a character on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pc {

// The grey keys of the cursor block (Up, Home, ...) are keys of their own, apart from the
// keypad's.
enum class Key : uint8_t {
  // clang-format off
  kEsc, k1, k2, k3, k4, k5, k6, k7, k8, k9, k0, kMinus, kEquals, kBackspace,
  kTab, kQ, kW, kE, kR, kT, kY, kU, kI, kO, kP, kLeftBracket, kRightBracket, kEnter,
  kA, kS, kD, kF, kG, kH, kJ, kK, kL, kSemicolon, kQuote, kBackquote, kBackslash,
  kZ, kX, kC, kV, kB, kN, kM, kComma, kPeriod, kSlash, kSpace,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kUp, kDown, kLeft, kRight, kHome, kEnd, kPageUp, kPageDown, kInsert, kDelete,
  kKeypad7, kKeypad8, kKeypad9, kKeypadMinus, kKeypad4, kKeypad5, kKeypad6, kKeypadPlus,
  kKeypad1, kKeypad2, kKeypad3, kKeypad0, kKeypadPeriod, kKeypadMultiply, kKeypadDivide,
  kKeypadEnter,
  kLeftShift, kRightShift, kLeftCtrl, kRightCtrl, kLeftAlt, kRightAlt, kCapsLock, kNumLock,
  // clang-format on
};

// A key going down (its make code; again while it repeats) or up (its break code).
struct KeyStroke {
  Key key;
  bool down;
  friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

// A key's name, as input scripts write it: "Esc", "A", "F1", "Up", "Keypad7", "LeftShift", ...
std::string_view key_name(Key key);
// The key of a name (case does not matter).
std::optional<Key> key_named(std::string_view name);

// The strokes that type `code` (1 to 255) with Alt held on the numeric keypad: the BIOS stores
// the character with scan code 0 when Alt is let go.
std::vector<KeyStroke> alt_keypad_strokes(uint8_t code);

// The strokes that type the character `c` with the locks off: the key that carries it, with
// Shift where it needs it; other characters of code page 437 through Alt and the keypad.
// nullopt for characters the keyboard cannot type.
std::optional<std::vector<KeyStroke>> strokes_typing(char32_t c);

}  // namespace pc
