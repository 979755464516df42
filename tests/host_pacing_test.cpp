// Pacing a window to the wall clock, and feeding the sound queue.
#include <gtest/gtest.h>

#include "host/window/pacing.h"

namespace {

using host::Pacer;
using namespace std::chrono_literals;

// The 320x240 mode's frame: 800 x 527 dots at 25.175 MHz, in picoseconds.
constexpr int64_t kFramePs = 16'746'771'500;

// A host that shows frames: each frame takes `work` of wall time before it is paced; `stall_at`
// adds a long pause before one frame. Returns the wall times at which the frames were shown.
std::vector<Pacer::Clock::time_point> show(Pacer& pacer, int frames, std::chrono::nanoseconds work,
                                           int stall_at = -1,
                                           std::chrono::nanoseconds stall = 0ns) {
  Pacer::Clock::time_point now{};
  std::vector<Pacer::Clock::time_point> shown;
  for (int n = 0; n < frames; ++n) {
    now += work;
    if (n == stall_at) now += stall;
    const auto due = pacer.due(now, n * kFramePs);
    if (due > now) now = due;  // sleeps until it is due
    shown.push_back(now);
  }
  return shown;
}

TEST(HostPacing, FramesKeepTheVgaRateWithoutDrift) {
  // Ten minutes of frames with a fast host: frame n is shown at n frame times, exactly.
  Pacer pacer;
  const int frames = 35'828;  // ten minutes at 59.713 Hz
  const auto shown = show(pacer, frames, 2ms);
  const auto elapsed = shown.back() - shown.front();
  const auto emulated = std::chrono::nanoseconds((frames - 1) * kFramePs / 1000);
  EXPECT_LE(std::chrono::abs(elapsed - emulated), 1ms);
  EXPECT_EQ(pacer.restarts(), 0);
}

TEST(HostPacing, ASlowFrameIsMadeUpWithoutAStall) {
  // One frame 100 ms late: the next ones follow at once until the show is back on time.
  Pacer pacer;
  const auto shown = show(pacer, 40, 1ms, 10, 100ms);
  EXPECT_EQ(pacer.restarts(), 0);
  const auto on_time = shown.front() + std::chrono::nanoseconds(39 * kFramePs / 1000);
  EXPECT_LE(std::chrono::abs(shown.back() - on_time), 1ms);
}

TEST(HostPacing, AfterAStallTheShowGoesOnAtItsNormalSpeed) {
  Pacer pacer;
  const auto shown = show(pacer, 60, 1ms, 20, 3s);
  EXPECT_EQ(pacer.restarts(), 1);
  // No burst: after the stall, frames are one frame time apart again.
  for (size_t n = 21; n < shown.size(); ++n) {
    const double gap_ms =
        std::chrono::duration<double, std::milli>(shown[n] - shown[n - 1]).count();
    EXPECT_NEAR(gap_ms, static_cast<double>(kFramePs) / 1e9, 0.01) << n;
  }
}

TEST(HostPacing, SoundQueueGetsACushionWhenLowAndNeverOverfills) {
  const host::AudioQueueLimits limits{2000, 8000, 13000};
  struct Case {
    size_t queued, incoming;
    size_t silence, skip;
  };
  const Case cases[] = {
      {0, 2940, 8000, 0},      // start: a cushion first
      {1999, 2940, 6000, 0},   // ran low: topped up to the target (whole frames)
      {2000, 2940, 0, 0},      // enough: the sound alone
      {10000, 2940, 0, 0},     // fits under the limit exactly
      {11000, 2940, 0, 940},   // the oldest part of the sound left out
      {13000, 2940, 0, 2940},  // full: all of it
      {20000, 2940, 0, 2940}, {0, 0, 8000, 0},
  };
  for (const Case& c : cases) {
    const auto f = host::plan_audio(c.queued, c.incoming, limits);
    EXPECT_EQ(f.silence_bytes, c.silence) << c.queued;
    EXPECT_EQ(f.skip_bytes, c.skip) << c.queued;
    EXPECT_LE(c.queued + f.silence_bytes + c.incoming - f.skip_bytes,
              std::max<size_t>(c.queued, limits.limit_bytes));
  }
}

}  // namespace
