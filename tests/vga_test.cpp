// Probe programs for the emulated VGA: one hardware behaviour each.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <iterator>
#include <vector>

#include "pc/api.h"
#include "tests/harness.h"

namespace {

using testing_pc::run_on;

pc::MachineConfig config() {
  return {.command = "TEST", .time_of_day = 0, .opl2 = false};
}

void set_mode(uint8_t mode) {
  pc::Regs r;
  r.ax = mode;
  pc::intr(0x10, r);
}

TEST(Dac, WritesAutoIncrementThroughRedGreenBlueAndKeepSixBits) {
  pc::Machine m(config());
  run_on(m, [] {
    pc::outb(0x3C8, 254);
    const uint8_t bytes[] = {0x01, 0x42, 0xFF, 0x10, 0x20, 0x30, 0x05, 0x06, 0x07};
    for (uint8_t b : bytes) pc::outb(0x3C9, b);  // 254, 255, then wraps to 0
    return 0;
  });
  const auto& d = m.dac();
  EXPECT_EQ(d[3 * 254 + 0], 0x01);
  EXPECT_EQ(d[3 * 254 + 1], 0x02);  // 0x42 keeps its low 6 bits
  EXPECT_EQ(d[3 * 254 + 2], 0x3F);
  EXPECT_EQ(d[3 * 255 + 0], 0x10);
  EXPECT_EQ(d[3 * 255 + 2], 0x30);
  EXPECT_EQ(d[0], 0x05);
  EXPECT_EQ(d[2], 0x07);
}

TEST(Dac, ReadsAutoIncrementAndReportTheirState) {
  pc::Machine m(config());
  std::vector<uint8_t> got;
  run_on(m, [&] {
    pc::outb(0x3C8, 10);
    for (int v = 1; v <= 6; ++v) pc::outb(0x3C9, static_cast<uint8_t>(v));
    got.push_back(pc::inb(0x3C7));  // write mode: 00h
    pc::outb(0x3C7, 10);
    got.push_back(pc::inb(0x3C7));  // read mode: 03h
    for (int i = 0; i < 6; ++i) got.push_back(pc::inb(0x3C9));
    // A read index write also moves the write index one entry on, as the hardware does.
    pc::outb(0x3C7, 20);
    for (int v = 7; v <= 9; ++v) pc::outb(0x3C9, static_cast<uint8_t>(v));
    return 0;
  });
  EXPECT_EQ(got, (std::vector<uint8_t>{0x00, 0x03, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(m.dac()[3 * 21], 7);
}

// Counts the starts of vertical retrace during one emulated second of a mode.
double retraces_per_second(uint8_t mode, bool unchained_320x240) {
  pc::Machine m(config());
  double rate = 0;
  run_on(m, [&] {
    set_mode(mode);
    if (unchained_320x240) {
      // The 480-line timing: 25.175 MHz clock and a vertical total of 527 lines.
      pc::outb(0x3C2, 0xE3);
      pc::outw(0x3D4, 0x2C11);  // unprotect CR00-CR07
      const uint16_t regs[] = {0x0D06, 0x3E07, 0xEA10, 0xAC11, 0xDF12, 0xE715, 0x0616};
      for (uint16_t r : regs) pc::outw(0x3D4, r);
    }
    const int64_t start = pc::Machine::current()->now_ps();
    int edges = 0;
    bool was = true;
    while (pc::Machine::current()->now_ps() - start < 1'000'000'000'000) {
      const bool in = (pc::inb(0x3DA) & 0x08) != 0;
      if (in && !was) ++edges;
      was = in;
    }
    rate = edges;
    return 0;
  });
  return rate;
}

TEST(Retrace, RateFollowsTheModesRegisters) {
  struct Case {
    uint8_t mode;
    bool unchained;
    double hz;
  };
  for (const Case& c :
       {Case{0x03, false, 70.087}, Case{0x13, false, 70.086}, Case{0x13, true, 59.713}}) {
    SCOPED_TRACE(c.hz);
    EXPECT_NEAR(retraces_per_second(c.mode, c.unchained), c.hz, 1.0);
  }
}

TEST(Retrace, StatusBitsFollowTheBeam) {
  pc::Machine m(config());
  run_on(m, [&] {
    // At the start of retrace the display is disabled; once the next frame's picture starts
    // both bits are clear for the active part of a line.
    pc::poll(0x3DA, 0x08, 0x08);
    EXPECT_EQ(pc::inb(0x3DA) & 0x09, 0x09);
    pc::poll(0x3DA, 0x01, 0x00);
    EXPECT_EQ(pc::inb(0x3DA) & 0x08, 0x00);
    return 0;
  });
}

TEST(Crtc, ProtectBitKeepsTheFirstEightRegisters) {
  pc::Machine m(config());
  run_on(m, [] {
    pc::outw(0x3D4, 0x8E11);  // protect
    pc::outw(0x3D4, 0x1206);  // dropped
    pc::outw(0x3D4, 0x0007);  // only bit 4 (line compare bit 8) gets through
    return 0;
  });
  EXPECT_EQ(m.vga_register(pc::VgaFile::kCrtc, 0x06), 0xBF);
  EXPECT_EQ(m.vga_register(pc::VgaFile::kCrtc, 0x07), 0x0F);
}

TEST(Attribute, ReadingInputStatusResetsTheIndexDataFlipFlop) {
  pc::Machine m(config());
  run_on(m, [] {
    pc::outb(0x3C0, 0x33);  // index 13h ...
    pc::inb(0x3DA);         // ... abandoned: the next write is an index again
    pc::outb(0x3C0, 0x33);
    pc::outb(0x3C0, 0x04);  // pel panning 4
    return 0;
  });
  EXPECT_EQ(m.vga_register(pc::VgaFile::kAttribute, 0x13), 0x04);
}

TEST(Memory, MapMaskWritesPlanesAndReadMapSelectReadsOne) {
  pc::Machine m(config());
  std::vector<uint8_t> got;
  run_on(m, [&] {
    set_mode(0x13);
    pc::outw(0x3C4, 0x0604);  // unchained
    pc::outw(0x3C4, 0x0502);  // planes 0 and 2
    pc::pokeb(0xA000, 100, 0x5A);
    for (uint8_t plane = 0; plane < 4; ++plane) {
      pc::outw(0x3CE, static_cast<uint16_t>(0x04 | (plane << 8)));
      got.push_back(pc::peekb(0xA000, 100));
    }
    return 0;
  });
  EXPECT_EQ(got, (std::vector<uint8_t>{0x5A, 0x00, 0x5A, 0x00}));
}

TEST(Memory, LatchCopyMovesFourPlanesPerByte) {
  pc::Machine m(config());
  run_on(m, [] {
    set_mode(0x13);
    pc::outw(0x3C4, 0x0604);
    for (uint8_t plane = 0; plane < 4; ++plane) {
      pc::outw(0x3C4, static_cast<uint16_t>(0x02 | ((1 << plane) << 8)));
      pc::pokeb(0xA000, 10, static_cast<uint8_t>(0x10 + plane));
    }
    pc::outw(0x3C4, 0x0F02);
    pc::outw(0x3CE, 0x4105);      // write mode 1
    pc::peekb(0xA000, 10);        // loads the latches
    pc::pokeb(0xA000, 20, 0xEE);  // the CPU byte is ignored
    pc::outw(0x3CE, 0x4005);
    // Write mode 0 with bit mask 0: the latches again, whatever the CPU writes.
    pc::outw(0x3CE, 0x0008);
    pc::pokeb(0xA000, 30, 0xEE);
    pc::outw(0x3CE, 0xFF08);
    return 0;
  });
  for (int plane = 0; plane < 4; ++plane) {
    EXPECT_EQ(m.vga_plane(plane)[20], 0x10 + plane);
    EXPECT_EQ(m.vga_plane(plane)[30], 0x10 + plane);
  }
}

TEST(Memory, WriteModesCombineTheCpuByteWithTheLatchesAsDocumented) {
  // The latches come from planes holding F0h, 0Fh, AAh, 55h; each case writes one byte with its
  // graphics controller settings (the data rotate register: bits 2-0 the count, bits 4-3 the
  // logic function) and leaves a byte in each plane.
  struct Case {
    const char* what;
    uint8_t mode, rotate, set_reset, enable, bit_mask, map_mask, cpu;
    std::array<uint8_t, 4> planes;
  };
  const Case cases[] = {
      {"0: CPU byte", 0, 0x00, 0, 0, 0xFF, 0x0F, 0x3C, {0x3C, 0x3C, 0x3C, 0x3C}},
      {"0: rotate 4", 0, 0x04, 0, 0, 0xFF, 0x0F, 0x3C, {0xC3, 0xC3, 0xC3, 0xC3}},
      {"0: rotate 1", 0, 0x01, 0, 0, 0xFF, 0x0F, 0x01, {0x80, 0x80, 0x80, 0x80}},
      {"0: set/reset", 0, 0x00, 0x05, 0x03, 0xFF, 0x0F, 0x3C, {0xFF, 0x00, 0x3C, 0x3C}},
      {"0: AND", 0, 0x08, 0, 0, 0xFF, 0x0F, 0x3C, {0x30, 0x0C, 0x28, 0x14}},
      {"0: OR", 0, 0x10, 0, 0, 0xFF, 0x0F, 0x3C, {0xFC, 0x3F, 0xBE, 0x7D}},
      {"0: XOR", 0, 0x18, 0, 0, 0xFF, 0x0F, 0x3C, {0xCC, 0x33, 0x96, 0x69}},
      {"0: bit mask", 0, 0x00, 0, 0, 0x0F, 0x0F, 0x3C, {0xFC, 0x0C, 0xAC, 0x5C}},
      // Rotated to C3h, plane 0 set, XOR with the latches, then the bit mask.
      {"0: all in turn", 0, 0x1C, 0x01, 0x01, 0xF0, 0x0F, 0x3C, {0x00, 0xCF, 0x6A, 0x95}},
      {"0: map mask", 0, 0x00, 0, 0, 0xFF, 0x0A, 0x3C, {0x00, 0x3C, 0x00, 0x3C}},
      {"1: the latches", 1, 0x00, 0, 0, 0x00, 0x0F, 0x3C, {0xF0, 0x0F, 0xAA, 0x55}},
      // CPU bit p fills plane p, without a rotate.
      {"2: CPU bits", 2, 0x00, 0, 0, 0xFF, 0x0F, 0x05, {0xFF, 0x00, 0xFF, 0x00}},
      {"2: bit mask", 2, 0x04, 0, 0, 0x3C, 0x0F, 0x05, {0xFC, 0x03, 0xBE, 0x41}},
      {"2: XOR", 2, 0x18, 0, 0, 0xFF, 0x0F, 0x0F, {0x0F, 0xF0, 0x55, 0xAA}},
      // Set/reset for every plane whatever enables it; the CPU byte, rotated, is the bit mask.
      {"3: set/reset", 3, 0x00, 0x03, 0x00, 0xFF, 0x0F, 0xF0, {0xF0, 0xFF, 0x0A, 0x05}},
      {"3: rotate 4", 3, 0x04, 0x03, 0x0C, 0xFF, 0x0F, 0x0F, {0xF0, 0xFF, 0x0A, 0x05}},
      {"3: bit mask", 3, 0x00, 0x03, 0x00, 0x3C, 0x0F, 0xFF, {0xFC, 0x3F, 0x82, 0x41}},
  };
  constexpr uint8_t kLatched[4] = {0xF0, 0x0F, 0xAA, 0x55};
  pc::Machine m(config());
  run_on(m, [&] {
    set_mode(0x13);
    pc::outw(0x3C4, 0x0604);  // unchained: planar addressing
    for (uint8_t plane = 0; plane < 4; ++plane) {
      pc::outw(0x3C4, static_cast<uint16_t>(0x02 | ((1 << plane) << 8)));
      pc::pokeb(0xA000, 0, kLatched[plane]);
    }
    auto gc = [](uint8_t index, uint8_t value) {
      pc::outw(0x3CE, static_cast<uint16_t>(index | (value << 8)));
    };
    for (uint16_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      pc::outw(0x3C4, static_cast<uint16_t>(0x02 | (c.map_mask << 8)));
      gc(0x00, c.set_reset);
      gc(0x01, c.enable);
      gc(0x03, c.rotate);
      gc(0x05, static_cast<uint8_t>(0x40 | c.mode));
      gc(0x08, c.bit_mask);
      pc::peekb(0xA000, 0);  // loads the latches
      pc::pokeb(0xA000, static_cast<uint16_t>(1 + i), c.cpu);
    }
    return 0;
  });
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    for (int p = 0; p < 4; ++p) {
      EXPECT_EQ(m.vga_plane(p)[1 + i], cases[i].planes[static_cast<size_t>(p)]) << "plane " << p;
    }
  }
}

TEST(Memory, ChainFourSpreadsBytesOverThePlanes) {
  pc::Machine m(config());
  run_on(m, [] {
    set_mode(0x13);
    for (uint16_t a = 0; a < 8; ++a) pc::pokeb(0xA000, a, static_cast<uint8_t>(a + 1));
    return 0;
  });
  // Byte a goes to plane a mod 4 at plane offset a with its low two bits cleared.
  EXPECT_EQ(m.vga_plane(0)[0], 1);
  EXPECT_EQ(m.vga_plane(3)[0], 4);
  EXPECT_EQ(m.vga_plane(1)[4], 6);
}

// Every frame a fresh machine shows while `body` runs as the program.
std::vector<pc::Frame> frames_of(const std::function<void()>& body) {
  pc::Machine m(config());
  testing_pc::Recorder rec;
  rec.keep = [](uint64_t) { return true; };
  run_on(
      m,
      [&] {
        body();
        return 0;
      },
      &rec);
  return std::move(rec.frames);
}

TEST(ScanOut, StartAddressIsLatchedAtTheStartOfRetrace) {
  const std::vector<pc::Frame> frames = frames_of([] {
    set_mode(0x13);
    // Row 1 of the screen is colour 9; show it from the top by moving the start one row
    // (80 addresses of four pixels) while the beam is in the middle of the picture.
    for (uint16_t x = 0; x < 320; ++x) pc::pokeb(0xA000, static_cast<uint16_t>(320 + x), 9);
    pc::poll(0x3DA, 0x08, 0x08);
    pc::poll(0x3DA, 0x08, 0x00);
    pc::outw(0x3D4, 0x500D);  // start address 80
    pc::poll(0x3DA, 0x08, 0x08);
    pc::poll(0x3DA, 0x08, 0x00);
    pc::poll(0x3DA, 0x08, 0x08);
  });
  // Frames: ..., the one drawn while the start was written (row 0 black), then the next (row 0
  // shows what was row 1).
  ASSERT_GE(frames.size(), 4u);
  bool saw_before = false, saw_after = false;
  for (const pc::Frame& f : frames) {
    if (f.width != 320 || f.height != 200) continue;
    if (f.pixels[0] == 0 && f.pixels[320] == 9) saw_before = true;
    if (saw_before && f.pixels[0] == 9) saw_after = true;
  }
  EXPECT_TRUE(saw_before);
  EXPECT_TRUE(saw_after);
}

// The colour of pixel i as the beam drew it: its row's DAC entry, 0xRRGGBB in 6-bit components.
uint32_t drawn_colour(const pc::Frame& f, size_t i) {
  const pc::DacTable& dac = f.dac_of_row(static_cast<int>(i / static_cast<size_t>(f.width)));
  const size_t e = 3 * size_t{f.pixels[i]};
  return uint32_t{dac[e]} << 16 | uint32_t{dac[e + 1]} << 8 | dac[e + 2];
}

TEST(ScanOut, APaletteChangeInMidFrameShowsFromTheLineTheBeamHasReached) {
  // The frame the change splits keeps the DAC of the rows above the change: its DAC alone no
  // longer tells every line's colours.
  const std::vector<pc::Frame> frames = frames_of([] {
    set_mode(0x13);
    pc::poll(0x3DA, 0x08, 0x08);
    pc::poll(0x3DA, 0x08, 0x00);
    // Wait for about half of the picture, then turn colour 0 white.
    pc::cpu(66'666'667 / 140);  // about 7 ms of the 14.3 ms frame
    pc::outb(0x3C8, 0);
    for (int i = 0; i < 3; ++i) pc::outb(0x3C9, 63);
    // In the next retrace, back to black: the frame after it is drawn in black alone.
    pc::poll(0x3DA, 0x08, 0x08);
    pc::outb(0x3C8, 0);
    for (int i = 0; i < 3; ++i) pc::outb(0x3C9, 0);
    pc::poll(0x3DA, 0x08, 0x00);
    pc::poll(0x3DA, 0x08, 0x08);
  });
  constexpr uint32_t kWhite = 0x3F3F3F;
  const pc::Frame* split = nullptr;
  const pc::Frame* after = nullptr;
  for (const pc::Frame& f : frames) {
    if (f.width != 320) continue;
    if (split && !after) after = &f;
    if (!f.dac_bands.empty() && drawn_colour(f, 0) == 0 &&
        drawn_colour(f, f.pixels.size() - 1) == kWhite)
      split = &f;
  }
  ASSERT_NE(split, nullptr);
  ASSERT_NE(after, nullptr);
  // The change lands near the middle: the top rows black, the bottom rows white.
  EXPECT_EQ(drawn_colour(*split, 320 * 60), 0u);
  EXPECT_EQ(drawn_colour(*split, 320 * 140), kWhite);
  EXPECT_EQ(split->dac[0], 63);
  // The next frame's DAC was loaded before the beam began it, so it gives all its colours.
  EXPECT_EQ(after->dac[0], 0);
  // (The frame of the mode set is split too: the BIOS loads the DAC while the beam is in it.)
  for (const pc::Frame& f : frames) {
    if (f.width == 320 && f.number > frames.front().number + 1 && &f != split) {
      EXPECT_TRUE(f.dac_bands.empty()) << "frame " << f.number;
    }
  }
}

TEST(TextMode, PowerOnShowsThePromptWithTheBiosColours) {
  pc::Machine m({.command = "INTRO", .time_of_day = 0});
  testing_pc::Recorder rec;
  rec.keep = [](uint64_t) { return true; };
  run_on(
      m, [] { return 0; }, &rec);
  ASSERT_FALSE(rec.frames.empty());
  const pc::Frame& f = rec.frames.back();
  EXPECT_TRUE(f.text_mode);
  EXPECT_EQ(f.width, 720);
  EXPECT_EQ(f.height, 400);
  // Light grey on black: DAC entry 7 is (2A, 2A, 2A).
  EXPECT_EQ(f.dac[21], 0x2A);
  std::string row0, row2;
  for (int c = 0; c < 12; ++c) row0 += static_cast<char>(m.text_char(0, c));
  for (int c = 0; c < 7; ++c) row2 += static_cast<char>(m.text_char(2, c));
  EXPECT_EQ(row0, "C:\\VUX>INTRO");
  EXPECT_EQ(row2, "C:\\VUX>");
  // Some pixel of the 'C' in the first cell is drawn in colour 7.
  bool lit = false;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 9; ++x) lit |= f.pixels[y * 720 + x] == 7;
  EXPECT_TRUE(lit);
}

}  // namespace
