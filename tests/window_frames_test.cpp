// Every frame of a run of each program as a window gets it (each one drawn in full), reduced to
// the colours the window shows for each pixel: the fingerprints must stay as listed. Only a change
// that means to alter what the programs show may give new ones.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "host/picture/colour.h"
#include "intro/VUX.h"
#include "pattern/pattern.h"
#include "tests/harness.h"

namespace {

// FNV-1a, 64 bits.
class Fingerprint {
 public:
  void add(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) hash_ = (hash_ ^ p[i]) * 0x100000001B3ull;
  }
  template <class T>
  void add(const T& v) {
    add(&v, sizeof v);
  }
  uint64_t value() const { return hash_; }

 private:
  uint64_t hash_ = 0xCBF29CE484222325ull;
};

// Takes every frame; `input` gives the run its keys, pointer moves and clicks.
struct Shown : testing_pc::Recorder {
  Fingerprint indices, colours;
  int count = 0;
  int split = 0;  // frames whose DAC changed while the beam drew them
  std::function<void(pc::Machine&, uint64_t)> input;
  host::FramePalettes palettes;

  Shown() {
    keep = [](uint64_t) { return true; };
  }

  // What the run showed, against what it showed when these figures were taken.
  void expect(int shown, int split_frames, uint64_t index_print, uint64_t colour_print) const {
    EXPECT_EQ(count, shown);
    EXPECT_EQ(split, split_frames);
    EXPECT_EQ(indices.value(), index_print);
    EXPECT_EQ(colours.value(), colour_print);
  }
  void on_frame(pc::Machine& m, const pc::Frame& f) override {
    ++count;
    indices.add(f.number);
    indices.add(f.width);
    indices.add(f.height);
    indices.add(f.text_mode);
    indices.add(f.pixels.data(), f.pixels.size());
    indices.add(f.dac.data(), f.dac.size());
    if (!f.dac_bands.empty()) ++split;
    palettes.take(f);
    for (size_t i = 0; i < f.pixels.size(); ++i) {
      colours.add(palettes.row(static_cast<int>(i / static_cast<size_t>(f.width)))[f.pixels[i]]);
    }
    if (input) input(m, f.number);
  }
};

TEST(WindowFrames, TheIntroShowsWhatItShowed) {
  Shown run;
  run.input = [](pc::Machine& m, uint64_t n) {
    if (n == 800) testing_pc::press(m, {pc::Key::kEsc});
  };
  intro::ResetMusic();
  pc::Machine m({.command = "INTRO", .time_of_day = 4321});
  ASSERT_EQ(m.run(&intro::Program, &run), 0);
  run.expect(802, 1, 14537486533673849144u, 81975037522150294u);
}

TEST(WindowFrames, PatternShowsWhatItShowed) {
  Shown run;
  run.input = [](pc::Machine& m, uint64_t n) {
    switch (n) {
      case 10:
        testing_pc::press(m, {pc::Key::kY});
        break;
      case 30:
      case 200:
      case 500:
        m.mouse_button(0, true);
        break;
      case 31:
      case 201:
      case 502:
        m.mouse_button(0, false);
        break;
      case 60:
        m.mouse_move(320, 100);
        break;
      case 120:
        m.mouse_move(639, 0);
        break;
      case 300:
        m.mouse_move(20, 180);
        break;
      case 700:
        m.mouse_button(1, true);
        break;
      case 710:
        m.mouse_button(0, true);
        break;
      default:
        break;
    }
  };
  pc::Machine m({.command = "PATTERN", .time_of_day = 0});
  ASSERT_EQ(m.run(&pattern::Program, &run), 0);
  run.expect(735, 335, 13015398706179766064u, 8990693439605924797u);
}

}  // namespace
