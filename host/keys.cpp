#include "host/keys.h"

#include <array>
#include <cctype>
#include <charconv>

namespace pc {
extern const uint16_t kCodePage437[256];
}

namespace host {

namespace {

constexpr uint16_t w(uint8_t scan, uint8_t ch) {
  return static_cast<uint16_t>(scan << 8 | ch);
}

// A letter key: lower case plain, upper case shifted, control code with Ctrl, scan code alone
// with Alt.
constexpr PcKey letter(std::string_view name, uint8_t scan) {
  const auto lower = static_cast<uint8_t>(name[0] - 'A' + 'a');
  return {name,
          scan,
          w(scan, lower),
          w(scan, static_cast<uint8_t>(name[0])),
          w(scan, static_cast<uint8_t>(lower - 0x60)),
          w(scan, 0)};
}

// Words as the keyboard stores them in the BIOS buffer. The enhanced keyboard's extra forms are
// kept as stored (the grey keys' E0h, Alt's F0h, scan codes above 84h); the BIOS's AH=00h and
// AH=01h filter those, as a real BIOS does. The main block comes first: typing a character finds
// the first key that carries it.
constexpr std::array kKeys = {
    PcKey{"Esc", 0x01, 0x011B, 0x011B, 0x011B, 0x01F0},
    PcKey{"1", 0x02, 0x0231, 0x0221, 0, 0x7800},
    PcKey{"2", 0x03, 0x0332, 0x0340, 0x0300, 0x7900},
    PcKey{"3", 0x04, 0x0433, 0x0423, 0, 0x7A00},
    PcKey{"4", 0x05, 0x0534, 0x0524, 0, 0x7B00},
    PcKey{"5", 0x06, 0x0635, 0x0625, 0, 0x7C00},
    PcKey{"6", 0x07, 0x0736, 0x075E, 0x071E, 0x7D00},
    PcKey{"7", 0x08, 0x0837, 0x0826, 0, 0x7E00},
    PcKey{"8", 0x09, 0x0938, 0x092A, 0, 0x7F00},
    PcKey{"9", 0x0A, 0x0A39, 0x0A28, 0, 0x8000},
    PcKey{"0", 0x0B, 0x0B30, 0x0B29, 0, 0x8100},
    PcKey{"Minus", 0x0C, 0x0C2D, 0x0C5F, 0x0C1F, 0x8200},
    PcKey{"Equals", 0x0D, 0x0D3D, 0x0D2B, 0, 0x8300},
    PcKey{"Backspace", 0x0E, 0x0E08, 0x0E08, 0x0E7F, 0x0EF0},
    PcKey{"Tab", 0x0F, 0x0F09, 0x0F00, 0x9400, 0xA500},
    letter("Q", 0x10),
    letter("W", 0x11),
    letter("E", 0x12),
    letter("R", 0x13),
    letter("T", 0x14),
    letter("Y", 0x15),
    letter("U", 0x16),
    letter("I", 0x17),
    letter("O", 0x18),
    letter("P", 0x19),
    PcKey{"LeftBracket", 0x1A, 0x1A5B, 0x1A7B, 0x1A1B, 0x1AF0},
    PcKey{"RightBracket", 0x1B, 0x1B5D, 0x1B7D, 0x1B1D, 0x1BF0},
    PcKey{"Enter", 0x1C, 0x1C0D, 0x1C0D, 0x1C0A, 0},
    letter("A", 0x1E),
    letter("S", 0x1F),
    letter("D", 0x20),
    letter("F", 0x21),
    letter("G", 0x22),
    letter("H", 0x23),
    letter("J", 0x24),
    letter("K", 0x25),
    letter("L", 0x26),
    PcKey{"Semicolon", 0x27, 0x273B, 0x273A, 0, 0x27F0},
    PcKey{"Quote", 0x28, 0x2827, 0x2822, 0, 0x28F0},
    PcKey{"Backquote", 0x29, 0x2960, 0x297E, 0, 0x29F0},
    PcKey{"Backslash", 0x2B, 0x2B5C, 0x2B7C, 0x2B1C, 0x2BF0},
    letter("Z", 0x2C),
    letter("X", 0x2D),
    letter("C", 0x2E),
    letter("V", 0x2F),
    letter("B", 0x30),
    letter("N", 0x31),
    letter("M", 0x32),
    PcKey{"Comma", 0x33, 0x332C, 0x333C, 0, 0x33F0},
    PcKey{"Period", 0x34, 0x342E, 0x343E, 0, 0x34F0},
    PcKey{"Slash", 0x35, 0x352F, 0x353F, 0, 0x35F0},
    PcKey{"Space", 0x39, 0x3920, 0x3920, 0x3920, 0x3920},
    PcKey{"F1", 0x3B, 0x3B00, 0x5400, 0x5E00, 0x6800},
    PcKey{"F2", 0x3C, 0x3C00, 0x5500, 0x5F00, 0x6900},
    PcKey{"F3", 0x3D, 0x3D00, 0x5600, 0x6000, 0x6A00},
    PcKey{"F4", 0x3E, 0x3E00, 0x5700, 0x6100, 0x6B00},
    PcKey{"F5", 0x3F, 0x3F00, 0x5800, 0x6200, 0x6C00},
    PcKey{"F6", 0x40, 0x4000, 0x5900, 0x6300, 0x6D00},
    PcKey{"F7", 0x41, 0x4100, 0x5A00, 0x6400, 0x6E00},
    PcKey{"F8", 0x42, 0x4200, 0x5B00, 0x6500, 0x6F00},
    PcKey{"F9", 0x43, 0x4300, 0x5C00, 0x6600, 0x7000},
    PcKey{"F10", 0x44, 0x4400, 0x5D00, 0x6700, 0x7100},
    PcKey{"F11", 0x57, 0x8500, 0x8700, 0x8900, 0x8B00},
    PcKey{"F12", 0x58, 0x8600, 0x8800, 0x8A00, 0x8C00},
    // The grey cursor block (E0h prefix): stored with E0h as the character.
    PcKey{"Up", 0x48, 0x48E0, 0x48E0, 0x8DE0, 0x9800},
    PcKey{"Down", 0x50, 0x50E0, 0x50E0, 0x91E0, 0xA000},
    PcKey{"Left", 0x4B, 0x4BE0, 0x4BE0, 0x73E0, 0x9B00},
    PcKey{"Right", 0x4D, 0x4DE0, 0x4DE0, 0x74E0, 0x9D00},
    PcKey{"Home", 0x47, 0x47E0, 0x47E0, 0x77E0, 0x9700},
    PcKey{"End", 0x4F, 0x4FE0, 0x4FE0, 0x75E0, 0x9F00},
    PcKey{"PageUp", 0x49, 0x49E0, 0x49E0, 0x84E0, 0x9900},
    PcKey{"PageDown", 0x51, 0x51E0, 0x51E0, 0x76E0, 0xA100},
    PcKey{"Insert", 0x52, 0x52E0, 0x52E0, 0x92E0, 0xA200},
    PcKey{"Delete", 0x53, 0x53E0, 0x53E0, 0x93E0, 0xA300},
};

// The numeric keypad with Num Lock off; its Shift column is what Num Lock gives. With Alt the
// digits feed the BIOS's Alt+numpad code instead (the frontend handles that).
constexpr std::array kKeypad = {
    std::pair{'7', PcKey{"Keypad7", 0x47, 0x4700, 0x4737, 0x7700, 0}},
    std::pair{'8', PcKey{"Keypad8", 0x48, 0x4800, 0x4838, 0x8D00, 0}},
    std::pair{'9', PcKey{"Keypad9", 0x49, 0x4900, 0x4939, 0x8400, 0}},
    std::pair{'-', PcKey{"KeypadMinus", 0x4A, 0x4A2D, 0x4A2D, 0x8E00, 0x4A00}},
    std::pair{'4', PcKey{"Keypad4", 0x4B, 0x4B00, 0x4B34, 0x7300, 0}},
    std::pair{'5', PcKey{"Keypad5", 0x4C, 0x4C00, 0x4C35, 0x8F00, 0}},
    std::pair{'6', PcKey{"Keypad6", 0x4D, 0x4D00, 0x4D36, 0x7400, 0}},
    std::pair{'+', PcKey{"KeypadPlus", 0x4E, 0x4E2B, 0x4E2B, 0x9000, 0x4E00}},
    std::pair{'1', PcKey{"Keypad1", 0x4F, 0x4F00, 0x4F31, 0x7500, 0}},
    std::pair{'2', PcKey{"Keypad2", 0x50, 0x5000, 0x5032, 0x9100, 0}},
    std::pair{'3', PcKey{"Keypad3", 0x51, 0x5100, 0x5133, 0x7600, 0}},
    std::pair{'0', PcKey{"Keypad0", 0x52, 0x5200, 0x5230, 0x9200, 0}},
    std::pair{'.', PcKey{"KeypadPeriod", 0x53, 0x5300, 0x532E, 0x9300, 0}},
    std::pair{'*', PcKey{"KeypadMultiply", 0x37, 0x372A, 0x372A, 0x9600, 0x3700}},
    // Grey keypad keys as the BIOS's AH=00h returns them (a stored E0h scan code would be
    // dropped there).
    std::pair{'/', PcKey{"KeypadDivide", 0x35, 0x352F, 0x352F, 0x9500, 0xA400}},
    std::pair{'\r', PcKey{"KeypadEnter", 0x1C, 0x1C0D, 0x1C0D, 0x1C0A, 0xA600}},
};

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

std::optional<uint16_t> key_word(const PcKey& key, Modifier mod) {
  uint16_t v = 0;
  switch (mod) {
    case Modifier::kNone:
      v = key.plain;
      break;
    case Modifier::kShift:
      v = key.shift;
      break;
    case Modifier::kCtrl:
      v = key.ctrl;
      break;
    case Modifier::kAlt:
      v = key.alt;
      break;
  }
  if (v == 0) return std::nullopt;
  return v;
}

const PcKey* find_key(std::string_view name) {
  for (const PcKey& k : kKeys) {
    if (same_name(k.name, name)) return &k;
  }
  return nullptr;
}

const PcKey* find_keypad_key(char label) {
  for (const auto& [l, k] : kKeypad) {
    if (l == label) return &k;
  }
  return nullptr;
}

std::optional<uint16_t> key_word_for_name(std::string_view name) {
  if (name.size() > 4 && same_name(name.substr(0, 4), "Alt+")) {
    const std::string_view digits = name.substr(4);
    if (digits.empty() || digits.size() > 3) return std::nullopt;
    unsigned code = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
    if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    // The BIOS stores nothing for a code that comes out as 0 (mod 256).
    if (code == 0 || code > 255) return std::nullopt;
    return static_cast<uint16_t>(code);
  }
  if (const PcKey* k = find_key(name)) return k->plain;
  return std::nullopt;
}

std::optional<uint16_t> key_word_for_char(char32_t c) {
  if (c == U'\t' || (c >= 0x20 && c < 0x7F)) {
    for (const PcKey& k : kKeys) {
      if ((k.plain & 0xFF) == c) return k.plain;
      if ((k.shift & 0xFF) == c) return k.shift;
    }
    return std::nullopt;
  }
  if (c == 0) return std::nullopt;
  // Beyond the keys: the code page 437 character, typed as its code with Alt and the keypad.
  for (int code = 1; code < 256; ++code) {
    if (code >= 0x20 && code < 0x7F) continue;
    if (pc::kCodePage437[code] == c) return static_cast<uint16_t>(code);
  }
  return std::nullopt;
}

}  // namespace host
