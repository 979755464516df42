// The HSC player seam: detection through the ports, start, the per-tick drive, stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "intro/VUX.h"
#include "intro/platform/hscplayer.h"
#include "pc/api.h"
#include "pc/cost.h"
#include "pc/opl2.h"
#include "tests/harness.h"

namespace {

constexpr double kTickHz = 1193182.0 / 65536.0;  // 18.2065
constexpr uint8_t kChannelOperator[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};

pc::Machine& machine() {
  return *pc::Machine::current();
}
const pc::Opl2& chip() {
  return machine().opl2();
}

// Lets emulated time pass in the program, with the machine seeing an access every 5 ms.
void pass(double seconds) {
  const int64_t until =
      machine().now_ps() + static_cast<int64_t>(seconds * pc::cost::kPicosecondsPerSecond);
  while (machine().now_ps() < until) {
    pc::cpu(333'333);  // 5 ms
    pc::inb(0x61);
  }
}

void call(uint8_t ah, const void* module = nullptr) {
  pc::Regs r;
  r.set_ah(ah);
  r.data = module;
  intro::HSCPLAYER(r);
}

using testing_pc::current_handler;
using testing_pc::Sentinel;
using testing_pc::sentinel_calls;

bool any_key_on() {
  for (int ch = 0; ch < 9; ++ch)
    if (chip().reg(static_cast<uint8_t>(0xB0 + ch)) & 0x20) return true;
  return false;
}

class HscPlayer : public testing::Test {
 protected:
  void SetUp() override {
    intro::ResetHSCPLAYER();
    sentinel_calls = 0;
  }
  void TearDown() override { intro::ResetHSCPLAYER(); }

  // Runs `program` on a fresh machine with the chip.
  static void run(const std::function<void()>& program) {
    pc::Machine m({.time_of_day = 0});
    testing_pc::run_on(m, [&] {
      program();
      return 0;
    });
  }
};

TEST_F(HscPlayer, DetectFindsTheChipOnlyWhenThereIsOne) {
  for (const bool with_chip : {true, false}) {
    for (const uint16_t flags_in : {uint16_t{0}, pc::Regs::kCarry}) {
      SCOPED_TRACE(testing::Message() << "chip " << with_chip << " flags " << flags_in);
      pc::Machine m({.time_of_day = 0, .opl2 = with_chip});
      bool carry = false;
      uint8_t status_after = 0;
      testing_pc::run_on(m, [&] {
        pc::Regs r;
        r.set_ah(4);
        r.flags = flags_in;
        intro::HSCPLAYER(r);
        carry = r.carry();
        status_after = pc::inb(0x388);
        return 0;
      });
      EXPECT_EQ(carry, !with_chip);
      // The test leaves the timers stopped and their flags clear.
      EXPECT_EQ(status_after, with_chip ? 0x06 : 0xFF);
    }
  }
}

// One pattern at speed 1 whose channel 0 plays note r + 1 on row r: the note sounding tells how
// many steps the player has made.
std::vector<uint8_t> counting_module() {
  std::vector<uint8_t> m(1587 + 1152, 0);
  const uint8_t sine[12] = {0x21, 0x21, 0, 0, 0xF0, 0xF0, 0x0F, 0x0F, 0x01, 0, 0, 0};
  std::copy(sine, sine + 12, m.begin());
  m[1536] = 0;
  m[1537] = 0x80;  // back to position 0
  for (int i = 1538; i < 1587; ++i) m[i] = 0xFF;
  for (int row = 0; row < 64; ++row) m[1587 + row * 18] = static_cast<uint8_t>(row + 1);
  m[1587 + 2 + 1] = 0xF0;  // row 0, channel 1: speed 1, a row every tick
  return m;
}

// The row whose note channel 0 plays, from its frequency registers.
int sounding_row() {
  static constexpr uint16_t kFnum[12] = {363, 385, 408, 432, 458, 485,
                                         514, 544, 577, 611, 647, 686};
  const uint8_t b0 = chip().reg(0xB0);
  const int fnum = (b0 & 3) << 8 | chip().reg(0xA0);
  const int block = (b0 >> 2) & 7;
  for (int i = 0; i < 12; ++i)
    if (kFnum[i] == fnum) return block * 12 + i;
  return -1;
}

TEST_F(HscPlayer, PlayerStepsOncePerTimerTick) {
  const std::vector<uint8_t> module = counting_module();
  run([&] {
    call(0, module.data());
    const uint64_t ticks0 = machine().timer_ticks();
    const int64_t t0 = machine().now_ps();
    for (const double seconds : {0.5, 3.0, 60.0}) {
      SCOPED_TRACE(seconds);
      pass(seconds);
      const uint64_t steps = machine().timer_ticks() - ticks0;
      const double elapsed =
          static_cast<double>(machine().now_ps() - t0) / pc::cost::kPicosecondsPerSecond;
      EXPECT_NEAR(static_cast<double>(steps), elapsed * kTickHz, 1.0);
      // The first step plays row 0; each further step one row on.
      EXPECT_EQ(sounding_row(), static_cast<int>((steps - 1) % 64));
    }
    call(2);
  });
}

// Where AdPlug's reading of a module is narrower than the format, the player keeps to the format:
// patterns from 25 on play, a jump may lead past the pattern count and on to another jump, and an
// instrument number's top bit is dropped.
TEST_F(HscPlayer, PlaysWhatTheFormatAllows) {
  std::vector<uint8_t> module(1587 + 31 * 1152, 0);
  module[5 * 12 + 8] = 0x0B;  // instrument 5: feedback 5, additive
  const uint8_t order[51] = {30, 0x84, 2, 1, 0x86, 1, 29, 0xFF};
  std::copy(order, order + 8, module.begin() + 1536);
  std::fill(module.begin() + 1536 + 8, module.begin() + 1587, 0xFF);
  for (int p = 0; p < 31; ++p) {
    module[1587 + p * 1152] = static_cast<uint8_t>(p + 1);  // row 0, channel 0: note p + 1
    module[1587 + p * 1152 + 18 + 1] = 0x01;                // row 1: pattern break
  }
  module[1587 + 30 * 1152 + 2] = 0x80;  // row 0, channel 1: instrument 85h
  module[1587 + 30 * 1152 + 3] = 0x85;
  run([&] {
    call(0, module.data());
    std::vector<int> rows;
    for (int tick = 0; tick < 10; ++tick) {
      const uint64_t t = machine().timer_ticks();
      while (machine().timer_ticks() == t) {
        pc::cpu(100'000);
        pc::inb(0x61);
      }
      if (tick % 4 == 0) rows.push_back(sounding_row());
      if (tick == 0) {
        EXPECT_EQ(chip().reg(0xC1), 0x0B);
      }
    }
    // Pattern 30, pattern 29 at position 6 by way of the jumps at 1 and 4, pattern 30 again.
    EXPECT_EQ(rows, (std::vector<int>{30, 29, 30}));
    call(2);

    // Jumps that lead only to each other: nothing to play, and the tick comes back.
    module[1536] = 0x81;
    module[1537] = 0x80;
    call(0, module.data());
    pass(0.5);
    EXPECT_FALSE(any_key_on());
    call(2);
  });
}

TEST_F(HscPlayer, StartLoadsTheModuleFromMemoryAndHooksTheTick) {
  run([&] {
    pc::set_tick_handler(&Sentinel);
    call(0, intro::music);
    sentinel_calls = 0;  // a tick may have fallen in while the module loaded
    EXPECT_NE(current_handler(), &Sentinel);
    // Before the first tick: the chip reset and each channel given its own instrument.
    EXPECT_FALSE(any_key_on());
    EXPECT_EQ(chip().reg(0x01), 0x20);  // waveform select enabled
    for (int ch = 0; ch < 9; ++ch) {
      SCOPED_TRACE(ch);
      const uint8_t* ins = intro::music + ch * 12;
      const auto op = kChannelOperator[ch];
      EXPECT_EQ(chip().reg(static_cast<uint8_t>(0x23 + op)), ins[0]);
      EXPECT_EQ(chip().reg(static_cast<uint8_t>(0x20 + op)), ins[1]);
      EXPECT_EQ(chip().reg(static_cast<uint8_t>(0x63 + op)), ins[4]);
      EXPECT_EQ(chip().reg(static_cast<uint8_t>(0x80 + op)), ins[7]);
      EXPECT_EQ(chip().reg(static_cast<uint8_t>(0xC0 + ch)), ins[8]);
      EXPECT_EQ(chip().reg(static_cast<uint8_t>(0xE3 + op)), ins[9]);
    }
    pass(1.0);
    EXPECT_TRUE(any_key_on());
    // BH = 0: the handler hooked before is not called while the module plays.
    EXPECT_EQ(sentinel_calls, 0);
    call(2);
  });
}

TEST_F(HscPlayer, StopSilencesTheChipAndGivesTheTickBack) {
  std::vector<int16_t> sound, after;
  run([&] {
    pc::set_tick_handler(&Sentinel);
    call(0, intro::music);
    pass(8.0);  // into the groove: every voice busy
    pc::Machine::current()->take_samples(sound);
    call(2);
    EXPECT_EQ(current_handler(), &Sentinel);
    EXPECT_FALSE(any_key_on());
    pass(0.05);
    std::vector<int16_t> tail;
    pc::Machine::current()->take_samples(tail);
    pass(1.0);
    pc::Machine::current()->take_samples(after);
  });
  int loud = 0;
  for (int16_t s : sound) loud += std::abs(s) > 1000;
  EXPECT_GT(loud, 1000);
  ASSERT_FALSE(after.empty());
  // Silent: an operator at its lowest level still gives -1 on the negative half of its wave, so
  // a few LSBs remain; nothing reaches -60 dBFS.
  int peak = 0;
  for (int16_t s : after) peak = std::max(peak, std::abs(s));
  EXPECT_LT(peak, 32);
  EXPECT_GT(sentinel_calls, 15);  // the previous handler runs on every tick again
}

TEST_F(HscPlayer, StopOrAFailedStartWithNothingPlayingDoesNothing) {
  run([&] {
    pc::set_tick_handler(&Sentinel);
    int64_t t = machine().now_ps();
    call(2);
    EXPECT_EQ(machine().now_ps(), t);  // not one port access
    call(0, nullptr);                  // no module: nothing starts
    EXPECT_EQ(current_handler(), &Sentinel);
    call(0, intro::music);
    call(2);
    t = machine().now_ps();
    call(2);  // stopped already
    EXPECT_EQ(machine().now_ps(), t);
  });
}

TEST_F(HscPlayer, StartWhilePlayingStopsFirst) {
  run([&] {
    pc::set_tick_handler(&Sentinel);
    call(0, intro::music);
    pass(1.0);
    call(0, intro::music);
    EXPECT_FALSE(any_key_on());  // started again from the top: silent until the next tick
    pass(1.0);
    call(2);
    // The handler from before the first start is back, not the player's own.
    EXPECT_EQ(current_handler(), &Sentinel);
  });
}

}  // namespace
