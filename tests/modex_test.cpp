// The Mode X library on the emulated VGA.
#include "intro/platform/modex.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/api.h"
#include "tests/harness.h"

namespace {

using namespace intro;
using testing_pc::run_on;

pc::MachineConfig config() {
  return {.command = "TEST", .time_of_day = 0, .opl2 = false};
}

// A pixel of page 0 of the intro's 1088-pixel-wide virtual screen.
uint8_t pixel(pc::Machine& m, int x, int y) {
  return m.vga_plane(x & 3)[y * 272 + x / 4];
}

TEST(ModeX, TheIntrosModeCutsTheWidthToAMultipleOfEight) {
  pc::Machine m(config());
  int16_t result = 0;
  run_on(m, [&] {
    ResetModeX();
    result = SET_VGA_MODEX(4, 1092, 240, 1);
    return 0;
  });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(m.vga_register(pc::VgaFile::kCrtc, 0x13), 1088 / 8);
  EXPECT_EQ(m.vga_register(pc::VgaFile::kSequencer, 4) & 0x08, 0);   // unchained
  EXPECT_EQ(m.vga_register(pc::VgaFile::kCrtc, 0x17) & 0x40, 0x40);  // byte addressing
  EXPECT_NEAR(m.refresh_hz(), 59.71, 0.01);
  int w = 0;
  for (int plane = 0; plane < 4; ++plane)
    for (uint8_t b : m.vga_plane(plane)) w |= b;
  EXPECT_EQ(w, 0);  // video memory all 0
}

TEST(ModeX, RefusesWhatItCannotSet) {
  struct Case {
    uint16_t mode, x, y, pages;
    int16_t result;
  };
  const Case cases[] = {
      {4, 1092, 240, 1, -1}, {4, 320, 240, 3, -1}, {4, 320, 818, 1, -1}, {4, 327, 240, 1, -1},
      {3, 320, 240, 1, 0},   {4, 319, 240, 1, 0},  {4, 1096, 240, 1, 0}, {4, 320, 239, 1, 0},
      {4, 320, 819, 1, 0},   {4, 320, 240, 0, 0},  {4, 320, 240, 4, 0},  {4, 1088, 240, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.x << "x" << c.y << "x" << c.pages);
    pc::Machine m(config());
    int16_t result = 1;
    run_on(m, [&] {
      ResetModeX();
      result = SET_VGA_MODEX(c.mode, c.x, c.y, c.pages);
      return 0;
    });
    EXPECT_EQ(result, c.result);
  }
}

TEST(ModeX, FillBlockTakesBothCornersInclusiveInEitherOrder) {
  for (bool swapped : {false, true}) {
    pc::Machine m(config());
    run_on(m, [&] {
      ResetModeX();
      SET_VGA_MODEX(4, 1092, 240, 1);
      if (swapped)
        FILL_BLOCK(10, 4, 5, 3, 7);
      else
        FILL_BLOCK(5, 3, 10, 4, 7);
      FILL_BLOCK(20, 9, 20, 9, 8);  // a single pixel
      return 0;
    });
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 24; ++x) {
        const uint8_t want = (x >= 5 && x <= 10 && y >= 3 && y <= 4) ? 7
                             : (x == 20 && y == 9)                   ? 8
                                                                     : 0;
        ASSERT_EQ(pixel(m, x, y), want) << x << "," << y << (swapped ? " swapped" : "");
      }
  }
}

TEST(ModeX, DrawBitmapCopiesEveryPixelAtAnyPosition) {
  pc::Machine m(config());
  std::vector<uint8_t> image(7 * 3);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i);  // pixel 0 is 0
  run_on(m, [&] {
    ResetModeX();
    SET_VGA_MODEX(4, 1092, 240, 1);
    FILL_BLOCK(0, 0, 30, 10, 99);
    DRAW_BITMAP(image.data(), 13, 2, 7, 3);
    return 0;
  });
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(pixel(m, 13 + x, 2 + y), image[y * 7 + x]);
  EXPECT_EQ(pixel(m, 12, 2), 99);
  EXPECT_EQ(pixel(m, 20, 2), 99);
  EXPECT_EQ(pixel(m, 13, 5), 99);
}

TEST(ModeX, CopyBitmapMovesABlockUpExactlyAndRefusesWhatTheLatchesCannotDo) {
  pc::Machine m(config());
  std::vector<int16_t> results;
  run_on(m, [&] {
    ResetModeX();
    SET_VGA_MODEX(4, 1092, 240, 1);
    // A staircase so that every row differs.
    for (uint16_t y = 20; y <= 24; ++y)
      FILL_BLOCK(301, y, static_cast<uint16_t>(301 + (y - 20) * 3), y, static_cast<uint8_t>(y));
    results.push_back(COPY_BITMAP(0, 301, 21, 320, 24, 0, 301, 20));  // up by one row
    results.push_back(COPY_BITMAP(1, 0, 0, 3, 3, 0, 0, 0));           // no page 1
    results.push_back(COPY_BITMAP(0, 0, 0, 3, 3, 1, 0, 0));
    results.push_back(COPY_BITMAP(0, 301, 20, 310, 24, 0, 402, 100));  // 301 and 402 differ mod 4
    return 0;
  });
  EXPECT_EQ(results, (std::vector<int16_t>{-1, 0, 0, 0}));
  for (int y = 20; y <= 23; ++y)
    for (int x = 300; x <= 321; ++x) {
      const int src_y = y + 1;
      const int want = (x >= 301 && x <= 301 + (src_y - 20) * 3) ? src_y : 0;
      ASSERT_EQ(pixel(m, x, y), want) << x << "," << y;
    }
  EXPECT_EQ(pixel(m, 301, 24), 24);  // the bottom row stays
  EXPECT_EQ(pixel(m, 402, 100), 0);  // the refused copy wrote nothing
}

TEST(ModeX, SetWindowSetsStartAndPanningAndReturnsAtARetracesStart) {
  pc::Machine m(config());
  bool in_retrace = false;
  run_on(m, [&] {
    ResetModeX();
    SET_VGA_MODEX(4, 1092, 240, 1);
    SET_WINDOW(0, 370, 0);
    in_retrace = (pc::inb(0x3DA) & 0x08) != 0;
    SET_WINDOW(0, 769, 0);  // beyond 1088 - 320: nothing happens
    SET_WINDOW(1, 0, 0);    // no such page
    return 0;
  });
  EXPECT_TRUE(in_retrace);
  EXPECT_EQ(m.display_start(), 370 / 4);
  EXPECT_EQ(m.vga_register(pc::VgaFile::kAttribute, 0x13), 2 * (370 % 4));
}

TEST(ModeX, LoadAndReadDacRegisters) {
  pc::Machine m(config());
  uint8_t back[9] = {};
  run_on(m, [&] {
    const uint8_t pal[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    LOAD_DAC_REGISTERS(pal, 40, 42, 1);
    READ_DAC_REGISTERS(back, 40, 42);
    return 0;
  });
  for (int i = 0; i < 9; ++i) EXPECT_EQ(back[i], i + 1);
  EXPECT_EQ(m.dac()[3 * 43], 0x15);  // entry 43 untouched (text colour 3Fh group)
}

}  // namespace
