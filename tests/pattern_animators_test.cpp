// The four palette animators, run on a fresh machine in mode 13h with the mouse where a case puts
// it.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "pattern/pattern.h"
#include "pc/api.h"
#include "pc/cost.h"
#include "tests/harness.h"

namespace {

using Rgb = std::array<uint8_t, 3>;

void SetMode13() {
  pc::Regs r;
  r.ax = 0x0013;
  pc::intr(0x10, r);
}

void WriteEntry(uint8_t i, Rgb c) {
  pc::outb(0x3C8, i);
  for (uint8_t v : c) pc::outb(0x3C9, v);
}

Rgb Entry(pc::Machine& m, int i) {
  const auto& d = m.dac();
  return {d[3 * i], d[3 * i + 1], d[3 * i + 2]};
}

// A palette to start from where every entry differs from what any first frame writes.
Rgb Preset(int i) {
  return {static_cast<uint8_t>(1 + i % 60), static_cast<uint8_t>(2 + i % 61),
          static_cast<uint8_t>(3 + i % 59)};
}

void LoadPreset() {
  for (int i = 0; i < 256; ++i) WriteEntry(static_cast<uint8_t>(i), Preset(i));
}

TEST(PatternAnimators, WorkedEntries) {
  struct Worked {
    const char* name;
    void (*frame)(uint16_t);
    uint16_t F;
    int x, y;
    int i;
    Rgb before;  // the entry as the DAC holds it before the frame
    Rgb after;   // as the DAC shows it after: 6 bits a component
  };
  using namespace pattern;
  constexpr auto Replace = AnimateReplaceChannelFrame;
  const Worked worked[] = {
      {"Blue", AnimateBlueFrame, 1000, 0, 0, 200, {1, 2, 3}, {0, 0, 13}},
      {"Blue, mouse at 100,50", AnimateBlueFrame, 1000, 100, 50, 200, {1, 2, 3}, {0, 0, 0}},
      {"Blue, F 60000", AnimateBlueFrame, 60000, 100, 50, 250, {1, 2, 3}, {0, 0, 44}},
      {"Blue, entry 0", AnimateBlueFrame, 60000, 0, 0, 0, {1, 2, 3}, {0, 0, 0}},
      {"BlueXor", AnimateBlueXorFrame, 1000, 0, 0, 200, {1, 2, 3}, {0, 0, 14}},
      // Entry 0's dividend is F itself: 1000 >> 8 = 3.
      {"BlueXor, entry 0", AnimateBlueXorFrame, 1000, 0, 0, 0, {1, 2, 3}, {0, 0, 3}},
      {"PickChannel, red", AnimatePickChannelFrame, 1000, 0, 0, 200, {1, 2, 3}, {13, 0, 0}},
      {"PickChannel, blue", AnimatePickChannelFrame, 2000, 0, 0, 200, {1, 2, 3}, {0, 0, 26}},
      {"PickChannel, green", AnimatePickChannelFrame, 2200, 0, 0, 250, {1, 2, 3}, {0, 36, 0}},
      {"PickChannel, entry 0", AnimatePickChannelFrame, 2200, 0, 0, 0, {1, 2, 3}, {0, 0, 0}},
      {"ReplaceChannel, blue", Replace, 1000, 0, 0, 200, {10, 20, 30}, {10, 20, 13}},
      {"ReplaceChannel, green", Replace, 2000, 0, 0, 200, {10, 20, 30}, {10, 26, 30}},
      {"ReplaceChannel, red", Replace, 3200, 0, 0, 254, {10, 20, 30}, {39, 20, 30}},
      {"ReplaceChannel, entry 0", Replace, 3200, 0, 0, 0, {10, 20, 30}, {10, 20, 0}},
      // At the far corner (638, 199 as mode 13h reports it) M = 320 x 100: 15,240,000 / 32,000
      // = 476, V = 1; at the origin 0xE88B40, V = 0x8B, shown as 11.
      {"Blue, far corner", AnimateBlueFrame, 60000, 639, 199, 254, {1, 2, 3}, {0, 0, 1}},
      {"Blue, origin", AnimateBlueFrame, 60000, 0, 0, 254, {1, 2, 3}, {0, 0, 11}},
      // x and y of 1 still give M = 1.
      {"Blue, mouse at 1,1", AnimateBlueFrame, 1000, 1, 1, 200, {1, 2, 3}, {0, 0, 13}},
  };
  for (const Worked& w : worked) {
    SCOPED_TRACE(w.name);
    pc::Machine m({.command = "PATTERN", .time_of_day = 0});
    testing_pc::run_on(m, [&] {
      SetMode13();
      m.mouse_move(w.x, w.y);
      WriteEntry(static_cast<uint8_t>(w.i), w.before);
      w.frame(w.F);
      EXPECT_EQ(Entry(m, w.i), w.after);
      return 0;
    });
  }
}

struct Animator {
  const char* name;
  void (*animate)();
  void (*frame)(uint16_t);
  bool keeps_red_green;
};

const Animator kAnimators[] = {
    {"AnimateBlue", pattern::AnimateBlue, pattern::AnimateBlueFrame, false},
    {"AnimateBlueXor", pattern::AnimateBlueXor, pattern::AnimateBlueXorFrame, false},
    {"AnimatePickChannel", pattern::AnimatePickChannel, pattern::AnimatePickChannelFrame, false},
    {"AnimateReplaceChannel", pattern::AnimateReplaceChannel, pattern::AnimateReplaceChannelFrame,
     true},
};

// Runs `body` for each animator as a program on a fresh machine in mode 13h, the preset loaded.
void ForEachAnimatorFromThePreset(const std::function<void(pc::Machine&, const Animator&)>& body) {
  for (const Animator& a : kAnimators) {
    SCOPED_TRACE(a.name);
    pc::Machine m({.command = "PATTERN", .time_of_day = 0});
    testing_pc::run_on(m, [&] {
      SetMode13();
      LoadPreset();
      body(m, a);
      return 0;
    });
  }
}

TEST(PatternAnimators, HeldLeftButtonEndsAfterOneFrameThatStartsFromZero) {
  ForEachAnimatorFromThePreset([](pc::Machine& m, const Animator& a) {
    m.mouse_move(0, 0);
    m.mouse_button(0, true);
    const uint64_t reads = m.mouse().status_reads;
    const int64_t t0 = m.now_ps();
    a.animate();
    const int64_t elapsed = m.now_ps() - t0;
    // One frame: the mouse asked before each of the 255 entries and once for the button.
    EXPECT_EQ(m.mouse().status_reads - reads, 256u);
    // F = 0 gives every entry a shade of 0: black, or only blue cleared.
    [&] {
      for (int i = 0; i < 255; ++i) {
        const Rgb expected = a.keeps_red_green ? Rgb{Preset(i)[0], Preset(i)[1], 0} : Rgb{0, 0, 0};
        ASSERT_EQ(Entry(m, i), expected) << "entry " << i;
      }
    }();
    EXPECT_EQ(Entry(m, 255), Preset(255));
    // An animator frame takes about 2 ms of the reference PC's time.
    EXPECT_GT(elapsed, 1'500'000'000);
    EXPECT_LT(elapsed, 2'500'000'000);
  });
}

TEST(PatternAnimators, LeaveEntry255Alone) {
  // Wherever the mouse is and whatever the frame counter, entry 255 keeps its colour and the
  // DAC's write index stops after entry 254.
  ForEachAnimatorFromThePreset([](pc::Machine& m, const Animator& a) {
    for (int pos : {0, 14, 300}) {
      m.mouse_move(pos, pos / 2);
      for (const int F : {0, 1, 1000, 3200, 60000, 65535}) {
        a.frame(static_cast<uint16_t>(F));
        EXPECT_EQ(m.dac_write_index(), 255);
        EXPECT_EQ(Entry(m, 255), Preset(255)) << "F " << F;
      }
    }
  });
}

TEST(PatternAnimators, AwayFromTheCornerOnlyTheFirstChannelRuns) {
  // With M of 64 or more the quotient stays below 2^18: PickChannel writes red only and
  // ReplaceChannel replaces blue only.
  pc::Machine m({.command = "PATTERN", .time_of_day = 0});
  testing_pc::run_on(m, [&] {
    SetMode13();
    m.mouse_move(14, 14);  // M = 8 x 8
    for (uint16_t F : {uint16_t{40000}, uint16_t{65535}}) {
      SCOPED_TRACE(F);
      LoadPreset();
      pattern::AnimateReplaceChannelFrame(F);
      [&] {
        for (int i = 0; i < 255; ++i) {
          ASSERT_EQ(Entry(m, i)[0], Preset(i)[0]) << "entry " << i;
          ASSERT_EQ(Entry(m, i)[1], Preset(i)[1]) << "entry " << i;
        }
      }();
      pattern::AnimatePickChannelFrame(F);
      int lit = 0;
      [&] {
        for (int i = 0; i < 255; ++i) {
          ASSERT_EQ(Entry(m, i)[1], 0) << "entry " << i;
          ASSERT_EQ(Entry(m, i)[2], 0) << "entry " << i;
          lit += Entry(m, i)[0] != 0;
        }
      }();
      EXPECT_GT(lit, 100);
    }
    return 0;
  });
}

}  // namespace
