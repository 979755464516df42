// StartMusic and StopMusic: detection, the start-up pause, the module's address, the tick hook;
// and the intro as a whole with and without a chip.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "intro/VUX.h"
#include "pc/api.h"
#include "pc/cost.h"
#include "tests/harness.h"

namespace {

using testing_pc::current_handler;
using testing_pc::Sentinel;
using testing_pc::sentinel_calls;

int64_t now() {
  return pc::Machine::current()->now_ps();
}

TEST(MusicControl, StartAndStopWithAndWithoutAChip) {
  for (const bool with_chip : {true, false}) {
    SCOPED_TRACE(with_chip);
    intro::ResetMusic();
    pc::Machine m({.time_of_day = 0, .opl2 = with_chip});
    testing_pc::run_on(m, [&] {
      pc::set_tick_handler(&Sentinel);
      const int64_t t0 = now();
      intro::StartMusic();
      const int64_t took = now() - t0;
      EXPECT_EQ(intro::use_adlib, with_chip ? 1 : 0);
      // The address is set whether or not a chip was found.
      EXPECT_EQ(intro::segment, 0x2000);
      EXPECT_EQ(intro::offs, 0);
      // The countdown from 65535 to 0 always runs: 65536 LOOPs of 7 cycles.
      EXPECT_GE(took, pc::cost::cycles(65536 * 7));
      if (!with_chip) {
        EXPECT_LT(took, pc::cost::cycles(65536 * 7) + 1'000'000'000);  // + 1 ms
      }
      EXPECT_EQ(current_handler() == &Sentinel, !with_chip);

      const int64_t t1 = now();
      intro::StopMusic();
      if (!with_chip) {
        EXPECT_EQ(now(), t1);  // nothing plays: the player touches nothing
      }
      EXPECT_EQ(current_handler(), &Sentinel);
      return 0;
    });
  }
  intro::ResetMusic();
  EXPECT_EQ(intro::use_adlib, 0);
  EXPECT_EQ(intro::segment, 0);
}

// The intro from power-on to a key: what each retrace shows, and the sound.
struct IntroRun : testing_pc::Recorder {
  struct Seen {
    int start;  // CRTC display start
    int pan;    // attribute pel panning
    std::array<uint8_t, 768> dac;
    int16_t wline, wpoint;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  std::vector<int16_t> sound;
  std::vector<int64_t> frame_time;  // emulated time at each retrace
  size_t faded = 0;                 // index in `seen` of the first retrace with the DAC all black
  int64_t text_again = 0;           // first retrace back in text mode after the key
  void on_frame(pc::Machine& m, const pc::Frame& f) override {
    const pc::DacTable& dac = m.dac();
    seen.push_back({m.display_start(), m.vga_register(pc::VgaFile::kAttribute, 0x13), dac,
                    intro::wline, intro::wpoint});
    m.take_samples(sound);
    frame_time.push_back(m.now_ps());
    if (!faded && f.number > 1 &&
        std::all_of(dac.begin(), dac.end(), [](uint8_t c) { return c == 0; }))
      faded = seen.size() - 1;
    if (f.number > 900 && !text_again && m.video_mode() == 3) text_again = m.now_ps();
    if (f.number == 900) testing_pc::press(m, {pc::Key::kEsc});
    Recorder::on_frame(m, f);
  }
};

TEST(MusicControl, TheIntroRunsTheSameSilentWithoutAChip) {
  IntroRun runs[2];
  int64_t ended[2] = {};
  for (int i = 0; i < 2; ++i) {
    intro::ResetMusic();
    pc::Machine m({.time_of_day = 1000, .opl2 = i == 0});
    ASSERT_EQ(m.run(&intro::Program, &runs[i]), 0);
    m.take_samples(runs[i].sound);
    ended[i] = m.now_ps();
  }
  const IntroRun &with = runs[0], &without = runs[1];

  // The same show, pass by pass, from the end of the text fade on: the fade-in, the writer, the
  // sway. With a chip the start-up is some 10 ms longer (the chip's reset, the module's
  // instruments) and the player's tick now and then costs a pass its frame, so the show may run
  // a frame or two behind: a pass that takes two frames shows the same state at two retraces.
  auto passes = [](const IntroRun& r, size_t* held) {
    std::vector<IntroRun::Seen> out;
    for (size_t k = r.faded; k < r.seen.size(); ++k) {
      if (!out.empty() && out.back() == r.seen[k]) {
        ++*held;
        continue;
      }
      out.push_back(r.seen[k]);
    }
    return out;
  };
  size_t held_with = 0, held_without = 0;
  const auto a = passes(with, &held_with), b = passes(without, &held_without);
  EXPECT_LE(with.faded - without.faded, 1u);
  EXPECT_LE(held_with, held_without + 8);
  // The last few see the key and the shutdown, which come a frame or two apart.
  const size_t compared = std::min(a.size(), b.size()) - 10;
  ASSERT_GT(compared, 800u);
  size_t differ = 0;
  for (size_t k = 0; k < compared; ++k) differ += !(a[k] == b[k]);
  EXPECT_EQ(differ, 0u);
  EXPECT_GT(b[compared].wline, 0);  // the writer got going

  // Without a chip: silence, as long as the run.
  EXPECT_EQ(without.sound.size(), 2 * static_cast<size_t>(static_cast<pc::i128>(ended[1]) * 44100 /
                                                          pc::cost::kPicosecondsPerSecond));
  EXPECT_TRUE(
      std::all_of(without.sound.begin(), without.sound.end(), [](int16_t s) { return s == 0; }));

  // With one: the music begins while the text screen is still fading out...
  const auto first =
      std::find_if(with.sound.begin(), with.sound.end(), [](int16_t s) { return s != 0; });
  ASSERT_NE(first, with.sound.end());
  const int64_t begins = static_cast<int64_t>((first - with.sound.begin()) / 2) *
                         pc::cost::kPicosecondsPerSecond / 44100;
  EXPECT_LT(begins, with.frame_time.at(with.faded));
  // ...and is silent again by the time text mode is back (StopMusic comes just before).
  ASSERT_GT(with.text_again, 0);
  const auto from = static_cast<size_t>(
      2 * (static_cast<pc::i128>(with.text_again) * 44100 / pc::cost::kPicosecondsPerSecond));
  ASSERT_LT(from, with.sound.size());
  int peak = 0;
  for (size_t i = from; i < with.sound.size(); ++i) peak = std::max(peak, std::abs(with.sound[i]));
  EXPECT_LT(peak, 32);
  // Loud before the key.
  int loud = 0;
  for (size_t i = 0; i < from; ++i) loud += std::abs(with.sound[i]) > 1000;
  EXPECT_GT(loud, 44100);
}

}  // namespace
