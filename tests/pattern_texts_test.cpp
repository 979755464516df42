// The pattern program's texts, byte for byte, as the DOS print service takes them.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "pattern/texts.h"

namespace {

// A line break in these texts is LF then CR.
constexpr std::string_view kBreak = "\n\r";

std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string s;
  for (std::string_view l : lines) {
    s += l;
    s += kBreak;
  }
  return s;
}

// The text at `p` up to, not including, its '$'.
std::string_view UpToDollar(const char* p) {
  std::string_view v(p, pattern::TextImage.data() + pattern::TextImage.size() - p);
  return v.substr(0, v.find('$'));
}

TEST(PatternTexts, AreStoredBackToBackWithTheirTerminators) {
  EXPECT_EQ(pattern::TextImage.size(), 742u);
  const char* base = pattern::TextImage.data();
  EXPECT_EQ(pattern::TitleBoxText - base, 0);
  EXPECT_EQ(pattern::RequirementsText - base, 403);
  EXPECT_EQ(pattern::OkayText - base, 403 + 195);
  EXPECT_EQ(pattern::RefusalText - base, 403 + 195 + 117);
  for (std::ptrdiff_t end : {402, 402 + 195, 402 + 195 + 117, 741}) EXPECT_EQ(base[end], '$');
  int dollars = 0;
  for (char c : pattern::TextImage) dollars += c == '$';
  EXPECT_EQ(dollars, 4);
}

TEST(PatternTexts, TitleBoxIsEightLinesOf48AndAnEmptyLine) {
  const std::string expected = Lines({".----------------------------------------------.",
                                      "| Vux Prismo-Glimmerwheel by Moonquill [vux]   |",
                                      "|----------------------------------------------|",
                                      "| Press the left mouse button to continue...   |",
                                      "| Left mouse changes the picture               |",
                                      "| Moving the mouse changes the characteristics |",
                                      "| Right+Left mouse exits                       |",
                                      "`----------------------------------------------'", ""});
  const std::string_view text = UpToDollar(pattern::TitleBoxText);
  EXPECT_EQ(text.size(), 402u);
  EXPECT_EQ(text, expected);
  for (int line = 0; line < 8; ++line) EXPECT_EQ(text.substr(line * 50 + 48, 2), kBreak);
}

TEST(PatternTexts, RequirementsOkayAndRefusal) {
  const std::string requirements = Lines({"You must have a ms-compatible mouse, a VGA (or above), ",
                                          "and a 386 (or above) to run this program.",
                                          "Do you have a mouse, 386 (or above),and a VGA?",
                                          "(Press N if you are from the stone-age...)", ""});
  const std::string okay =
      std::string(kBreak) + Lines({"Okay. Press left mouse to continue, move it and watch....",
                                   "(You will want to look for hot-spots in the designs.)"});
  const std::string refusal = std::string(kBreak) + Lines({"You suck. :)  Goodbye."});
  EXPECT_EQ(UpToDollar(pattern::RequirementsText), requirements);
  EXPECT_EQ(UpToDollar(pattern::OkayText), okay);
  EXPECT_EQ(UpToDollar(pattern::RefusalText), refusal);
  EXPECT_EQ(requirements.size(), 194u);
  EXPECT_EQ(okay.size(), 116u);
  EXPECT_EQ(refusal.size(), 26u);
}

TEST(PatternTexts, EveryLineBreakIsLineFeedThenCarriageReturn) {
  const std::string_view all(pattern::TextImage.data(), pattern::TextImage.size());
  size_t breaks = 0;
  for (size_t k = 0; k < all.size(); ++k) {
    if (all[k] == '\n') {
      ++breaks;
      ASSERT_LT(k + 1, all.size());
      EXPECT_EQ(all[k + 1], '\r') << "at " << k;
    }
    if (all[k] == '\r') {
      ASSERT_GT(k, 0u);
      EXPECT_EQ(all[k - 1], '\n') << "at " << k;
    }
  }
  EXPECT_EQ(breaks, 9u + 5u + 3u + 2u);
}

}  // namespace
