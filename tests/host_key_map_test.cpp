// The host keyboard as the PC's, by the keys' places as the web names them: layouts, places, the
// keypad and the modifiers, and the keys the window and the page keep for themselves.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/key_map.h"

namespace {

using host::HostKey;
using pc::Key;

TEST(HostKeyMap, HostKeysAreThePcKeysInTheirPlace) {
  struct Case {
    const char* code;
    char32_t typed;
    std::optional<Key> key;
  };
  const Case cases[] = {
      {"KeyA", U'a', Key::kA},
      {"KeyZ", U'Z', Key::kZ},
      // Letters follow the host layout: the key marked A on a French keyboard sits where Q is.
      {"KeyQ", U'a', Key::kA},
      {"KeyY", U'z', Key::kZ},
      {"Semicolon", U'm', Key::kM},
      // A layout without Latin letters: the letter of the key's place.
      {"KeyA", U'\u0444', Key::kA},
      {"KeyA", 0, Key::kA},
      // Everything else goes by its place, US layout.
      {"Digit1", U'1', Key::k1},
      {"Digit1", U'&', Key::k1},
      {"Digit0", U'0', Key::k0},
      {"Minus", U'-', Key::kMinus},
      {"Equal", U'=', Key::kEquals},
      {"Slash", U'!', Key::kSlash},
      {"Backquote", U'`', Key::kBackquote},
      {"IntlBackslash", U'<', Key::kBackslash},
      {"Escape", 0, Key::kEsc},
      {"Enter", 0, Key::kEnter},
      {"Backspace", 0, Key::kBackspace},
      {"Tab", 0, Key::kTab},
      {"Space", U' ', Key::kSpace},
      {"F1", 0, Key::kF1},
      {"F12", 0, Key::kF12},
      {"ArrowUp", 0, Key::kUp},
      {"PageDown", 0, Key::kPageDown},
      {"Delete", 0, Key::kDelete},
      // The keypad's keys are its own, apart from the grey block and the main keyboard.
      {"Numpad8", U'8', Key::kKeypad8},
      {"NumpadDecimal", U'.', Key::kKeypadPeriod},
      {"NumpadDivide", U'/', Key::kKeypadDivide},
      {"NumpadEnter", 0, Key::kKeypadEnter},
      {"ShiftLeft", 0, Key::kLeftShift},
      {"ControlRight", 0, Key::kRightCtrl},
      {"AltLeft", 0, Key::kLeftAlt},
      {"AltRight", 0, Key::kRightAlt},
      // The locks follow the host's state instead; keys the PC keyboard lacks are none.
      {"CapsLock", 0, std::nullopt},
      {"NumLock", 0, std::nullopt},
      {"MetaLeft", 0, std::nullopt},
      {"Key", 0, std::nullopt},
      {"KeyAB", 0, std::nullopt},
      {"", 0, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(host::pc_key(c.code, c.typed), c.key) << c.code;
}

TEST(HostKeyMap, WindowKeysAreTakenBeforeTheProgramSeesThem) {
  struct Case {
    const char* code;
    host::KeyModifiers mods;
    HostKey key;
  };
  const Case cases[] = {
      {"Enter", {.alt = true}, HostKey::kToggleFullscreen},
      {"NumpadEnter", {.alt = true}, HostKey::kToggleFullscreen},
      {"Enter", {.shift = true, .alt = true}, HostKey::kToggleFullscreen},
      {"F12", {}, HostKey::kScreenshot},
      {"PrintScreen", {}, HostKey::kScreenshot},
      {"PrintScreen", {.alt = true}, HostKey::kScreenshot},
      {"F12", {.shift = true}, HostKey::kRecord},
      {"Enter", {}, HostKey::kNone},
      {"Enter", {.ctrl = true}, HostKey::kNone},
      {"F12", {.ctrl = true}, HostKey::kNone},
      {"F12", {.shift = true, .alt = true}, HostKey::kNone},
      {"F11", {}, HostKey::kInsideView},
      {"F11", {.shift = true}, HostKey::kInsideView},
      {"F11", {.alt = true}, HostKey::kNone},
      {"F10", {}, HostKey::kNone},
      // The player's keys: pause, mute and volume, none a key the programs read.
      {"Pause", {}, HostKey::kPause},
      {"Pause", {.alt = true}, HostKey::kPause},
      {"F11", {.ctrl = true}, HostKey::kMute},
      {"F11", {.ctrl = true, .alt = true}, HostKey::kNone},
      {"AudioVolumeMute", {}, HostKey::kMute},
      {"ArrowUp", {.ctrl = true}, HostKey::kVolumeUp},
      {"ArrowDown", {.ctrl = true}, HostKey::kVolumeDown},
      {"ArrowUp", {.ctrl = true, .alt = true}, HostKey::kNone},
      {"ArrowUp", {}, HostKey::kNone},
      {"ArrowDown", {.shift = true}, HostKey::kNone},
      {"AudioVolumeUp", {}, HostKey::kVolumeUp},
      {"AudioVolumeDown", {.shift = true}, HostKey::kVolumeDown},
      // The full stop runs one frame only while the PC is stopped; otherwise it is the PC's.
      {"Period", {}, HostKey::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::host_key(c.code, c.mods), c.key)
        << c.code << " shift " << c.mods.shift << " ctrl " << c.mods.ctrl << " alt " << c.mods.alt;
  }
  struct Paused {
    const char* code;
    host::KeyModifiers mods;
    HostKey key;
  };
  const Paused paused[] = {
      {"Period", {}, HostKey::kStep},
      {"Period", {.shift = true}, HostKey::kStep},
      {"Period", {.ctrl = true}, HostKey::kNone},
      {"Pause", {}, HostKey::kPause},
      {"F12", {}, HostKey::kScreenshot},
      {"Space", {}, HostKey::kNone},
  };
  for (const Paused& c : paused) EXPECT_EQ(host::host_key(c.code, c.mods, true), c.key) << c.code;
}

}  // namespace
