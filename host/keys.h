// The PC keyboard as the BIOS sees it: which word (scan code << 8 | character) each key stores
// in the keyboard buffer, plain and with Shift, Ctrl or Alt held, for a US layout.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace host {

// One key of the 101-key keyboard. A word of 0 means the key gives nothing in that state.
struct PcKey {
  std::string_view name;  // as input scripts name it: "Esc", "A", "F1", "Up", ...
  uint8_t scan;           // set-1 make code
  uint16_t plain, shift, ctrl, alt;
};

enum class Modifier { kNone, kShift, kCtrl, kAlt };

// The word a key stores with the given modifier held, or nullopt when it stores none.
std::optional<uint16_t> key_word(const PcKey& key, Modifier mod);

// A key by its script name (case does not matter), e.g. "Esc", "q", "F12", "Left".
const PcKey* find_key(std::string_view name);

// The keypad keys, by the digit or sign printed on them ('0'..'9', '.', '+', '-', '*', '/',
// '\r' for the keypad's Enter). With Num Lock on, the Shift column is what they give.
const PcKey* find_keypad_key(char label);

// The word a script's key NAME stands for: a key's plain word, or for "Alt+NNN" (NNN 1..255) the
// character NNN typed on the numeric keypad with Alt held, stored with scan code 0.
std::optional<uint16_t> key_word_for_name(std::string_view name);

// The word that typing a character gives: the key that carries it on a US keyboard, with Shift
// where the character needs it; other characters of code page 437 come from Alt and the keypad
// (scan code 0). nullopt for characters the keyboard cannot produce.
std::optional<uint16_t> key_word_for_char(char32_t c);

}  // namespace host
