#include "pc/keys.h"

#include <cctype>
#include <string>

#include "pc/font.h"
#include "pc/key_table.h"

namespace pc {

namespace {

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

constexpr Key kKeypadDigits[10] = {Key::kKeypad0, Key::kKeypad1, Key::kKeypad2, Key::kKeypad3,
                                   Key::kKeypad4, Key::kKeypad5, Key::kKeypad6, Key::kKeypad7,
                                   Key::kKeypad8, Key::kKeypad9};

}  // namespace

std::string_view key_name(Key key) {
  return key_info(key).name;
}

std::optional<Key> key_named(std::string_view name) {
  for (const KeyInfo& k : key_table::kKeys) {
    if (same_name(k.name, name)) return k.key;
  }
  return std::nullopt;
}

std::vector<KeyStroke> alt_keypad_strokes(uint8_t code) {
  std::vector<KeyStroke> strokes = {{Key::kLeftAlt, true}};
  for (const char digit : std::to_string(code)) {
    const Key key = kKeypadDigits[digit - '0'];
    strokes.push_back({key, true});
    strokes.push_back({key, false});
  }
  strokes.push_back({Key::kLeftAlt, false});
  return strokes;
}

std::optional<std::vector<KeyStroke>> strokes_typing(char32_t c) {
  if (c == U'\t' || (c >= 0x20 && c < 0x7F)) {
    for (const KeyInfo& k : key_table::kKeys) {
      if ((k.plain & 0xFF) == c) {
        return std::vector<KeyStroke>{{k.key, true}, {k.key, false}};
      }
      if ((k.shift & 0xFF) == c) {
        return std::vector<KeyStroke>{
            {Key::kLeftShift, true}, {k.key, true}, {k.key, false}, {Key::kLeftShift, false}};
      }
    }
    return std::nullopt;
  }
  if (c == 0) return std::nullopt;
  // Beyond the keys: the code page 437 character, typed as its code with Alt and the keypad.
  for (int code = 1; code < 256; ++code) {
    if (code >= 0x20 && code < 0x7F) continue;
    if (kCodePage437[code] == c) return alt_keypad_strokes(static_cast<uint8_t>(code));
  }
  return std::nullopt;
}

}  // namespace pc
