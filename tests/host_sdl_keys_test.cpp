// Host key events to BIOS words: modifiers, locks, layouts, the keypad with Alt, and the keys the
// window keeps for itself.
#include <gtest/gtest.h>

#include "host/sdl_keys.h"

namespace {

using host::HostKey;
using host::KeyTranslator;

constexpr uint16_t kNoKey = 0xFFFF;

uint16_t down(SDL_Scancode sc, SDL_Keycode sym, uint16_t mod) {
  KeyTranslator t;
  return t.key_down(sc, sym, mod).value_or(kNoKey);
}

TEST(HostSdlKeys, KeysGiveTheWordsOfAPcKeyboard) {
  struct Case {
    SDL_Scancode sc;
    SDL_Keycode sym;
    uint16_t mod;
    uint16_t word;
  };
  const Case cases[] = {
      {SDL_SCANCODE_A, SDLK_a, KMOD_NONE, 0x1E61},
      {SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, 0x1E41},
      {SDL_SCANCODE_A, SDLK_a, KMOD_RSHIFT, 0x1E41},
      {SDL_SCANCODE_A, SDLK_a, KMOD_CAPS, 0x1E41},
      {SDL_SCANCODE_A, SDLK_a, KMOD_CAPS | KMOD_LSHIFT, 0x1E61},
      {SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL, 0x1E01},
      {SDL_SCANCODE_A, SDLK_a, KMOD_LALT, 0x1E00},
      {SDL_SCANCODE_A, SDLK_a, KMOD_LALT | KMOD_LCTRL, 0x1E00},
      {SDL_SCANCODE_Z, SDLK_z, KMOD_RCTRL, 0x2C1A},
      // Letters follow the host layout: the key marked A on a French keyboard sits where Q is.
      {SDL_SCANCODE_Q, SDLK_a, KMOD_NONE, 0x1E61},
      {SDL_SCANCODE_Y, SDLK_z, KMOD_LSHIFT, 0x2C5A},
      // A layout without Latin letters: the letter of the key's position.
      {SDL_SCANCODE_A, 0x0444, KMOD_NONE, 0x1E61},
      // Everything else goes by position, US layout; Caps Lock leaves it alone.
      {SDL_SCANCODE_1, SDLK_1, KMOD_NONE, 0x0231},
      {SDL_SCANCODE_1, SDLK_1, KMOD_LSHIFT, 0x0221},
      {SDL_SCANCODE_1, SDLK_1, KMOD_CAPS, 0x0231},
      {SDL_SCANCODE_1, SDLK_1, KMOD_LALT, 0x7800},
      {SDL_SCANCODE_2, SDLK_2, KMOD_LCTRL, 0x0300},
      {SDL_SCANCODE_6, SDLK_6, KMOD_LCTRL, 0x071E},
      {SDL_SCANCODE_0, SDLK_0, KMOD_LALT, 0x8100},
      {SDL_SCANCODE_1, SDLK_AMPERSAND, KMOD_NONE, 0x0231},
      {SDL_SCANCODE_MINUS, SDLK_MINUS, KMOD_LSHIFT, 0x0C5F},
      {SDL_SCANCODE_SLASH, SDLK_SLASH, KMOD_LSHIFT, 0x353F},
      {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, 0x011B},
      {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_LALT, 0x01F0},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, 0x1C0D},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LCTRL, 0x1C0A},
      {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_NONE, 0x0E08},
      {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_LCTRL, 0x0E7F},
      {SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT, 0x0F00},
      {SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_LALT, 0x3920},
      {SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, 0x3B00},
      {SDL_SCANCODE_F1, SDLK_F1, KMOD_LSHIFT, 0x5400},
      {SDL_SCANCODE_F1, SDLK_F1, KMOD_LCTRL, 0x5E00},
      {SDL_SCANCODE_F1, SDLK_F1, KMOD_LALT, 0x6800},
      {SDL_SCANCODE_F10, SDLK_F10, KMOD_NONE, 0x4400},
      {SDL_SCANCODE_F11, SDLK_F11, KMOD_NONE, 0x8500},
      {SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, 0x48E0},
      {SDL_SCANCODE_UP, SDLK_UP, KMOD_LCTRL, 0x8DE0},
      {SDL_SCANCODE_DELETE, SDLK_DELETE, KMOD_NONE, 0x53E0},
      // The keypad: Num Lock gives digits, Shift turns it back.
      {SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NONE, 0x4800},
      {SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM, 0x4838},
      {SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM | KMOD_LSHIFT, 0x4800},
      {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NUM, 0x532E},
      {SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, KMOD_NUM, 0x4E2B},
      {SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, KMOD_NONE, 0x352F},
      {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NONE, 0x1C0D},
      // Keys that store no word.
      {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, kNoKey},
      {SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT, kNoKey},
      {SDL_SCANCODE_3, SDLK_3, KMOD_LCTRL, kNoKey},
      {SDL_SCANCODE_RETURN2, 0, KMOD_NONE, kNoKey},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(down(c.sc, c.sym, c.mod), c.word)
        << SDL_GetScancodeName(c.sc) << " mod " << std::hex << c.mod;
  }
}

TEST(HostSdlKeys, AltWithKeypadDigitsTypesTheCodeOnRelease) {
  struct Case {
    std::vector<SDL_Scancode> digits;
    uint16_t word;
  };
  const Case cases[] = {
      {{SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_3, SDL_SCANCODE_KP_0}, 0x0082},
      {{SDL_SCANCODE_KP_6, SDL_SCANCODE_KP_5}, 0x0041},
      // The BIOS keeps the code modulo 256; a code of 0 stores nothing.
      {{SDL_SCANCODE_KP_3, SDL_SCANCODE_KP_0, SDL_SCANCODE_KP_0}, 0x002C},
      {{SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_5, SDL_SCANCODE_KP_6}, kNoKey},
      {{SDL_SCANCODE_KP_0}, kNoKey},
      {{}, kNoKey},
  };
  for (const Case& c : cases) {
    KeyTranslator t;
    for (SDL_Scancode d : c.digits) {
      // With Num Lock either way, the digits only build the code.
      EXPECT_FALSE(t.key_down(d, SDLK_UNKNOWN, KMOD_LALT | KMOD_NUM));
      EXPECT_FALSE(t.key_up(d));
    }
    EXPECT_EQ(t.key_up(SDL_SCANCODE_LALT).value_or(kNoKey), c.word);
    // Released once: the next Alt release types nothing.
    EXPECT_FALSE(t.key_up(SDL_SCANCODE_RALT));
  }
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
      {SDL_SCANCODE_F11, KMOD_NONE, HostKey::kNone},
  };
  for (const auto& [sc, mod, key] : cases) {
    EXPECT_EQ(host::host_key(sc, mod), key) << SDL_GetScancodeName(sc) << " " << std::hex << mod;
  }
}

}  // namespace
