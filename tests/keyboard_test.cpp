// The emulated keyboard: the words the BIOS stores for each key in each shift state, the locks,
// and Alt with the keypad.
#include <gtest/gtest.h>

#include <string_view>
#include <utility>
#include <vector>

#include "tests/harness.h"

namespace {

using pc::Key;
using testing_pc::press;
using testing_pc::stored_words;

// The words stored for `keys`: key names, each held down while the next goes down (the last
// pressed and let go), after "caps" or "num" for the lock states.
std::vector<uint16_t> words_of(std::string_view keys) {
  bool caps = false, num = false;
  std::vector<Key> held;
  while (!keys.empty()) {
    const size_t blank = keys.find(' ');
    const std::string_view name = keys.substr(0, blank);
    keys.remove_prefix(blank == std::string_view::npos ? keys.size() : blank + 1);
    if (name == "caps") {
      caps = true;
    } else if (name == "num") {
      num = true;
    } else {
      held.push_back(pc::key_named(name).value());
    }
  }
  return stored_words([&](pc::Machine& m) {
    m.set_locks(caps, num);
    for (const Key k : held) m.key({k, true});
    for (auto k = held.rbegin(); k != held.rend(); ++k) m.key({*k, false});
  });
}

constexpr int kNone = -1;

TEST(Keyboard, KeysGiveTheWordsOfAPcKeyboard) {
  const std::pair<const char*, int> cases[] = {
      {"A", 0x1E61},
      {"LeftShift A", 0x1E41},
      {"RightShift A", 0x1E41},
      {"caps A", 0x1E41},
      {"caps LeftShift A", 0x1E61},
      {"LeftCtrl A", 0x1E01},
      {"LeftAlt A", 0x1E00},
      // Alt wins over Ctrl, Ctrl over Shift.
      {"LeftAlt LeftCtrl A", 0x1E00},
      {"LeftShift RightCtrl Z", 0x2C1A},
      // Caps Lock leaves all but the letters alone.
      {"1", 0x0231},
      {"LeftShift 1", 0x0221},
      {"caps 1", 0x0231},
      {"LeftAlt 1", 0x7800},
      {"LeftCtrl 2", 0x0300},
      {"LeftCtrl 6", 0x071E},
      {"RightAlt 0", 0x8100},
      {"LeftShift Minus", 0x0C5F},
      {"LeftShift Slash", 0x353F},
      {"Esc", 0x011B},
      {"LeftAlt Esc", 0x01F0},
      {"Enter", 0x1C0D},
      {"LeftCtrl Enter", 0x1C0A},
      {"Backspace", 0x0E08},
      {"LeftCtrl Backspace", 0x0E7F},
      {"LeftShift Tab", 0x0F00},
      {"LeftAlt Space", 0x3920},
      {"F1", 0x3B00},
      {"LeftShift F1", 0x5400},
      {"LeftCtrl F1", 0x5E00},
      {"LeftAlt F1", 0x6800},
      {"F10", 0x4400},
      {"F11", 0x8500},
      {"Up", 0x48E0},
      {"LeftCtrl Up", 0x8DE0},
      {"Delete", 0x53E0},
      // The keypad: Num Lock gives digits, Shift turns it back.
      {"Keypad8", 0x4800},
      {"num Keypad8", 0x4838},
      {"num LeftShift Keypad8", 0x4800},
      {"num KeypadPeriod", 0x532E},
      {"num KeypadPlus", 0x4E2B},
      // The keypad's grey keys, stored as the enhanced keyboard stores them.
      {"KeypadDivide", 0xE02F},
      {"KeypadEnter", 0xE00D},
      // Keys that store no word.
      {"LeftShift", kNone},
      {"LeftAlt", kNone},
      {"LeftCtrl 3", kNone}};
  for (const auto& [keys, word] : cases) {
    const std::vector<uint16_t> expected = word == kNone
                                               ? std::vector<uint16_t>{}
                                               : std::vector<uint16_t>{static_cast<uint16_t>(word)};
    EXPECT_EQ(words_of(keys), expected) << keys;
  }
}

TEST(Keyboard, TheLockKeysTurnAtTheirMakeOnly) {
  // Caps Lock pressed and let go turns the letters; held down and repeating it turns them once.
  EXPECT_EQ(stored_words([](pc::Machine& m) {
              press(m, {Key::kCapsLock});
              press(m, {Key::kA});
              m.key({Key::kCapsLock, true});
              m.key({Key::kCapsLock, true});
              m.key({Key::kCapsLock, false});
              press(m, {Key::kA});
              press(m, {Key::kNumLock});
              press(m, {Key::kKeypad1});
            }),
            (std::vector<uint16_t>{0x1E41, 0x1E61, 0x4F31}));
}

TEST(Keyboard, AltWithKeypadDigitsTypesTheCodeOnRelease) {
  struct AltCase {
    std::vector<Key> digits;
    std::vector<uint16_t> words;
  };
  const AltCase cases[] = {
      {{Key::kKeypad1, Key::kKeypad3, Key::kKeypad0}, {0x0082}},
      {{Key::kKeypad6, Key::kKeypad5}, {0x0041}},
      // The BIOS keeps the code modulo 256; a code of 0 stores nothing.
      {{Key::kKeypad3, Key::kKeypad0, Key::kKeypad0}, {0x002C}},
      {{Key::kKeypad2, Key::kKeypad5, Key::kKeypad6}, {}},
      {{Key::kKeypad0}, {}},
      {{}, {}},
  };
  for (const AltCase& c : cases) {
    for (const bool num : {false, true}) {
      // With Num Lock either way, the digits only build the code; the second Alt let go types
      // nothing more.
      EXPECT_EQ(stored_words([&](pc::Machine& m) {
                  m.set_locks(false, num);
                  m.key({Key::kLeftAlt, true});
                  for (const Key d : c.digits) press(m, {d});
                  m.key({Key::kLeftAlt, false});
                  m.key({Key::kRightAlt, true});
                  m.key({Key::kRightAlt, false});
                }),
                c.words)
          << c.digits.size() << " digits, num " << num;
    }
  }
}

TEST(Keyboard, KeysAreNamedAsScriptsWriteThem) {
  for (const char* name : {"Esc", "esc", "F12", "Up", "Keypad7", "LeftShift", "capslock"}) {
    const auto key = pc::key_named(name);
    ASSERT_TRUE(key) << name;
    EXPECT_TRUE(pc::key_named(pc::key_name(*key)) == key) << name;
  }
  for (const char* name : {"", "Escape", "F13", "F0", "AA", "Keypad", "Shift"}) {
    EXPECT_FALSE(pc::key_named(name)) << name;
  }
}

}  // namespace
