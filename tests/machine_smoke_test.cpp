#include <gtest/gtest.h>

#include "pc/api.h"
#include "tests/harness.h"

namespace {

TEST(MachineSmoke, PowerOnShowsThePromptAndEnds) {
  pc::Machine m({.command = "INTRO", .time_of_day = 0});
  testing_pc::Recorder rec;
  rec.keep = [](uint64_t) { return true; };
  const int code = testing_pc::run_on(
      m, [] { return 7; }, &rec);
  EXPECT_EQ(code, 7);
  ASSERT_FALSE(rec.frames.empty());
  EXPECT_EQ(rec.frames.back().width, 720);
  EXPECT_EQ(rec.frames.back().height, 400);
  EXPECT_EQ(m.text_char(0, 0), 'C');
}

}  // namespace
