// The big-font text writer: its message, its glyph table and what each step draws.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "intro/VUX.h"
#include "intro/platform/modex.h"
#include "pc/api.h"
#include "tests/harness.h"

namespace {

using namespace intro;

constexpr int kRowBytes = 272;               // 1088 pixels / 4 planes
constexpr int kBandX0 = 300, kBandX1 = 800;  // columns the writer may touch
constexpr int kBandY0 = 20, kBandY1 = 40;    // rows the writer may touch
constexpr char kGlyphs[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ.-():<>&!?";

std::string row_of_text(int r) {
  return std::string(text + r * 23, 23);
}

// ---------------------------------------------------------------------------------------------
// The message and the glyph table

TEST(WriterText, FixedRowsAreAsGivenAndEveryRowIsTwentyThreeAllowedCharacters) {
  static_assert(sizeof text == 27 * 23);
  const std::string allowed = std::string(" ") + kGlyphs;
  for (int r = 0; r < 27; ++r)
    for (char c : row_of_text(r))
      EXPECT_NE(allowed.find(c), std::string::npos) << "row " << r << ": '" << c << "'";

  struct Fixed {
    int row, lead;
    const char* words;
  };
  const Fixed fixed[] = {
      {0, 1, "- - - - V U X - - - -"},
      {2, 1, "THE REAL VUX IS BACK"},
      {3, 2, "NO ONE MILLION LINE"},
      {4, 6, "MEMBER LIST"},
      {5, 3, "RELEASING QUALITY"},
      {6, 9, "UUHH"},
      {7, 9, "STUFF"},
      {8, 3, "SO HOW DO YOU LIKE"},
      {9, 4, "THE NICE ROTATING"},
      {10, 7, "OBJECTS?"},
      {11, 1, "AND THE RENDERED VUX"},
      {12, 8, "OBJECT?"},
      {14, 1, "FOR THESE NICE SOUND"},
      {15, 7, "ROUTINES!"},
      {17, 8, "GREETS:"},
      {25, 6, "ALL OF VUX!!"},
      {26, 7, "(LOOPING)"},
  };
  for (const Fixed& f : fixed) {
    std::string want = std::string(static_cast<size_t>(f.lead), ' ') + f.words;
    want.resize(23, ' ');
    EXPECT_EQ(row_of_text(f.row), want) << "row " << f.row;
  }

  // The open rows: the long name fills the row; the credit line names someone after
  // "CREDITS:"; two of the greetings carry a remark in brackets after the name.
  EXPECT_NE(row_of_text(1).front(), ' ');
  EXPECT_NE(row_of_text(1).back(), ' ');
  EXPECT_NE(row_of_text(16).find("CREDITS: "), std::string::npos);
  EXPECT_NE(row_of_text(16).find_first_not_of(' ', row_of_text(16).find(':') + 1),
            std::string::npos);
  for (int r = 18; r <= 24; ++r) {
    const std::string s = row_of_text(r);
    const bool remark = r == 20 || r == 22;
    const size_t open = s.find('(');
    EXPECT_EQ(open != std::string::npos, remark) << "row " << r;
    if (remark) {
      EXPECT_GT(open, s.find_first_not_of(' ') + 1) << "a name comes first in row " << r;
      EXPECT_NE(s.find(')', open), std::string::npos) << "row " << r;
    }
    EXPECT_NE(s.find_first_not_of(' '), std::string::npos) << "row " << r;
  }
  for (int r : {13, 16, 18, 19, 20, 21, 22, 23, 24}) {  // set roughly in the middle
    const std::string s = row_of_text(r);
    const int lead = static_cast<int>(s.find_first_not_of(' '));
    const int trail = 22 - static_cast<int>(s.find_last_not_of(' '));
    EXPECT_LE(std::abs(lead - trail), 2) << "row " << r;
  }
}

TEST(WriterText, InitChrsMapsEachCharacterToItsGlyphAndEverythingElseToNone) {
  ResetWriter();
  InitChrs();
  for (int g = 0; g < 36; ++g)
    EXPECT_EQ(chrs[static_cast<uint8_t>(kGlyphs[g])], Font[g]) << kGlyphs[g];
  const std::string with_glyph = kGlyphs;
  for (int code = 0; code < 256; ++code) {
    if (with_glyph.find(static_cast<char>(code)) == std::string::npos || code == 0) {
      EXPECT_EQ(chrs[code], nullptr) << "code " << code;
    }
  }
  EXPECT_EQ(chrs[' '], nullptr);
  ResetWriter();
  EXPECT_EQ(chrs['A'], nullptr);  // back to the program-start state
  EXPECT_EQ(wline, 0);
  EXPECT_EQ(wpoint, 1);
}

// ---------------------------------------------------------------------------------------------
// What the steps draw, on a fresh machine in the intro's mode

class WriterRun : public ::testing::Test {
 protected:
  pc::Machine machine{{.command = "INTRO", .time_of_day = 0, .opl2 = false}};

  uint8_t pixel(int x, int y) {
    return machine.vga_plane(x & 3)[static_cast<size_t>(y * kRowBytes + x / 4)];
  }

  // Sets the mode, the glyph table and the writer's program-start state, then runs `body`
  // as the program.
  void run(const std::function<void()>& body) {
    testing_pc::run_on(machine, [&] {
      ResetModeX();
      ResetWriter();
      SET_VGA_MODEX(4, 1092, 240, 1);
      InitChrs();
      body();
      ResetWriter();
      return 0;
    });
  }

  // The band as the message's row `r` shows it with `shown` rows of its glyphs standing on
  // row 39: cell h starts at x = 300 + 20 h, a glyph is 26 wide and a blank cell 21, and later
  // cells cover earlier ones. Returns -1 where the row draws nothing.
  static int expected(int r, int shown, int x, int y) {
    const int top = 40 - shown;
    if (y < top || y > 40) return -1;
    int v = -1;
    for (int h = 0; h < 23; ++h) {
      const int x0 = 300 + 20 * h;
      const char c = text[r * 23 + h];
      if (c == ' ') {
        if (x >= x0 && x <= x0 + 20) v = 0;  // blanked down to row 40
      } else if (x >= x0 && x < x0 + 26 && y < 40) {
        const int g = static_cast<int>(std::string(kGlyphs).find(c));
        v = Font[g][(y - top) * 26 + (x - x0)];
      }
    }
    return v;
  }

  // Checks the band against row `r` with `shown` glyph rows standing, `up` rows risen out.
  void expect_band(int r, int shown, int up, const char* when) {
    SCOPED_TRACE(when);
    for (int y = kBandY0; y <= kBandY1; ++y)
      for (int x = kBandX0; x <= kBandX1; ++x) {
        const int src = y + up;
        int want = src <= 39 ? expected(r, shown, x, src) : 0;
        if (want < 0) want = 0;
        if (y == 40) want = 0;  // row 40 only ever holds colour 0
        ASSERT_EQ(pixel(x, y), want) << "at " << x << "," << y;
      }
  }
  // Stops a loop of steps at the first wrong band.
  static bool failed() { return HasFatalFailure(); }
};

TEST_F(WriterRun, TheFirstStepDrawsEachGlyphsFirstRowAtRow39AndBlanksSpacesDownToRow40) {
  // Paint the band area so that what the step writes, colour 0 included, shows.
  int16_t line_after = -1, point_after = -1;
  run([&] {
    FILL_BLOCK(280, 10, 820, 50, 77);
    Writer();
    line_after = wline;
    point_after = wpoint;
  });
  const std::string row0 = row_of_text(0);
  for (int x = 280; x <= 820; ++x) {
    const bool in_band = x >= 300;
    // Row 39: every cell writes there (a glyph's blank row 0, or a space's fill), from 300 up
    // to the right edge of the last cell.
    const int last = row0[22] == ' ' ? 760 : 765;
    EXPECT_EQ(pixel(x, 39), in_band && x <= last ? 0 : 77) << x;
    // Row 40: only the fill of a space reaches it, x0..x0 + 20 of its cell.
    bool blank = false;
    for (int h = 0; h < 23; ++h)
      if (row0[static_cast<size_t>(h)] == ' ' && x >= 300 + 20 * h && x <= 320 + 20 * h)
        blank = true;
    EXPECT_EQ(pixel(x, 40), blank ? 0 : 77) << x;
    EXPECT_EQ(pixel(x, 38), 77) << x;  // nothing above the first row
  }
  EXPECT_EQ(line_after, 0);
  EXPECT_EQ(point_after, 2);
}

TEST_F(WriterRun, ARowRisesInOnePixelAStepThenStandsThenRisesOutLeavingTheBandBlank) {
  // Row 2 ("THE REAL VUX IS BACK") from its first step to the first step of row 3.
  run([&] {
    wline = 2;
    for (int k = 1; k <= 18; ++k) {
      ASSERT_EQ(wpoint, k);
      Writer();
      expect_band(2, k, 0, ("rising in, step " + std::to_string(k)).c_str());
      if (failed()) return;
    }
    for (int k = 19; k <= 150; ++k) Writer();
    expect_band(2, 18, 0, "standing after step 150");
    for (int j = 1; j <= 20; ++j) {
      Writer();
      expect_band(2, 18, j, ("rising out, step " + std::to_string(150 + j)).c_str());
      if (failed()) return;
    }
    EXPECT_EQ(wline, 3);
    EXPECT_EQ(wpoint, 1);
  });
  for (int y = 20; y <= 40; ++y)
    for (int x = 300; x <= 800; ++x) ASSERT_EQ(pixel(x, y), 0) << x << "," << y;
}

TEST_F(WriterRun, ASpaceBlanksTheRightEdgeOfTheGlyphBeforeIt) {
  // Row 2 has "THE REAL": a space in column 4 between E and R. With a glyph that is solid over
  // all 26 columns standing in for E, the space's cell must take back E's columns 20..25.
  static std::array<Byte, 26 * 18> solid;
  solid.fill(239);
  run([&] {
    chrs['E'] = solid.data();
    wline = 2;
    for (int k = 1; k <= 18; ++k) Writer();
  });
  const int e = 300 + 20 * 3;
  for (int y = 22; y <= 39; ++y) {
    for (int x = e; x < e + 20; ++x) ASSERT_EQ(pixel(x, y), 239) << x << "," << y;
    for (int x = e + 20; x <= e + 40; ++x) ASSERT_EQ(pixel(x, y), 0) << x << "," << y;
  }
  // The E in column 6 ("REAL") is followed by A, whose own left columns cover it.
  const int e2 = 300 + 20 * 6;
  for (int x = e2 + 20; x < e2 + 26; ++x)
    EXPECT_EQ(pixel(x, 30), Font['A' - 'A'][8 * 26 + (x - e2 - 20)]) << x;
}

TEST_F(WriterRun, AFullPassOfTheMessageStaysInTheBandAndComesBackToRowZero) {
  // Everything outside the band's columns 300..800 and rows 20..40 is painted; the writer must
  // leave all of it as it is, for the whole message and the step into its second pass.
  run([&] {
    FILL_BLOCK(0, 0, 1087, 239, 55);
    FILL_BLOCK(300, 20, 800, 40, 0);
    for (int r = 0; r < 27; ++r) {
      for (int k = 1; k <= 170; ++k) {
        // Never a draw of height 0: every step begins with wpoint in 1..170.
        ASSERT_EQ(wline, r);
        ASSERT_EQ(wpoint, k);
        Writer();
        if (k == 150) expect_band(r, 18, 0, ("row " + std::to_string(r) + " standing").c_str());
      }
      expect_band(r, 18, 20, ("row " + std::to_string(r) + " gone").c_str());
      if (failed()) return;
    }
    EXPECT_EQ(wline, 0);  // after row 26 comes row 0
    EXPECT_EQ(wpoint, 1);
    Writer();
    expect_band(0, 1, 0, "row 0 again");
  });
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 1088; ++x) {
      if (x >= kBandX0 && x <= kBandX1 && y >= kBandY0 && y <= kBandY1) continue;
      ASSERT_EQ(pixel(x, y), 55) << x << "," << y;
    }
}

}  // namespace
