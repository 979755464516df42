// Text from outside: strict UTF-8, and input shown in messages without reaching the terminal.
#include <gtest/gtest.h>

#include "host/text.h"

namespace {

TEST(HostText, Utf8DecodesEachLengthAndRefusesWhatIsNotUtf8) {
  struct Case {
    std::string bytes;
    std::optional<char32_t> value;  // nullopt: refused
  };
  const Case cases[] = {
      {"A", U'A'},
      {"\x7F", 0x7F},
      {"\xC2\x80", 0x80},
      {"\xC3\xA9", 0xE9},
      {"\xDF\xBF", 0x7FF},
      {"\xE0\xA0\x80", 0x800},
      {"\xE2\x95\x94", 0x2554},
      {"\xED\x9F\xBF", 0xD7FF},
      {"\xEE\x80\x80", 0xE000},
      {"\xEF\xBF\xBF", 0xFFFF},
      {"\xF0\x90\x80\x80", 0x10000},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF},
      // Overlong forms of '/', of U+07FF and of U+FFFF.
      {"\xC0\xAF", std::nullopt},
      {"\xC1\xBF", std::nullopt},
      {"\xE0\x80\xAF", std::nullopt},
      {"\xE0\x9F\xBF", std::nullopt},
      {"\xF0\x8F\xBF\xBF", std::nullopt},
      // Surrogates.
      {"\xED\xA0\x80", std::nullopt},
      {"\xED\xBF\xBF", std::nullopt},
      // Above U+10FFFF.
      {"\xF4\x90\x80\x80", std::nullopt},
      {"\xF5\x80\x80\x80", std::nullopt},
      {"\xF8\x88\x80\x80\x80", std::nullopt},
      {"\xFF", std::nullopt},
      // A continuation byte alone, a sequence cut short, a lead byte where a continuation belongs.
      {"\x80", std::nullopt},
      {"\xC3", std::nullopt},
      {"\xE2\x95", std::nullopt},
      {"\xE2\x41\x94", std::nullopt},
  };
  for (const Case& c : cases) {
    std::string_view s = c.bytes;
    EXPECT_EQ(host::next_utf8(s), c.value) << testing::PrintToString(c.bytes);
    EXPECT_EQ(s.size(), c.value ? 0u : c.bytes.size()) << testing::PrintToString(c.bytes);
  }
}

TEST(HostText, ShownInputIsEscapedAndCut) {
  struct Case {
    std::string input;
    size_t max;
    std::string shown;
  };
  const Case cases[] = {
      {"plain words", 40, "plain words"},
      {"caf\xC3\xA9 \xE2\x95\x94", 40, "caf\xC3\xA9 \xE2\x95\x94"},
      {"a\nb\tc\rd", 40, "a\\nb\\tc\\rd"},
      {std::string("nul\0cut", 7), 40, "nul\\0cut"},
      {"\x1B[2J\x1B]0;title\x07", 40, "\\e[2J\\e]0;title\\x07"},
      {"del\x7F", 40, "del\\x7F"},
      {"c1 \xC2\x9B"
       "31m",
       40, "c1 \\u009B31m"},  // the 8-bit CSI
      {"bad \xFF\xC3", 40, "bad \\xFF\\xC3"},
      {"\xE2\x80\xAE"
       "txt.exe",
       40, "\\u202Etxt.exe"},  // right-to-left override
      {"back\\slash", 40, "back\\\\slash"},
      {"abcdefghij", 10, "abcdefghij"},
      {"abcdefghijk", 10, "abcdefghij..."},
      {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9..."},
      {"\n\n\n", 2, "\\n\\n..."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::shown(c.input, c.max), c.shown) << testing::PrintToString(c.input);
  }
  EXPECT_EQ(host::quoted("it's"), "'it's'");
  // A word of ten million characters gives a short message.
  EXPECT_EQ(host::quoted(std::string(10'000'000, 'x')), "'" + std::string(40, 'x') + "...'");
}

}  // namespace
