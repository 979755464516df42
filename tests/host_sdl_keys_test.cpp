// Host keys to the PC's: layouts, positions, the keypad and the modifiers, and the keys the window
// keeps for itself.
#include <gtest/gtest.h>

#include <optional>
#include <tuple>

#include "host/window/sdl_keys.h"

namespace {

using host::HostKey;
using pc::Key;

TEST(HostSdlKeys, HostKeysAreThePcKeysTheyStandFor) {
  const std::tuple<SDL_Scancode, SDL_Keycode, std::optional<Key>> cases[] = {
      {SDL_SCANCODE_A, SDLK_a, Key::kA},
      {SDL_SCANCODE_Z, SDLK_z, Key::kZ},
      // Letters follow the host layout: the key marked A on a French keyboard sits where Q is.
      {SDL_SCANCODE_Q, SDLK_a, Key::kA},
      {SDL_SCANCODE_Y, SDLK_z, Key::kZ},
      // A layout without Latin letters: the letter of the key's position.
      {SDL_SCANCODE_A, 0x0444, Key::kA},
      // Everything else goes by position, US layout.
      {SDL_SCANCODE_1, SDLK_1, Key::k1},
      {SDL_SCANCODE_1, SDLK_AMPERSAND, Key::k1},
      {SDL_SCANCODE_0, SDLK_0, Key::k0},
      {SDL_SCANCODE_MINUS, SDLK_MINUS, Key::kMinus},
      {SDL_SCANCODE_SLASH, SDLK_SLASH, Key::kSlash},
      {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, Key::kEsc},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, Key::kEnter},
      {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, Key::kBackspace},
      {SDL_SCANCODE_TAB, SDLK_TAB, Key::kTab},
      {SDL_SCANCODE_SPACE, SDLK_SPACE, Key::kSpace},
      {SDL_SCANCODE_F1, SDLK_F1, Key::kF1},
      {SDL_SCANCODE_F11, SDLK_F11, Key::kF11},
      {SDL_SCANCODE_UP, SDLK_UP, Key::kUp},
      {SDL_SCANCODE_DELETE, SDLK_DELETE, Key::kDelete},
      {SDL_SCANCODE_NONUSBACKSLASH, SDLK_LESS, Key::kBackslash},
      // The keypad's keys are its own, apart from the grey block and the main keyboard.
      {SDL_SCANCODE_KP_8, SDLK_KP_8, Key::kKeypad8},
      {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, Key::kKeypadPeriod},
      {SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, Key::kKeypadDivide},
      {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, Key::kKeypadEnter},
      {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, Key::kLeftShift},
      {SDL_SCANCODE_RCTRL, SDLK_RCTRL, Key::kRightCtrl},
      {SDL_SCANCODE_LALT, SDLK_LALT, Key::kLeftAlt},
      {SDL_SCANCODE_RALT, SDLK_RALT, Key::kRightAlt},
      // The locks follow the host's state instead; keys the PC keyboard lacks are none.
      {SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, std::nullopt},
      {SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, std::nullopt},
      {SDL_SCANCODE_RETURN2, 0, std::nullopt},
  };
  for (const auto& [sc, sym, key] : cases) {
    EXPECT_EQ(host::pc_key(sc, sym), key) << SDL_GetScancodeName(sc);
  }
}

// A name the key map does not know would make the key do nothing.
TEST(HostSdlKeys, EveryKeyTheWindowNamesIsOneTheKeyMapKnows) {
  int named = 0;
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
    const std::string_view code = host::key_code(static_cast<SDL_Scancode>(sc));
    if (code.empty()) continue;
    ++named;
    EXPECT_TRUE(host::pc_key(code, 0) || host::host_key(code, {}) != HostKey::kNone) << code;
  }
  EXPECT_GT(named, 90);
}

TEST(HostSdlKeys, WindowKeysAreTakenBeforeTheProgramSeesThem) {
  const std::tuple<SDL_Scancode, uint16_t, HostKey> cases[] = {
      {SDL_SCANCODE_RETURN, KMOD_LALT, HostKey::kToggleFullscreen},
      {SDL_SCANCODE_RETURN, KMOD_RALT, HostKey::kToggleFullscreen},
      {SDL_SCANCODE_KP_ENTER, KMOD_LALT, HostKey::kToggleFullscreen},
      {SDL_SCANCODE_F12, KMOD_NONE, HostKey::kScreenshot},
      {SDL_SCANCODE_F12, KMOD_NUM | KMOD_CAPS, HostKey::kScreenshot},
      {SDL_SCANCODE_PRINTSCREEN, KMOD_NONE, HostKey::kScreenshot},
      {SDL_SCANCODE_PRINTSCREEN, KMOD_LALT, HostKey::kScreenshot},
      {SDL_SCANCODE_RETURN, KMOD_NONE, HostKey::kNone},
      {SDL_SCANCODE_RETURN, KMOD_LCTRL, HostKey::kNone},
      {SDL_SCANCODE_F12, KMOD_LSHIFT, HostKey::kRecord},
      {SDL_SCANCODE_F12, KMOD_RSHIFT | KMOD_CAPS, HostKey::kRecord},
      {SDL_SCANCODE_F12, KMOD_LCTRL, HostKey::kNone},
      {SDL_SCANCODE_F12, KMOD_LSHIFT | KMOD_LALT, HostKey::kNone},
      {SDL_SCANCODE_F11, KMOD_NONE, HostKey::kInsideView},
      {SDL_SCANCODE_F11, KMOD_LCTRL, HostKey::kMute},
      {SDL_SCANCODE_F10, KMOD_NONE, HostKey::kNone},
      {SDL_SCANCODE_PAUSE, KMOD_NONE, HostKey::kPause},
      {SDL_SCANCODE_PAUSE, KMOD_LALT, HostKey::kPause},
      {SDL_SCANCODE_UP, KMOD_LCTRL, HostKey::kVolumeUp},
      {SDL_SCANCODE_DOWN, KMOD_RCTRL | KMOD_NUM, HostKey::kVolumeDown},
      {SDL_SCANCODE_MUTE, KMOD_NONE, HostKey::kMute},
      {SDL_SCANCODE_VOLUMEUP, KMOD_NONE, HostKey::kVolumeUp},
      {SDL_SCANCODE_PERIOD, KMOD_NONE, HostKey::kNone},
  };
  for (const auto& [sc, mod, key] : cases) {
    EXPECT_EQ(host::host_key(sc, mod), key) << SDL_GetScancodeName(sc) << " " << std::hex << mod;
  }
  EXPECT_EQ(host::host_key(SDL_SCANCODE_PERIOD, KMOD_NONE, true), HostKey::kStep);
}

}  // namespace
