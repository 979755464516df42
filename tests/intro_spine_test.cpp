// The intro's start-up, main loop and shutdown, watched from the outside: frames, the DAC, the
// CRTC, the keyboard.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "intro/VUX.h"
#include "pc/api.h"
#include "tests/harness.h"

namespace {

using testing_pc::Recorder;

// Watches each retrace: the display start and panning the pass left, and the DAC.
struct PassWatcher : Recorder {
  struct Seen {
    uint64_t frame;
    int start;  // CRTC display start
    int pan;    // attribute pel panning
    bool modex;
    std::array<uint8_t, 768> dac;
    int16_t wpoint;
  };
  std::vector<Seen> seen;
  void on_frame(pc::Machine& m, const pc::Frame& f) override {
    seen.push_back({f.number, m.display_start(), m.vga_register(pc::VgaFile::kAttribute, 0x13),
                    m.vga_register(pc::VgaFile::kCrtc, 0x13) == 136 && m.lines_per_frame() == 527,
                    m.dac(), intro::wpoint});
    Recorder::on_frame(m, f);
  }
  // Index in `seen` of the retrace that ends pass 1: the first one in the intro's mode with the
  // window at 620 (start 155).
  size_t pass_one() const {
    for (size_t i = 0; i < seen.size(); ++i)
      if (seen[i].modex && seen[i].start == 155) return i;
    return seen.size();
  }
};

pc::MachineConfig config() {
  return {.command = "INTRO", .time_of_day = 1000, .opl2 = false};
}

class IntroRun : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    watcher_ = new PassWatcher;
    watcher_->power_off_at = 800;
    machine_ = new pc::Machine(config());
    machine_->run(&intro::Program, watcher_);
  }
  static void TearDownTestSuite() {
    delete machine_;
    delete watcher_;
  }
  // What the retrace at the end of pass k saw (k from 1).
  static const PassWatcher::Seen& after_pass(int k) {
    return watcher_->seen.at(watcher_->pass_one() + static_cast<size_t>(k - 1));
  }
  static PassWatcher* watcher_;
  static pc::Machine* machine_;
};
PassWatcher* IntroRun::watcher_ = nullptr;
pc::Machine* IntroRun::machine_ = nullptr;

TEST_F(IntroRun, TheWindowSwaysAsTheSineTableSays) {
  ASSERT_LT(watcher_->pass_one(), watcher_->seen.size());
  // Pass k has t = 3 (k - 1): its start address is read at its retrace, its panning (written
  // just after the retrace began) at the next one.
  const std::map<int, int> x_at_t = {{0, 620},  {3, 618},   {60, 493},  {90, 370},
                                     {93, 359}, {180, 120}, {270, 370}, {357, 618}};
  for (const auto& [t, x] : x_at_t) {
    SCOPED_TRACE(t);
    const int pass = t / 3 + 1;
    EXPECT_EQ(after_pass(pass).start * 4 + after_pass(pass + 1).pan / 2, x);
  }
  // The sway repeats every 120 passes and never leaves 120..620.
  for (int k = 1; k <= 300; ++k) {
    const int x = after_pass(k).start * 4 + after_pass(k + 1).pan / 2;
    ASSERT_GE(x, 120);
    ASSERT_LE(x, 620);
    ASSERT_EQ(x, after_pass(k + 120).start * 4 + after_pass(k + 121).pan / 2);
  }
}

TEST_F(IntroRun, ThePaletteFadesInOneLevelEveryThirdPass) {
  // Before pass 1 the DAC was loaded black (after the mode set had loaded its own colours).
  int loads = 0;
  std::array<uint8_t, 768> last{};
  for (int k = 1; k <= 200; ++k) {
    const int level = std::min(63, (k + 2) / 3);  // passes 1, 4, 7, ... raise it
    const auto& dac = after_pass(k).dac;
    for (int i = 0; i < 768; ++i)
      ASSERT_EQ(dac[i], std::min<int>(intro::Pal[i], level)) << "pass " << k << " byte " << i;
    if (dac != last) {
      ++loads;
      EXPECT_EQ((k - 1) % 3, 0) << k;
    }
    last = dac;
  }
  EXPECT_EQ(loads, 63);  // the last in pass 187
  for (int i = 0; i < 768; ++i) ASSERT_EQ(after_pass(187).dac[i], intro::Pal[i]);
}

