// The six picture generators, run on a fresh machine in mode 13h.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "pattern/pattern.h"
#include "pattern/timing.h"
#include "pc/api.h"
#include "pc/cost.h"
#include "tests/harness.h"

namespace {

struct Generator {
  const char* name;
  void (*draw)(uint16_t);
  uint32_t pixel_cycles;
};

const Generator kGenerators[] = {
    {"DrawProduct", pattern::DrawProduct, pattern::timing::kProductPixel},
    {"DrawSumXor", pattern::DrawSumXor, pattern::timing::kSumXorPixel},
    {"DrawSquares", pattern::DrawSquares, pattern::timing::kSquaresPixel},
    {"DrawAnd", pattern::DrawAnd, pattern::timing::kAndPixel},
    {"DrawRowColCol", pattern::DrawRowColCol, pattern::timing::kRowColColPixel},
    {"DrawRowRowCol", pattern::DrawRowRowCol, pattern::timing::kRowRowColPixel},
};

// Mode 13h is chain-4: byte offset a lives in plane a & 3 at plane offset a & ~3.
uint8_t ScreenByte(pc::Machine& m, uint32_t a) {
  return m.vga_plane(a & 3)[a & ~3u];
}

// The whole segment filled with `fill`, as REP STOSB does it.
void FillScreen(uint8_t fill) {
  pc::rep_stosb(0xA000, 0, fill, 0x8000);
  pc::rep_stosb(0xA000, 0x8000, fill, 0x8000);
}

struct Drawn {
  std::vector<uint8_t> screen;  // the 65,536 bytes of the segment after the generator
  int64_t elapsed_ps = 0;       // emulated time of the call, timer interrupts taken out
};

// Sets mode 13h, fills the whole segment with `fill`, runs the generator.
Drawn Draw(const Generator& g, uint8_t fill) {
  pc::Machine m({.command = "PATTERN", .time_of_day = 0});
  Drawn run;
  testing_pc::run_on(m, [&] {
    pc::Regs r;
    r.ax = 0x0013;
    pc::intr(0x10, r);
    FillScreen(fill);
    const int64_t t0 = m.now_ps();
    const uint64_t ticks0 = m.timer_ticks();
    g.draw(pattern::ScreenSegment);
    run.elapsed_ps =
        m.now_ps() - t0 - static_cast<int64_t>(m.timer_ticks() - ticks0) * pc::cost::kTimerIrq;
    for (uint32_t a = 0; a < 65536; ++a) run.screen.push_back(ScreenByte(m, a));
    return 0;
  });
  return run;
}

uint8_t Pixel(const Drawn& run, int row, int col) {
  return run.screen[static_cast<size_t>(320 * row + col)];
}

TEST(PatternGenerators, WorkedPixelsAndBottomRight) {
  struct Worked {
    void (*draw)(uint16_t);
    int row, col;
    uint8_t value;
  };
  using namespace pattern;
  const Worked worked[] = {
      {DrawProduct, 0, 0, 0},       {DrawProduct, 0, 1, 56},      {DrawProduct, 10, 20, 168},
      {DrawProduct, 199, 319, 1},   {DrawSumXor, 0, 0, 128},      {DrawSumXor, 0, 1, 143},
      {DrawSumXor, 199, 319, 67},   {DrawSquares, 0, 0, 0},       {DrawSquares, 1, 0, 1},
      {DrawSquares, 100, 160, 67},  {DrawSquares, 199, 319, 95},  {DrawAnd, 0, 0, 64},
      {DrawAnd, 0, 1, 8},           {DrawAnd, 199, 319, 1},       {DrawRowColCol, 0, 1, 200},
      {DrawRowColCol, 10, 20, 224}, {DrawRowColCol, 199, 319, 1}, {DrawRowRowCol, 0, 1, 192},
      {DrawRowRowCol, 1, 0, 64},    {DrawRowRowCol, 199, 319, 1},
  };
  for (const Generator& g : kGenerators) {
    const Drawn run = Draw(g, 0xEE);
    for (const Worked& w : worked) {
      if (w.draw != g.draw) continue;
      EXPECT_EQ(Pixel(run, w.row, w.col), w.value)
          << g.name << " at row " << w.row << ", column " << w.col;
    }
  }
}

TEST(PatternGenerators, WriteEachOffsetOfTheScreenOnceAndNothingElse) {
  for (const Generator& g : kGenerators) {
    SCOPED_TRACE(g.name);
    // Two runs over different fillings: an offset left unwritten would keep its filling and so
    // differ between them; every written byte depends on its position alone.
    const Drawn a = Draw(g, 0x00);
    const Drawn b = Draw(g, 0xFF);
    int unwritten = 0;
    for (size_t off = 0; off < 64000; ++off) unwritten += a.screen[off] != b.screen[off];
    EXPECT_EQ(unwritten, 0);
    int outside = 0;
    for (size_t off = 64000; off < 65536; ++off)
      outside += a.screen[off] != 0x00 || b.screen[off] != 0xFF;
    EXPECT_EQ(outside, 0);
    // The call's time is its 64,000 video writes and its arithmetic, nothing more: each offset
    // is written once.
    const int64_t expected = 64000 * (pc::cost::kVideoWrite + pc::cost::cycles(g.pixel_cycles)) +
                             200 * pc::cost::cycles(pattern::timing::kRowLoop);
    EXPECT_EQ(a.elapsed_ps, expected);
  }
}

TEST(PatternGenerators, PaletteUse) {
  for (const Generator& g : kGenerators) {
    SCOPED_TRACE(g.name);
    const Drawn run = Draw(g, 0);
    const std::set<uint8_t> used(run.screen.begin(), run.screen.begin() + 64000);
    if (g.draw == pattern::DrawAnd) {
      // H never exceeds 200.
      EXPECT_EQ(used.size(), 201u);
      EXPECT_EQ(*used.rbegin(), 200);
    } else {
      EXPECT_EQ(used.size(), 256u);
    }
    if (g.draw == pattern::DrawSquares) {
      const std::set<uint8_t> top(run.screen.begin(), run.screen.begin() + 320);
      EXPECT_EQ(top, (std::set<uint8_t>{0, 1}));
    }
  }
}

TEST(PatternGenerators, PictureGrowsFromTheTopOverSeveralDisplayedFrames) {
  // Drawn over a screen of 0xEE, each frame shown while DrawSquares runs holds finished rows of
  // the picture at the top and the old filling below, the boundary moving down frame by frame.
  const std::vector<uint8_t> final_picture = Draw(kGenerators[2], 0xEE).screen;
  pc::Machine m({.command = "PATTERN", .time_of_day = 0});
  testing_pc::Recorder rec;
  bool drawing = false;
  rec.keep = [](uint64_t) { return true; };
  std::vector<uint64_t> frames_while_drawing;
  rec.on_retrace = [&](pc::Machine&, uint64_t n) {
    if (drawing) frames_while_drawing.push_back(n);
  };
  testing_pc::run_on(
      m,
      [&] {
        pc::Regs r;
        r.ax = 0x0013;
        pc::intr(0x10, r);
        FillScreen(0xEE);
        // Start after a whole frame of the filling has been shown.
        for (int k = 0; k < 2; ++k) {
          while (!(pc::inb(0x3DA) & 0x08)) {
          }
          while (pc::inb(0x3DA) & 0x08) {
          }
        }
        drawing = true;
        pattern::DrawSquares(pattern::ScreenSegment);
        drawing = false;
        return 0;
      },
      &rec);
  std::vector<int> boundaries;
  for (const pc::Frame& f : rec.frames) {
    if (std::find(frames_while_drawing.begin(), frames_while_drawing.end(), f.number) ==
        frames_while_drawing.end())
      continue;
    ASSERT_EQ(f.width, 320);
    ASSERT_EQ(f.height, 200);
    auto row_equals = [&](int row, auto expected) {
      for (int c = 0; c < 320; ++c)
        if (f.pixels[static_cast<size_t>(row * 320 + c)] != expected(row * 320 + c)) return false;
      return true;
    };
    int row = 0;
    while (row < 200 && row_equals(row, [&](int a) { return final_picture[a]; })) ++row;
    // Below the row being drawn when the beam passed (and the next, when the drawing crossed
    // into it while the beam drew one row), the old filling.
    for (int below = row + 2; below < 200; ++below)
      EXPECT_TRUE(row_equals(below, [](int) { return uint8_t{0xEE}; }))
          << "frame " << f.number << " row " << below;
    boundaries.push_back(row);
  }
  // About 69 ms of drawing at 70 Hz: four or five frames show it unfinished.
  ASSERT_GE(boundaries.size(), 4u);
  for (size_t k = 1; k < boundaries.size(); ++k) EXPECT_GT(boundaries[k], boundaries[k - 1]);
  EXPECT_LT(boundaries.back(), 200);
}

}  // namespace
