// Pacing a window to the wall clock, and feeding the sound queue.
#include <gtest/gtest.h>

#include "host/pacing.h"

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
      {0, 2940, 5060, 0},      // start: a cushion first, the target with the sound
      {1999, 2940, 3060, 0},   // ran low: topped up to the target (whole frames)
      {0, 9000, 0, 0},         // low, but the sound alone is more than the target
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

// A steady show: the device takes 512-frame blocks at 44100 Hz, the run gives each frame's
// sound at the VGA's 59.7 frames a second, the frames coming up to 3 ms early or late. Past the
// start, the window's limits never leave a sample out and never add silence.
TEST(HostPacing, SoundQueueInASteadyShowNeitherSkipsNorRunsDry) {
  constexpr double kRate = 44100, kFps = 59.7;
  const size_t per_ms = 44100 * 4 / 1000;
  const host::AudioQueueLimits limits{12 * per_ms, 45 * per_ms, 60 * per_ms};
  size_t queued = 0, skipped = 0, silence = 0, dry = 0;
  double made = 0, taken = 0;  // sample frames given and taken by the device
  uint32_t jitter = 1;
  for (int n = 0; n < 36000; ++n) {
    // The device's blocks up to this frame's wall time.
    jitter = jitter * 1103515245u + 12345u;
    const double at = n / kFps + (static_cast<double>(jitter >> 16 & 0xFF) / 255.0 - 0.5) * 0.006;
    while (taken + 512 <= at * kRate) {
      if (queued >= 2048)
        queued -= 2048;
      else
        ++dry;  // the device plays silence of its own
      taken += 512;
    }
    const double next = made + kRate / kFps;
    const size_t incoming = (static_cast<size_t>(next) - static_cast<size_t>(made)) * 4;
    made = next;
    const auto f = host::plan_audio(queued, incoming, limits);
    if (n > 0) {
      skipped += f.skip_bytes;
      silence += f.silence_bytes;
    }
    queued += f.silence_bytes + incoming - f.skip_bytes;
  }
  EXPECT_EQ(skipped, 0u);
  EXPECT_EQ(silence, 0u);
  EXPECT_EQ(dry, 0u);
}

}  // namespace
