// Pacing a window to the wall clock, and feeding the sound queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>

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

TEST(HostPacing, AStartAgainIsDueAtOnceAndIsNoStall) {
  Pacer pacer;
  Pacer::Clock::time_point now{};
  EXPECT_EQ(pacer.due(now, 0), now);
  // The show stopped for ten seconds on purpose (a page hidden): the frame it waited at is due
  // as soon as it goes on, and the frames after it at their pace from there.
  constexpr int64_t k10ms = 10'000'000'000;  // in picoseconds
  now += 10s;
  pacer.reset();
  EXPECT_EQ(pacer.due(now, k10ms), now);
  EXPECT_EQ(pacer.due(now, 2 * k10ms), now + 10ms);
  EXPECT_EQ(pacer.restarts(), 0);
}

// The cases the page's sound worklet runs too (web/test/page_logic.test.js), in stereo frames.
TEST(HostPacing, SoundQueueGetsACushionWhenLowAndNeverOverfills) {
  std::ifstream file(VUX_SOURCE_DIR "/tests/cases/audio_queue.txt");
  ASSERT_TRUE(file) << "tests/cases/audio_queue.txt";
  int cases = 0;
  for (std::string line; std::getline(file, line);) {
    line.erase(std::min(line.find('#'), line.size()));
    std::istringstream in(line);
    in.imbue(std::locale::classic());
    size_t low, target, limit, queued, incoming, silence, skip;
    if (!(in >> low)) continue;
    ASSERT_TRUE(in >> target >> limit >> queued >> incoming >> silence >> skip) << line;
    constexpr size_t kFrame = 4;  // bytes
    const host::AudioQueueLimits limits{low * kFrame, target * kFrame, limit * kFrame};
    const auto f = host::plan_audio(queued * kFrame, incoming * kFrame, limits);
    EXPECT_EQ(f.silence_bytes, silence * kFrame) << line;
    EXPECT_EQ(f.skip_bytes, skip * kFrame) << line;
    EXPECT_LE(queued + silence + incoming - skip, std::max(queued, limit)) << line;
    ++cases;
  }
  EXPECT_GT(cases, 10);
  // A queue that holds a part of a frame (which the page's, in frames, never does): the cushion
  // and the part left out are whole frames still.
  const auto f = host::plan_audio(1999, 2940, {2000, 8000, 13000});
  EXPECT_EQ(f.silence_bytes, 3060u);
  EXPECT_EQ(host::plan_audio(11001, 2940, {2000, 8000, 13000}).skip_bytes, 944u);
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
