// The pattern program as a user meets it: the question in text mode, a refusal, the wait for the
// left button, and the show in mode 13h with the buttons held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pattern/pattern.h"
#include "tests/harness.h"

namespace {

std::string Row(pc::Machine& m, int row) {
  std::string s;
  for (int c = 0; c < 80; ++c) s += static_cast<char>(m.text_char(row, c));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

int FindRow(pc::Machine& m, const std::string& text) {
  for (int r = 0; r < 25; ++r)
    if (Row(m, r) == text) return r;
  return -1;
}

pc::MachineConfig Config() {
  return {.command = "PATTERN", .time_of_day = 0};
}

TEST(PatternFlow, AnyAnswerButYesRefusesInTextMode) {
  struct Answer {
    const char* name;
    std::vector<pc::Key> keys;  // pressed together
    std::string shown;          // what the echo leaves on the key's line
  };
  using pc::Key;
  const Answer answers[] = {
      {"n", {Key::kN}, "n"},
      {"N", {Key::kLeftShift, Key::kN}, "N"},
      {"q", {Key::kQ}, "q"},
      {"Enter", {Key::kEnter}, ""},
      {"Escape", {Key::kEsc}, "\x1B"},
      {"F1 (extended)", {Key::kF1}, ""},
      {"Up (extended)", {Key::kUp}, ""},
      {"keypad Up (extended)", {Key::kKeypad8}, ""},
  };
  for (const Answer& a : answers) {
    SCOPED_TRACE(a.name);
    pc::Machine m(Config());
    testing_pc::Recorder rec;
    rec.keep = [](uint64_t) { return true; };
    rec.on_retrace = [&](pc::Machine& mm, uint64_t n) {
      if (n != 3) return;
      for (const Key k : a.keys) mm.key({k, true});
      for (const Key k : a.keys) mm.key({k, false});
    };
    const int code = testing_pc::run_on(m, &pattern::Program, &rec);
    EXPECT_EQ(code, 0);
    for (const pc::Frame& f : rec.frames) ASSERT_TRUE(f.text_mode) << "frame " << f.number;
    EXPECT_TRUE(m.text_mode());
    // Title box, question, the key on a line of its own, the refusal, then DOS's prompt.
    EXPECT_EQ(Row(m, 0), "C:\\VUX>PATTERN");
    EXPECT_EQ(Row(m, 1), ".----------------------------------------------.");
    EXPECT_EQ(Row(m, 8), "`----------------------------------------------'");
    EXPECT_EQ(Row(m, 9), "");
    const int question = FindRow(m, "(Press N if you are from the stone-age...)");
    ASSERT_EQ(question, 13);
    EXPECT_EQ(Row(m, 12), "Do you have a mouse, 386 (or above),and a VGA?");
    EXPECT_EQ(Row(m, question + 1), "");
    EXPECT_EQ(Row(m, question + 2), a.shown);
    EXPECT_EQ(Row(m, question + 3), "You suck. :)  Goodbye.");
    EXPECT_EQ(Row(m, question + 4), "");
    EXPECT_EQ(Row(m, question + 5), "C:\\VUX>");
    // The show never started: the mouse was reset and placed, never asked.
    EXPECT_EQ(m.mouse().status_reads, 0u);
  }
}

TEST(PatternFlow, YesPrintsOkayAndWaitsForTheLeftButton) {
  pc::Machine m(Config());
  testing_pc::Recorder rec;
  std::vector<std::string> rows_at_wait;
  uint64_t reads_at_wait = 0, first_graphics = 0;
  rec.on_retrace = [&](pc::Machine& mm, uint64_t n) {
    if (n == 3) testing_pc::press(mm, {pc::Key::kLeftShift, pc::Key::kY});
    if (n == 20) {
      for (int r = 13; r < 19; ++r) rows_at_wait.push_back(Row(mm, r));
      reads_at_wait = mm.mouse().status_reads;
      EXPECT_TRUE(mm.text_mode());
    }
    if (n == 40) mm.mouse_button(0, true);
    if (!first_graphics && !mm.text_mode()) first_graphics = n;
    if (n == 60) mm.power_off();
  };
  EXPECT_EQ(testing_pc::run_on(m, &pattern::Program, &rec), -1);
  EXPECT_EQ(rows_at_wait, (std::vector<std::string>{
                              "(Press N if you are from the stone-age...)", "", "Y",
                              "Okay. Press left mouse to continue, move it and watch....",
                              "(You will want to look for hot-spots in the designs.)", ""}));
  // Polling the driver all the while; the mode changes only after the click.
  EXPECT_GT(reads_at_wait, 1000u);
  EXPECT_GT(first_graphics, 40u);
  EXPECT_LE(first_graphics, 42u);
}

TEST(PatternFlow, RightButtonAtThePassStartEndsBeforeAnyPicture) {
  pc::Machine m(Config());
  testing_pc::Recorder rec;
  rec.keep = [](uint64_t) { return true; };
  rec.on_retrace = [&](pc::Machine& mm, uint64_t n) {
    if (n == 3) {
      testing_pc::press(mm, {pc::Key::kY});
      mm.mouse_button(0, true);
      mm.mouse_button(1, true);
    }
  };
  EXPECT_EQ(testing_pc::run_on(m, &pattern::Program, &rec), 0);
  // The wait saw the left button at once and the pass start the right one: two reads.
  EXPECT_EQ(m.mouse().status_reads, 2u);
  EXPECT_TRUE(m.text_mode());
  for (const pc::Frame& f : rec.frames) {
    if (f.text_mode) continue;
    for (uint8_t p : f.pixels) ASSERT_EQ(p, 0) << "frame " << f.number;
  }
  EXPECT_EQ(Row(m, 0), "");  // mode 3 was set again: a cleared screen and DOS's prompt
  EXPECT_EQ(Row(m, 1), "C:\\VUX>");
}

// Runs the show with the left button held from the click on; `right_at` says at which displayed
// frame of mode 13h (counted from 1) the right button goes down, `left_up_for` for how many
// frames after that the left button is let go.
struct Show {
  int code = 0;
  uint64_t reads_at_right = 0, reads_before_left = 0, reads = 0;
};
Show RunShow(int right_at, int left_up_for) {
  pc::Machine m(Config());
  testing_pc::Recorder rec;
  Show s;
  int graphics_frames = 0;
  rec.on_retrace = [&](pc::Machine& mm, uint64_t n) {
    if (n == 3) {
      testing_pc::press(mm, {pc::Key::kY});
      mm.mouse_button(0, true);
    }
    if (mm.text_mode()) return;
    ++graphics_frames;
    if (graphics_frames == right_at) {
      mm.mouse_button(1, true);
      s.reads_at_right = mm.mouse().status_reads;
      if (left_up_for > 0) mm.mouse_button(0, false);
    }
    if (left_up_for > 0 && graphics_frames == right_at + left_up_for) {
      s.reads_before_left = mm.mouse().status_reads;
      mm.mouse_button(0, true);
    }
    if (graphics_frames > 2000) mm.power_off();
  };
  s.code = testing_pc::run_on(m, &pattern::Program, &rec);
  s.reads = m.mouse().status_reads;
  EXPECT_TRUE(m.text_mode());
  return s;
}

TEST(PatternFlow, BothButtonsHeldFlashThroughThePassAndEndAtTheNext) {
  // Right goes down while the first picture is being drawn (after the pass start's read).
  const Show s = RunShow(2, 0);
  EXPECT_EQ(s.code, 0);
  // The click, the first pass start, twelve one-frame animations of 256 reads each, the second
  // pass start.
  EXPECT_EQ(s.reads, 1u + 1u + 12u * 256u + 1u);
  EXPECT_EQ(s.reads_at_right, 2u);
}

TEST(PatternFlow, RightButtonAloneChangesNothingDuringAPass) {
  // Right held, left let go during the first picture: the first animation runs on for frame
  // after frame until left comes back; then the rest of the pass flashes by and the program ends
  // at the next pass start.
  const Show s = RunShow(2, 30);
  EXPECT_EQ(s.code, 0);
  const uint64_t first_animation = s.reads_before_left - s.reads_at_right;
  EXPECT_GT(first_animation, 100u * 256u);  // about 7 animator frames per displayed frame
  const uint64_t after = s.reads - s.reads_before_left;
  // The first animation's last frame or two, eleven one-frame animations, the pass start.
  EXPECT_GE(after, 11u * 256u + 1u);
  EXPECT_LE(after, 13u * 256u + 1u);
  EXPECT_EQ((s.reads - 1 - 1 - 1) % 256u, 0u);
}

TEST(PatternFlow, ShowSequenceRunsTheTwelvePairsInOrder) {
  using namespace pattern;
  const Pair expected[12] = {
      {DrawProduct, AnimateReplaceChannel}, {DrawAnd, AnimatePickChannel},
      {DrawRowColCol, AnimateBlue},         {DrawRowRowCol, AnimateReplaceChannel},
      {DrawSquares, AnimateReplaceChannel}, {DrawSumXor, AnimateReplaceChannel},
      {DrawProduct, AnimateBlue},           {DrawAnd, AnimateBlueXor},
      {DrawRowColCol, AnimatePickChannel},  {DrawProduct, AnimatePickChannel},
      {DrawAnd, AnimateReplaceChannel},     {DrawRowColCol, AnimateBlue},
  };
  for (int k = 0; k < 12; ++k) {
    EXPECT_EQ(ShowSequence[k].generator, expected[k].generator) << "pair " << k + 1;
    EXPECT_EQ(ShowSequence[k].animator, expected[k].animator) << "pair " << k + 1;
  }
}

}  // namespace
