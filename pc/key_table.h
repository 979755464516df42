// What each key of the keyboard is to the BIOS: the word (scan code << 8 | character) it stores
// in each shift state, for a US layout, and what the key does besides.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "pc/keys.h"

namespace pc {

enum class KeyRole : uint8_t {
  kCharacter,  // stores its words
  kLetter,     // stores its words, Caps Lock turning Shift
  kNumPad,     // the keypad's digits and '.': Num Lock turns Shift, Alt builds a character code
  kShift,
  kCtrl,
  kAlt,
  kCapsLock,
  kNumLock,
};

struct KeyInfo {
  Key key;
  std::string_view name;
  // The word stored plain, with Shift, Ctrl or Alt held (Alt winning over Ctrl, Ctrl over
  // Shift); 0 where the key stores none.
  uint16_t plain, shift, ctrl, alt;
  KeyRole role = KeyRole::kCharacter;
  int8_t digit = -1;  // the keypad's digit keys: their digit
};

namespace key_table {

constexpr uint16_t w(uint8_t scan, uint8_t ch) {
  return static_cast<uint16_t>(scan << 8 | ch);
}

// A digit of the keypad: the cursor block's word with Num Lock off, the digit with it on.
constexpr KeyInfo keypad_digit(Key key, std::string_view name, uint8_t scan, uint16_t ctrl,
                               int8_t digit) {
  return {key,  name, w(scan, 0),       w(scan, static_cast<uint8_t>('0' + digit)),
          ctrl, 0,    KeyRole::kNumPad, digit};
}

constexpr KeyInfo modifier(Key key, std::string_view name, KeyRole role) {
  return {key, name, 0, 0, 0, 0, role};
}

// Every key but the letters. The enhanced keyboard's extra forms are stored as such (the grey
// keys' E0h, Alt's F0h, scan codes above 84h); the BIOS's AH=00h and AH=01h filter those, as a
// real BIOS does.
constexpr KeyInfo kOthers[] = {
    KeyInfo{Key::kEsc, "Esc", 0x011B, 0x011B, 0x011B, 0x01F0},
    KeyInfo{Key::k1, "1", 0x0231, 0x0221, 0, 0x7800},
    KeyInfo{Key::k2, "2", 0x0332, 0x0340, 0x0300, 0x7900},
    KeyInfo{Key::k3, "3", 0x0433, 0x0423, 0, 0x7A00},
    KeyInfo{Key::k4, "4", 0x0534, 0x0524, 0, 0x7B00},
    KeyInfo{Key::k5, "5", 0x0635, 0x0625, 0, 0x7C00},
    KeyInfo{Key::k6, "6", 0x0736, 0x075E, 0x071E, 0x7D00},
    KeyInfo{Key::k7, "7", 0x0837, 0x0826, 0, 0x7E00},
    KeyInfo{Key::k8, "8", 0x0938, 0x092A, 0, 0x7F00},
    KeyInfo{Key::k9, "9", 0x0A39, 0x0A28, 0, 0x8000},
    KeyInfo{Key::k0, "0", 0x0B30, 0x0B29, 0, 0x8100},
    KeyInfo{Key::kMinus, "Minus", 0x0C2D, 0x0C5F, 0x0C1F, 0x8200},
    KeyInfo{Key::kEquals, "Equals", 0x0D3D, 0x0D2B, 0, 0x8300},
    KeyInfo{Key::kBackspace, "Backspace", 0x0E08, 0x0E08, 0x0E7F, 0x0EF0},
    KeyInfo{Key::kTab, "Tab", 0x0F09, 0x0F00, 0x9400, 0xA500},
    KeyInfo{Key::kLeftBracket, "LeftBracket", 0x1A5B, 0x1A7B, 0x1A1B, 0x1AF0},
    KeyInfo{Key::kRightBracket, "RightBracket", 0x1B5D, 0x1B7D, 0x1B1D, 0x1BF0},
    KeyInfo{Key::kEnter, "Enter", 0x1C0D, 0x1C0D, 0x1C0A, 0},
    KeyInfo{Key::kSemicolon, "Semicolon", 0x273B, 0x273A, 0, 0x27F0},
    KeyInfo{Key::kQuote, "Quote", 0x2827, 0x2822, 0, 0x28F0},
    KeyInfo{Key::kBackquote, "Backquote", 0x2960, 0x297E, 0, 0x29F0},
    KeyInfo{Key::kBackslash, "Backslash", 0x2B5C, 0x2B7C, 0x2B1C, 0x2BF0},
    KeyInfo{Key::kComma, "Comma", 0x332C, 0x333C, 0, 0x33F0},
    KeyInfo{Key::kPeriod, "Period", 0x342E, 0x343E, 0, 0x34F0},
    KeyInfo{Key::kSlash, "Slash", 0x352F, 0x353F, 0, 0x35F0},
    KeyInfo{Key::kSpace, "Space", 0x3920, 0x3920, 0x3920, 0x3920},
    KeyInfo{Key::kF1, "F1", 0x3B00, 0x5400, 0x5E00, 0x6800},
    KeyInfo{Key::kF2, "F2", 0x3C00, 0x5500, 0x5F00, 0x6900},
    KeyInfo{Key::kF3, "F3", 0x3D00, 0x5600, 0x6000, 0x6A00},
    KeyInfo{Key::kF4, "F4", 0x3E00, 0x5700, 0x6100, 0x6B00},
    KeyInfo{Key::kF5, "F5", 0x3F00, 0x5800, 0x6200, 0x6C00},
    KeyInfo{Key::kF6, "F6", 0x4000, 0x5900, 0x6300, 0x6D00},
    KeyInfo{Key::kF7, "F7", 0x4100, 0x5A00, 0x6400, 0x6E00},
    KeyInfo{Key::kF8, "F8", 0x4200, 0x5B00, 0x6500, 0x6F00},
    KeyInfo{Key::kF9, "F9", 0x4300, 0x5C00, 0x6600, 0x7000},
    KeyInfo{Key::kF10, "F10", 0x4400, 0x5D00, 0x6700, 0x7100},
    KeyInfo{Key::kF11, "F11", 0x8500, 0x8700, 0x8900, 0x8B00},
    KeyInfo{Key::kF12, "F12", 0x8600, 0x8800, 0x8A00, 0x8C00},
    // The grey cursor block (E0h prefix): stored with E0h as the character.
    KeyInfo{Key::kUp, "Up", 0x48E0, 0x48E0, 0x8DE0, 0x9800},
    KeyInfo{Key::kDown, "Down", 0x50E0, 0x50E0, 0x91E0, 0xA000},
    KeyInfo{Key::kLeft, "Left", 0x4BE0, 0x4BE0, 0x73E0, 0x9B00},
    KeyInfo{Key::kRight, "Right", 0x4DE0, 0x4DE0, 0x74E0, 0x9D00},
    KeyInfo{Key::kHome, "Home", 0x47E0, 0x47E0, 0x77E0, 0x9700},
    KeyInfo{Key::kEnd, "End", 0x4FE0, 0x4FE0, 0x75E0, 0x9F00},
    KeyInfo{Key::kPageUp, "PageUp", 0x49E0, 0x49E0, 0x84E0, 0x9900},
    KeyInfo{Key::kPageDown, "PageDown", 0x51E0, 0x51E0, 0x76E0, 0xA100},
    KeyInfo{Key::kInsert, "Insert", 0x52E0, 0x52E0, 0x92E0, 0xA200},
    KeyInfo{Key::kDelete, "Delete", 0x53E0, 0x53E0, 0x93E0, 0xA300},
    // The numeric keypad.
    keypad_digit(Key::kKeypad7, "Keypad7", 0x47, 0x7700, 7),
    keypad_digit(Key::kKeypad8, "Keypad8", 0x48, 0x8D00, 8),
    keypad_digit(Key::kKeypad9, "Keypad9", 0x49, 0x8400, 9),
    KeyInfo{Key::kKeypadMinus, "KeypadMinus", 0x4A2D, 0x4A2D, 0x8E00, 0x4A00},
    keypad_digit(Key::kKeypad4, "Keypad4", 0x4B, 0x7300, 4),
    keypad_digit(Key::kKeypad5, "Keypad5", 0x4C, 0x8F00, 5),
    keypad_digit(Key::kKeypad6, "Keypad6", 0x4D, 0x7400, 6),
    KeyInfo{Key::kKeypadPlus, "KeypadPlus", 0x4E2B, 0x4E2B, 0x9000, 0x4E00},
    keypad_digit(Key::kKeypad1, "Keypad1", 0x4F, 0x7500, 1),
    keypad_digit(Key::kKeypad2, "Keypad2", 0x50, 0x9100, 2),
    keypad_digit(Key::kKeypad3, "Keypad3", 0x51, 0x7600, 3),
    keypad_digit(Key::kKeypad0, "Keypad0", 0x52, 0x9200, 0),
    KeyInfo{Key::kKeypadPeriod, "KeypadPeriod", 0x5300, 0x532E, 0x9300, 0, KeyRole::kNumPad},
    KeyInfo{Key::kKeypadMultiply, "KeypadMultiply", 0x372A, 0x372A, 0x9600, 0x3700},
    // The keypad's grey keys, stored with scan code E0h.
    KeyInfo{Key::kKeypadDivide, "KeypadDivide", 0xE02F, 0xE02F, 0x9500, 0xA400},
    KeyInfo{Key::kKeypadEnter, "KeypadEnter", 0xE00D, 0xE00D, 0xE00A, 0xA600},
    modifier(Key::kLeftShift, "LeftShift", KeyRole::kShift),
    modifier(Key::kRightShift, "RightShift", KeyRole::kShift),
    modifier(Key::kLeftCtrl, "LeftCtrl", KeyRole::kCtrl),
    modifier(Key::kRightCtrl, "RightCtrl", KeyRole::kCtrl),
    modifier(Key::kLeftAlt, "LeftAlt", KeyRole::kAlt),
    modifier(Key::kRightAlt, "RightAlt", KeyRole::kAlt),
    modifier(Key::kCapsLock, "CapsLock", KeyRole::kCapsLock),
    modifier(Key::kNumLock, "NumLock", KeyRole::kNumLock),
};

// The letters, row by row: their scan codes run on from the row's first; lower case plain, upper
// case shifted, the control code with Ctrl, the scan code alone with Alt.
struct LetterRow {
  std::string_view letters;
  Key first;
  uint8_t scan;
};
constexpr LetterRow kLetterRows[] = {
    {"QWERTYUIOP", Key::kQ, 0x10}, {"ASDFGHJKL", Key::kA, 0x1E}, {"ZXCVBNM", Key::kZ, 0x2C}};

constexpr size_t kKeyCount = static_cast<size_t>(Key::kNumLock) + 1;

// Every key, in the order of the Key enumeration: the main block first, so that typing a
// character takes the first key that carries it.
constexpr std::array<KeyInfo, kKeyCount> all_keys() {
  std::array<KeyInfo, kKeyCount> keys{};
  for (const KeyInfo& k : kOthers) keys[static_cast<size_t>(k.key)] = k;
  for (const LetterRow& row : kLetterRows) {
    for (size_t i = 0; i < row.letters.size(); ++i) {
      const auto upper = static_cast<uint8_t>(row.letters[i]);
      const auto lower = static_cast<uint8_t>(upper - 'A' + 'a');
      const auto scan = static_cast<uint8_t>(row.scan + i);
      const auto key = static_cast<Key>(static_cast<size_t>(row.first) + i);
      keys[static_cast<size_t>(key)] = {key,
                                        row.letters.substr(i, 1),
                                        w(scan, lower),
                                        w(scan, upper),
                                        w(scan, static_cast<uint8_t>(lower - 0x60)),
                                        w(scan, 0),
                                        KeyRole::kLetter};
    }
  }
  return keys;
}
constexpr std::array<KeyInfo, kKeyCount> kKeys = all_keys();

constexpr bool complete() {
  for (size_t i = 0; i < kKeys.size(); ++i) {
    if (static_cast<size_t>(kKeys[i].key) != i || kKeys[i].name.empty()) return false;
  }
  return true;
}
static_assert(complete(), "every key has its entry");

}  // namespace key_table

inline const KeyInfo& key_info(Key key) {
  return key_table::kKeys[static_cast<size_t>(key)];
}

}  // namespace pc
