// The PIT tick and the user timer hook, the time of day, and the charged CPU time.
#include <gtest/gtest.h>

#include "pc/api.h"
#include "tests/harness.h"

namespace {

using testing_pc::run_on;

int g_calls = 0;
int g_depth = 0, g_max_depth = 0;
void count_tick() {
  ++g_calls;
}
void busy_tick() {
  // A handler that itself takes longer than a tick: the next tick waits until it returns.
  ++g_calls;
  g_max_depth = std::max(g_max_depth, ++g_depth);
  for (int i = 0; i < 200'000; ++i) pc::inb(0x388);  // 200 ms of ISA reads
  --g_depth;
}

int64_t now() {
  return pc::Machine::current()->now_ps();
}

TEST(Timer, TheUserTickRunsAtThePitRateUntilUnhooked) {
  pc::Machine m({.command = "TEST", .time_of_day = 0, .opl2 = false});
  g_calls = 0;
  int after_unhook = 0;
  pc::TickHandler previous = &busy_tick;
  run_on(m, [&] {
    previous = pc::set_tick_handler(&count_tick);
    const int64_t start = now();
    while (now() - start < 10'000'000'000'000) pc::inb(0x3DA);  // ten emulated seconds
    const int in_ten_seconds = g_calls;
    pc::set_tick_handler(previous);
    while (now() - start < 12'000'000'000'000) pc::inb(0x3DA);
    after_unhook = g_calls - in_ten_seconds;
    return in_ten_seconds;
  });
  EXPECT_EQ(previous, nullptr);  // the BIOS's own handler does nothing
  EXPECT_NEAR(g_calls, 182, 1);  // 1193182 / 65536 = 18.2065 Hz
  EXPECT_EQ(after_unhook, 0);
}

TEST(Timer, ATickDuringAHandlerWaitsForItToReturn) {
  pc::Machine m({.command = "TEST", .time_of_day = 0, .opl2 = false});
  g_calls = g_depth = g_max_depth = 0;
  run_on(m, [&] {
    pc::set_tick_handler(&busy_tick);
    const int64_t start = now();
    while (now() - start < 2'000'000'000'000) pc::inb(0x3DA);
    pc::set_tick_handler(nullptr);
    return 0;
  });
  EXPECT_EQ(g_max_depth, 1);
  EXPECT_GE(g_calls, 8);  // about 2 s / 0.2 s
  EXPECT_LE(g_calls, 11);
}

TEST(Timer, TimeOfDayCountsFromTheSetTime) {
  pc::Machine m({.command = "TEST", .time_of_day = 1'000'000, .opl2 = false});
  uint32_t at_start = 0, later = 0;
  run_on(m, [&] {
    at_start = pc::time_of_day();
    pc::cpu(66'666'667u * 3);  // three seconds of the reference CPU
    later = pc::time_of_day();
    return 0;
  });
  EXPECT_EQ(at_start, 1'000'000u);
  EXPECT_EQ(later - at_start, 3u);
}

}  // namespace
