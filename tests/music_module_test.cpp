// The intro's module as AdPlug's HSC player reads it from memory: its shape, its length, its
// loop, its voices.
#include <adplug/hsc.h>
#include <adplug/opl.h>
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "intro/VUX.h"
#include "tests/module_in_memory.h"

namespace {

// Keeps the register file and notes which channels key notes on.
class Watch : public Copl {
 public:
  void write(int reg, int val) override {
    if (reg >= 0xB0 && reg <= 0xB8 && (val & 0x20)) keyed.insert(reg - 0xB0);
    regs[static_cast<size_t>(reg)] = static_cast<uint8_t>(val);
  }
  void init() override { regs.fill(0); }
  std::array<uint8_t, 256> regs{};
  std::set<int> keyed;
};

constexpr double kTickHz = 1193182.0 / 65536.0;

TEST(MusicModule, LoadsFromMemoryAndHasTheShapeOfAnIntroTheme) {
  ASSERT_GE(intro::music_size, 2739);
  ASSERT_LE(intro::music_size, 59188);
  EXPECT_EQ((intro::music_size - 1587) % 1152, 0);
  Watch opl;
  ChscPlayer player(&opl);
  ASSERT_TRUE(
      player.load("music.hsc", testing_pc::ModuleInMemory(intro::music, intro::music_size)));
  EXPECT_GE(player.getinstruments(), 6u);
  EXPECT_GE(player.getpatterns(), 3u);  // an opening and two sections at least

  // One pass of the song, tick by tick, to the jump that ends the order list.
  unsigned ticks = 0;
  bool ended = false;
  std::set<unsigned> positions;
  while (!ended && ticks < 200 * 18) {
    positions.insert(player.getorder());
    ended = !player.update();
    ++ticks;
  }
  ASSERT_TRUE(ended);
  const double seconds = (ticks - 1) / kTickHz;  // the last tick already played the opening
  EXPECT_GE(seconds, 60.0);
  EXPECT_LE(seconds, 120.0);
  // The loop goes back to the opening: the first row of position 0 has just been played.
  EXPECT_EQ(player.getorder(), 0u);
  EXPECT_EQ(player.getrow(), 1u);
  EXPECT_GE(positions.size(), 8u);
  // Bass, pad, lead and drums: every channel has keyed notes.
  EXPECT_EQ(opl.keyed.size(), 9u);
}

}  // namespace
