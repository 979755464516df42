// The window's volume and mute, after the machine: the sound untouched at full volume, every
// change and every stop a ramp rather than a step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "host/sound_level.h"

namespace {

using host::SoundLevel;

constexpr uint32_t kRate = 44100;
constexpr int kRampFrames = kRate * SoundLevel::kRampMs / 1000;  // 441

// `frames` of stereo sound at a steady level, left and right apart.
std::vector<int16_t> steady(size_t frames, int16_t left = 20000, int16_t right = -12000) {
  std::vector<int16_t> s(frames * 2);
  for (size_t f = 0; f < frames; ++f) {
    s[2 * f] = left;
    s[2 * f + 1] = right;
  }
  return s;
}

// The largest step between two neighbouring samples of one channel.
int largest_step(const std::vector<int16_t>& s) {
  int most = 0;
  for (size_t i = 2; i < s.size(); ++i) most = std::max(most, std::abs(s[i] - s[i - 2]));
  return most;
}

TEST(SoundLevel, FullVolumeLeavesTheSoundAsItIs) {
  SoundLevel level(kRate);
  std::vector<int16_t> s(1000);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(i * 7919 % 65536 - 32768);
  const std::vector<int16_t> before = s;
  level.apply(s);
  EXPECT_EQ(s, before);
  // Quieter and louder again: back to the very samples.
  level.quieter();
  level.louder();
  std::vector<int16_t> again = before;
  level.apply(again);
  EXPECT_EQ(again, before);
}

TEST(SoundLevel, VolumeStepsAndTheirGain) {
  SoundLevel level(kRate);
  struct Step {
    void (SoundLevel::*press)();
    int volume;
    bool muted;
    int16_t heard;  // what 20000 becomes once the level has settled
  };
  const Step steps[] = {
      {&SoundLevel::quieter, 90, false, 16200}, {&SoundLevel::quieter, 80, false, 12800},
      {&SoundLevel::toggle_mute, 80, true, 0},  {&SoundLevel::toggle_mute, 80, false, 12800},
      {&SoundLevel::toggle_mute, 80, true, 0},  {&SoundLevel::louder, 90, false, 16200},
      {&SoundLevel::louder, 100, false, 20000}, {&SoundLevel::louder, 100, false, 20000},
  };
  for (const Step& step : steps) {
    (level.*step.press)();
    EXPECT_EQ(level.volume(), step.volume);
    EXPECT_EQ(level.muted(), step.muted);
    std::vector<int16_t> s = steady(2 * kRampFrames);
    level.apply(s);
    EXPECT_EQ(s[s.size() - 2], step.heard) << step.volume;
  }
  for (int i = 0; i < 20; ++i) level.quieter();
  EXPECT_EQ(level.volume(), 0);
  std::vector<int16_t> s = steady(2 * kRampFrames);
  level.apply(s);
  EXPECT_EQ(s[s.size() - 2], 0);
}

// A change of level, a fade to silence and a start from silence each take some milliseconds:
// no sample jumps by more than the ramp's share of the level.
TEST(SoundLevel, ChangesAndStopsAreRampsNotSteps) {
  const int bound = 20000 / kRampFrames + 2;
  {
    SoundLevel level(kRate);
    std::vector<int16_t> s = steady(4 * kRampFrames);
    level.toggle_mute();
    level.apply(s);
    EXPECT_LE(largest_step(s), bound);
    EXPECT_EQ(s[0], 20000 - 20000 / kRampFrames);
    EXPECT_EQ(s[2 * (kRampFrames - 1)], 0) << "the ramp takes its milliseconds";
    EXPECT_EQ(s.back(), 0);
  }
  {
    // After a pause: from silence up to the level, across the calls of several frames' sound.
    SoundLevel level(kRate);
    level.start_from_silence();
    std::vector<int16_t> all;
    for (int call = 0; call < 4; ++call) {
      std::vector<int16_t> s = steady(kRampFrames / 3);
      level.apply(s);
      all.insert(all.end(), s.begin(), s.end());
    }
    EXPECT_LT(all[0], bound);
    EXPECT_LE(largest_step(all), bound);
    EXPECT_EQ(all[all.size() - 2], 20000);
  }
  {
    std::vector<int16_t> s = steady(kRampFrames);
    SoundLevel::fade_out(s);
    EXPECT_EQ(s[0], 20000);
    EXPECT_EQ(s[1], -12000);
    EXPECT_EQ(s[s.size() - 2], 0);
    EXPECT_EQ(s.back(), 0);
    EXPECT_LE(largest_step(s), bound);
  }
}

}  // namespace
