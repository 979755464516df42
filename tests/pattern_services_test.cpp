// The DOS console and mouse driver services the pattern program relies on, probed through the
// door as a program calls them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pc/api.h"
#include "pc/cost.h"
#include "tests/harness.h"

namespace {

pc::Regs Mouse(uint16_t ax, uint16_t cx = 0, uint16_t dx = 0) {
  pc::Regs r;
  r.ax = ax;
  r.cx = cx;
  r.dx = dx;
  pc::intr(0x33, r);
  return r;
}

void SetMode(uint8_t mode) {
  pc::Regs r;
  r.ax = mode;
  pc::intr(0x10, r);
}

void Print(const char* s) {
  pc::Regs r;
  r.set_ah(0x09);
  r.data = s;
  pc::intr(0x21, r);
}

void SetCursor(uint8_t row, uint8_t col) {
  pc::Regs r;
  r.set_ah(0x02);
  r.dx = static_cast<uint16_t>(row << 8 | col);
  pc::intr(0x10, r);
}

std::string Row(pc::Machine& m, int row) {
  std::string s;
  for (int c = 0; c < 80; ++c) s += static_cast<char>(m.text_char(row, c));
  return s;
}

std::string Padded(std::string s) {
  s.resize(80, ' ');
  return s;
}

TEST(PatternMouseDriver, ResetAnswersTwoButtonsHiddenAndCentred) {
  pc::Machine m({.command = "PATTERN", .time_of_day = 0});
  testing_pc::run_on(m, [&] {
    m.mouse_move(17, 33);
    Mouse(0x0001);  // show
    EXPECT_TRUE(m.mouse().pointer_visible);
    const int64_t t0 = m.now_ps();
    const pc::Regs r = Mouse(0x0000);
    EXPECT_EQ(m.now_ps() - t0, pc::cost::kIntCall + pc::cost::kMouseReset);
    EXPECT_EQ(r.ax, 0xFFFF);
    EXPECT_EQ(r.bx, 0xFFFF);  // two buttons
    EXPECT_FALSE(m.mouse().pointer_visible);
    const int64_t t1 = m.now_ps();
    const pc::Regs s = Mouse(0x0003);
    EXPECT_EQ(m.now_ps() - t1, pc::cost::kIntCall + pc::cost::kMouseCall);
    // Centred at (320, 100), reported in mode 3 as the character cell's corner.
    EXPECT_EQ(m.mouse().x, 320);
    EXPECT_EQ(m.mouse().y, 100);
    EXPECT_EQ(s.cx, 320);
    EXPECT_EQ(s.dx, 96);
    EXPECT_EQ(s.bx, 0);
    return 0;
  });
}

TEST(PatternMouseDriver, ReportsButtonsAndPositionAtTheModesGranularity) {
  struct Case {
    uint8_t mode;
    int x, y;
    uint16_t cx, dx;
  };
  // Mode 3 reports character cells (multiples of 8), mode 13h pixels (even x); both modes clip
  // to 0..639 x 0..199.
  const Case cases[] = {
      {0x03, 325, 103, 320, 96},  {0x13, 325, 103, 324, 103}, {0x03, 639, 199, 632, 192},
      {0x13, 639, 199, 638, 199}, {0x13, -40, 900, 0, 199},   {0x03, 5000, -1, 632, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int{c.mode} << " at " << c.x << "," << c.y);
    pc::Machine m({.command = "PATTERN", .time_of_day = 0});
    testing_pc::run_on(m, [&] {
      SetMode(c.mode);
      Mouse(0x0000);
      m.mouse_move(c.x, c.y);
      m.mouse_button(1, true);
      pc::Regs r = Mouse(0x0003);
      EXPECT_EQ(r.cx, c.cx);
      EXPECT_EQ(r.dx, c.dx);
      EXPECT_EQ(r.bx, 2);
      m.mouse_button(0, true);
      m.mouse_button(1, false);
      EXPECT_EQ(Mouse(0x0003).bx, 1);
      return 0;
    });
  }
}

TEST(PatternMouseDriver, SetPositionClipsAndModeSetHidesThePointer) {
  pc::Machine m({.command = "PATTERN", .time_of_day = 0});
  testing_pc::run_on(m, [&] {
    Mouse(0x0000);
    Mouse(0x0004, 700, static_cast<uint16_t>(-3));
    EXPECT_EQ(m.mouse().x, 639);
    EXPECT_EQ(m.mouse().y, 0);
    Mouse(0x0004, 101, 51);
    Mouse(0x0001);
    EXPECT_TRUE(m.mouse().pointer_visible);
    SetMode(0x13);
    EXPECT_FALSE(m.mouse().pointer_visible);
    // The mode set keeps the position; only its granularity changes.
    const pc::Regs r = Mouse(0x0003);
    EXPECT_EQ(r.cx, 100);
    EXPECT_EQ(r.dx, 51);
    return 0;
  });
}

TEST(PatternDosConsole, PrintHandlesControlsWrapsAndScrolls) {
  struct Step {
    const char* what;
    uint8_t row, col;  // the cursor before the print
    const char* text;
    std::vector<std::pair<int, std::string>> rows;  // rows as they stand after it
  };
  const Step steps[] = {
      // BS steps back without erasing, BEL prints nothing, LF keeps the column, CR returns, TAB
      // goes to the next multiple of 8.
      {"controls",
       3,
       0,
       "abX\x08"
       "c\x07|\nde\rf\n\r12\tT$",
       {{3, Padded("abc|")}, {4, Padded("f   de")}, {5, Padded("12      T")}}},
      {"column 80 wraps",
       6,
       78,
       "123$",
       {{6, Padded(std::string(78, ' ') + "12")}, {7, Padded("3")}}},
      {"a line feed on the bottom row scrolls",
       24,
       0,
       "bottom\n\rnext$",
       {{23, Padded("bottom")}, {24, Padded("next")}, {2, Padded("abc|")}}},
      {"so does writing the last cell",
       24,
       79,
       "Z$",
       {{23, "next" + std::string(75, ' ') + "Z"}, {24, Padded("")}}},
  };
  pc::Machine m({.command = "PATTERN", .time_of_day = 0});
  testing_pc::run_on(m, [&] {
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      SetCursor(step.row, step.col);
      Print(step.text);
      for (const auto& [row, text] : step.rows) EXPECT_EQ(Row(m, row), text) << "row " << row;
    }
    return 0;
  });
}

TEST(PatternDosConsole, PrintReturnsDollarInAl) {
  pc::Machine m({.command = "PATTERN", .time_of_day = 0});
  testing_pc::run_on(m, [&] {
    pc::Regs r;
    r.ax = 0x0900;
    r.data = "x$";
    pc::intr(0x21, r);
    EXPECT_EQ(r.al(), '$');
    return 0;
  });
}

TEST(PatternDosConsole, ReadWithEchoGivesExtendedKeysInTwoReads) {
  pc::Machine m({.command = "PATTERN", .time_of_day = 0});
  testing_pc::run_on(m, [&] {
    SetCursor(5, 0);
    testing_pc::press(m, {pc::Key::kN});   // 316Eh
    testing_pc::press(m, {pc::Key::kF1});  // 3B00h
    auto read = [] {
      pc::Regs r;
      r.set_ah(0x01);
      pc::intr(0x21, r);
      return r.al();
    };
    EXPECT_EQ(read(), 'n');
    EXPECT_EQ(read(), 0);
    EXPECT_EQ(read(), 0x3B);
    EXPECT_EQ(Row(m, 5), Padded("n"));
    return 0;
  });
}

}  // namespace
