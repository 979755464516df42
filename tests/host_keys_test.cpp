// Script key names and typed characters to the strokes that give the words the PC keyboard
// stores for the BIOS.
#include <gtest/gtest.h>

#include "host/script.h"
#include "tests/harness.h"

namespace {

// The one word that `strokes` store on a fresh machine.
std::optional<uint16_t> word_of(const std::vector<pc::KeyStroke>& strokes) {
  const std::vector<uint16_t> words =
      testing_pc::stored_words([&](pc::Machine& m) { testing_pc::strokes(m, strokes); });
  if (words.size() != 1) return std::nullopt;
  return words[0];
}

std::optional<uint16_t> key_word_for_name(std::string_view name) {
  const auto strokes = host::key_strokes(name);
  if (!strokes) return std::nullopt;
  return word_of(*strokes);
}

std::optional<uint16_t> key_word_for_char(char32_t c) {
  const auto strokes = pc::strokes_typing(c);
  if (!strokes) return std::nullopt;
  return word_of(*strokes);
}

TEST(HostKeys, ScriptNamesGiveTheUnshiftedWord) {
  const std::pair<const char*, uint16_t> cases[] = {
      {"Esc", 0x011B},
      {"Enter", 0x1C0D},
      {"Space", 0x3920},
      {"Tab", 0x0F09},
      {"Backspace", 0x0E08},
      {"A", 0x1E61},
      {"a", 0x1E61},
      {"Q", 0x1071},
      {"P", 0x1970},
      {"L", 0x266C},
      {"Z", 0x2C7A},
      {"M", 0x326D},
      {"1", 0x0231},
      {"9", 0x0A39},
      {"0", 0x0B30},
      {"F1", 0x3B00},
      {"F10", 0x4400},
      {"F11", 0x8500},
      {"F12", 0x8600},
      {"esc", 0x011B},
      // The grey cursor keys store E0h; the BIOS's AH=00h gives them as 4800h and so on.
      {"Up", 0x48E0},
      {"Down", 0x50E0},
      {"Left", 0x4BE0},
      {"Right", 0x4DE0},
      // Alt with the keypad: scan code 0, the character code typed.
      {"Alt+1", 0x0001},
      {"Alt+65", 0x0041},
      {"Alt+255", 0x00FF},
      {"alt+130", 0x0082},
  };
  for (const auto& [name, word] : cases) {
    const auto got = key_word_for_name(name);
    ASSERT_TRUE(got) << name;
    EXPECT_EQ(*got, word) << name;
  }
}

TEST(HostKeys, UnknownNamesAndImpossibleAltCodesAreRefused) {
  for (const char* name : {"", "Escape", "F13", "F0", "AA", "Alt+", "Alt+0", "Alt+256", "Alt+1000",
                           "Alt+x", "Alt+-1", "Alt+ 5"}) {
    EXPECT_FALSE(host::key_strokes(name)) << name;
  }
}

TEST(HostKeys, TypedCharactersGiveTheirKeyWithShiftWhereNeeded) {
  const std::pair<char32_t, uint16_t> cases[] = {
      {U'a', 0x1E61},
      {U'A', 0x1E41},
      {U'y', 0x1579},
      {U'Y', 0x1559},
      {U'z', 0x2C7A},
      {U'0', 0x0B30},
      {U'1', 0x0231},
      {U'!', 0x0221},
      {U'@', 0x0340},
      {U'#', 0x0423},
      {U'$', 0x0524},
      {U'%', 0x0625},
      {U'^', 0x075E},
      {U'&', 0x0826},
      {U'*', 0x092A},
      {U'(', 0x0A28},
      {U')', 0x0B29},
      {U'-', 0x0C2D},
      {U'_', 0x0C5F},
      {U'=', 0x0D3D},
      {U'+', 0x0D2B},
      {U'[', 0x1A5B},
      {U'{', 0x1A7B},
      {U']', 0x1B5D},
      {U'}', 0x1B7D},
      {U';', 0x273B},
      {U':', 0x273A},
      {U'\'', 0x2827},
      {U'"', 0x2822},
      {U'`', 0x2960},
      {U'~', 0x297E},
      {U'\\', 0x2B5C},
      {U'|', 0x2B7C},
      {U',', 0x332C},
      {U'<', 0x333C},
      {U'.', 0x342E},
      {U'>', 0x343E},
      {U'/', 0x352F},
      {U'?', 0x353F},
      {U' ', 0x3920},
      {U'\t', 0x0F09},
      // Code page 437 beyond ASCII: Alt and the keypad, scan code 0.
      {U'\u00E9', 0x0082},
      {U'\u2554', 0x00C9},
      {U'\u263A', 0x0001},
      {U'\u00A0', 0x00FF},
  };
  for (const auto& [c, word] : cases) {
    const auto got = key_word_for_char(c);
    ASSERT_TRUE(got) << static_cast<uint32_t>(c);
    EXPECT_EQ(*got, word) << static_cast<uint32_t>(c);
  }
  for (char32_t c : {U'\0', U'\n', U'\u20AC', U'\U0001F600'}) {
    EXPECT_FALSE(pc::strokes_typing(c)) << static_cast<uint32_t>(c);
  }
}

}  // namespace
