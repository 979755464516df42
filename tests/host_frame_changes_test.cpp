// What the window redraws of a frame: the pixels whose colour changed since the frame before,
// found in one pass that also keeps the frame in colour.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/picture/colour.h"
#include "host/picture/frame_changes.h"

namespace {

using host::FrameChanges;
using host::SharpScaler;
using Runs = std::vector<std::pair<int, int>>;

Runs runs_of(const SharpScaler::Changes& c, int row) {
  Runs r;
  for (const auto& [first, last] : c.row(row)) r.emplace_back(first, last);
  return r;
}

pc::Frame frame_of(int w, int h, uint8_t index) {
  pc::Frame f;
  f.width = w;
  f.height = h;
  f.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), index);
  for (size_t i = 0; i < f.dac.size(); ++i) f.dac[i] = static_cast<uint8_t>((i * 7 + i / 3) & 63);
  return f;
}

void set_colour(pc::DacTable& dac, int entry, uint8_t r, uint8_t g, uint8_t b) {
  dac[static_cast<size_t>(3 * entry)] = r;
  dac[static_cast<size_t>(3 * entry + 1)] = g;
  dac[static_cast<size_t>(3 * entry + 2)] = b;
}

TEST(FrameChanges, ChangesComeAsRunsJoinedAcrossShortGaps) {
  constexpr int kW = 200;  // more than 64, the pixels compared at once, and not a multiple
  constexpr int kGap = SharpScaler::kRunGap;
  struct Case {
    const char* what;
    std::vector<int> changed;  // columns that differ
    Runs runs;
  };
  const Case cases[] = {
      {"nothing", {}, {}},
      {"one pixel", {5}, {{5, 6}}},
      {"first and last", {0, kW - 1}, {{0, 1}, {kW - 1, kW}}},
      {"a gap one short of breaking the run", {3, 3 + kGap}, {{3, 4 + kGap}}},
      {"a gap that breaks it", {3, 4 + kGap}, {{3, 4}, {4 + kGap, 5 + kGap}}},
      {"a block of them", {10, 11, 12, 13, 20}, {{10, 21}}},
      {"across 64 pixels", {60, 66}, {{60, 67}}},
      {"either side of 64 and apart", {50, 70}, {{50, 51}, {70, 71}}},
      {"in the last pixels, looked at one by one", {193, 197}, {{193, 198}}},
      {"the whole row", {}, {{0, kW}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc::Frame f = frame_of(kW, 2, 7);
    FrameChanges changes;
    EXPECT_TRUE(changes.take(f, false));  // the first frame: all of it
    for (int x : c.changed) f.pixels[static_cast<size_t>(kW + x)] = 9;  // row 1; row 0 stays
    if (std::string(c.what) == "the whole row") std::fill(f.pixels.begin() + kW, f.pixels.end(), 1);
    EXPECT_FALSE(changes.take(f, false));
    EXPECT_EQ(runs_of(changes.changes(), 0), Runs{});
    EXPECT_EQ(runs_of(changes.changes(), 1), c.runs);
    EXPECT_EQ(changes.changes().none(), c.runs.empty());
  }
}

TEST(FrameChanges, EachStepRedrawsWhatChangedAndKeepsTheFrameInColour) {
  // Rows of 70 pixels: four blocks of 16 compared at once, six looked at one by one, and a
  // second word of bits. Index 20 shows what index 10 shows. A row drawn with the same DAC as
  // before is redrawn where its indices changed, one drawn with another DAC where its colours did.
  constexpr int kW = 70, kH = 6;
  struct Step {
    const char* what;
    void (*change)(pc::Frame&);
    bool all = false;  // the frame is drawn whole
  };
  const Step steps[] = {
      {"the first frame",
       [](pc::Frame& f) {
         set_colour(f.dac, 10, 1, 2, 3);
         set_colour(f.dac, 20, 1, 2, 3);
         std::fill_n(f.pixels.begin() + 3 * kW + 5, 40, 10);
       },
       true},
      {"nothing", [](pc::Frame&) {}},
      {"a few pixels",
       [](pc::Frame& f) {
         f.pixels[3] = 9;
         f.pixels[kW + 69] = 9;
         f.pixels[2 * kW + 16] = 9;
       }},
      {"an index of the same colour",
       [](pc::Frame& f) { std::fill_n(f.pixels.begin() + 3 * kW + 5, 40, 20); }},
      {"back to the first index under a new DAC, the same colour",
       [](pc::Frame& f) {
         std::fill_n(f.pixels.begin() + 3 * kW + 5, 40, 10);
         set_colour(f.dac, 99, 0, 0, 0);
       }},
      {"the background's colour", [](pc::Frame& f) { set_colour(f.dac, 4, 63, 0, 0); }},
      {"a colour no pixel shows", [](pc::Frame& f) { set_colour(f.dac, 250, 0, 0, 9); }},
      {"a pixel of a changed colour in a background",
       [](pc::Frame& f) {
         f.pixels[4 * kW + 33] = 9;
         set_colour(f.dac, 9, 0, 63, 0);
       }},
      {"a new index at a block's end under a new colour",
       [](pc::Frame& f) {
         f.pixels[5 * kW + 31] = 12;
         set_colour(f.dac, 4, 0, 0, 63);
       }},
      {"every index once",
       [](pc::Frame& f) {
         for (size_t i = 0; i < f.pixels.size(); ++i) f.pixels[i] = static_cast<uint8_t>(i * 3);
       }},
      {"a new palette over them", [](pc::Frame& f) { set_colour(f.dac, 30, 5, 5, 5); }},
      {"a DAC changed as the frame was drawn",
       [](pc::Frame& f) {
         pc::DacTable before = f.dac;
         set_colour(before, 60, 9, 9, 9);
         set_colour(before, 63, 1, 1, 1);
         f.dac_bands = {{2, before}};
       }},
      {"the same again", [](pc::Frame&) {}},
      {"one DAC again", [](pc::Frame& f) { f.dac_bands.clear(); }},
      {"two bands, a pixel changed in each",
       [](pc::Frame& f) {
         pc::DacTable first = f.dac, second = f.dac;
         set_colour(first, 90, 1, 0, 0);
         set_colour(second, 93, 0, 1, 0);
         f.dac_bands = {{1, first}, {4, second}};
         f.pixels[2 * kW + 1] = 200;
       }},
      {"a background over a band", [](pc::Frame& f) { std::fill_n(f.pixels.begin(), 2 * kW, 4); }},
      {"another size", [](pc::Frame& f) { f.height = kH - 1; }, true},
  };
  pc::Frame f = frame_of(kW, kH, 4);
  FrameChanges changes{1};  // a gap of one: each run exactly the changed pixels
  // Rows of 280 bytes: their blocks of 16 pixels fall on and off the 64-byte cache lines.
  std::vector<uint32_t> storage(f.pixels.size() + 16, 0xDEAD), shown;
  uint32_t* colours = storage.data();
  while (reinterpret_cast<uintptr_t>(colours) % 64 != 0) ++colours;
  pc::Frame last;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(f);
    f.pixels.resize(static_cast<size_t>(f.width) * static_cast<size_t>(f.height));
    host::FramePalettes palettes;
    palettes.take(f);
    std::vector<uint32_t> now(f.pixels.size());
    for (size_t i = 0; i < now.size(); ++i)
      now[i] = palettes.row(static_cast<int>(i / kW))[f.pixels[i]];

    ASSERT_EQ(changes.take(f, false, {colours, kW}), step.all);
    for (int y = 0; y < f.height; ++y) {
      SCOPED_TRACE(y);
      for (int x = 0; x < kW; ++x) {
        const size_t i = static_cast<size_t>(y * kW + x);
        ASSERT_EQ(colours[i], now[i]) << x;  // the frame in colour, pixel for pixel
      }
      if (step.all) continue;
      const bool same_dac = f.dac_of_row(y) == last.dac_of_row(y);
      Runs expected;
      for (int x = 0; x < kW; ++x) {
        const size_t i = static_cast<size_t>(y * kW + x);
        if (same_dac ? f.pixels[i] == last.pixels[i] : now[i] == shown[i]) continue;
        if (!expected.empty() && expected.back().second == x) {
          ++expected.back().second;
        } else {
          expected.emplace_back(x, x + 1);
        }
      }
      EXPECT_EQ(runs_of(changes.changes(), y), expected);
    }
    shown = now;
    last = f;
  }
  // Asked to redraw: all of it again.
  EXPECT_TRUE(changes.take(f, true));
}

}  // namespace