TEST_F(IntroRun, TheWriterStartsInPass190) {
  EXPECT_EQ(after_pass(189).wpoint, 1);
  EXPECT_EQ(after_pass(190).wpoint, 2);
  EXPECT_EQ(after_pass(191).wpoint, 3);
}

TEST_F(IntroRun, OnePassPerDisplayedFrame) {
  // Every retrace from pass 1 on ends one pass: the start address follows the sway exactly.
  for (size_t i = watcher_->pass_one(); i + 1 < watcher_->seen.size(); ++i)
    ASSERT_EQ(watcher_->seen[i + 1].frame, watcher_->seen[i].frame + 1);
}

// Runs the intro with a key typed at `key_frame`; returns the frames it showed.
std::vector<pc::Frame> run_with_key(uint64_t key_frame, const std::vector<pc::KeyStroke>& key,
                                    uint64_t frames = 0) {
  pc::Machine m(config());
  Recorder rec;
  rec.keep = [](uint64_t) { return true; };
  rec.power_off_at = frames;
  rec.on_retrace = [&](pc::Machine& mm, uint64_t n) {
    if (n == key_frame) testing_pc::strokes(mm, key);
  };
  m.run(&intro::Program, &rec);
  return rec.frames;
}

TEST(Intro, AKeyDuringTheStartUpEndsItAtTheFirstKeyTest) {
  // Esc during the fade-out.
  const std::vector<pc::Frame> frames = run_with_key(10, {{pc::Key::kEsc, true}});
  ASSERT_FALSE(frames.empty());
  const pc::Frame& last = frames.back();
  EXPECT_TRUE(last.text_mode);
  EXPECT_EQ(last.width, 720);
  // The BIOS's text colours: entry 7 light grey, entry 20 brown.
  EXPECT_EQ(last.dac[3 * 7], 0x2A);
  EXPECT_EQ(last.dac[3 * 20 + 1], 0x15);
  // No pass ran: every frame in the intro's mode showed black only.
  for (const pc::Frame& f : frames)
    if (!f.text_mode) {
      for (uint8_t px : f.pixels) {
        ASSERT_EQ(f.dac[3 * px] | f.dac[3 * px + 1] | f.dac[3 * px + 2], 0);
      }
    }
}

TEST(Intro, AnyKeyEndsTheShowAlsoOneWithScanCodeZero) {
  // Enter (1C0Dh), and Alt+65 on the keypad (0041h).
  for (const auto& key :
       {std::vector<pc::KeyStroke>{{pc::Key::kEnter, true}}, pc::alt_keypad_strokes(65)}) {
    SCOPED_TRACE(key.size());
    const std::vector<pc::Frame> frames = run_with_key(300, key, 2000);
    ASSERT_FALSE(frames.empty());
    EXPECT_LT(frames.back().number, 400u);  // ended, not powered off at 2000
    EXPECT_TRUE(frames.back().text_mode);
  }
}

TEST(Intro, TwoRunsWithTheSameInputGiveTheSameFrames) {
  auto run = [] {
    pc::Machine m(config());
    Recorder rec;
    rec.keep = [](uint64_t n) { return n % 97 == 0; };
    rec.power_off_at = 700;
    m.run(&intro::Program, &rec);
    return rec.frames;
  };
  const auto a = run(), b = run();
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].pixels, b[i].pixels) << a[i].number;
    EXPECT_EQ(a[i].dac, b[i].dac);
    EXPECT_TRUE(a[i].dac_bands == b[i].dac_bands);
  }
}

}  // namespace
