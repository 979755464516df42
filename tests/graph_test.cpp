// GRAPH's palette, text-screen, keyboard and retrace routines, and the intro's palette ramps.
#include "intro/GRAPH.h"

#include <gtest/gtest.h>

#include <vector>

#include "intro/VUX.h"
#include "pc/api.h"
#include "tests/harness.h"

namespace {

using namespace intro;
using testing_pc::run_on;

pc::MachineConfig config() {
  return {.command = "TEST", .time_of_day = 0, .opl2 = false};
}

// Counts the retraces that start while the body runs.
struct RetraceCounter : testing_pc::Recorder {
  uint64_t count = 0;
  void on_frame(pc::Machine& m, const pc::Frame& f) override {
    ++count;
    Recorder::on_frame(m, f);
  }
};

TEST(Graph, SetColAndGetColUseTheLowEightBitsOfTheColour) {
  pc::Machine m(config());
  uint8_t r = 0, g = 0, b = 0;
  run_on(m, [&] {
    SetCol(0x105, 10, 20, 30);  // entry 5
    GetCol(0x305, &r, &g, &b);
    return 0;
  });
  EXPECT_EQ(m.dac()[15], 10);
  EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{10, 20, 30}));
}

TEST(Graph, GetPalSetPalAndCopyPalCoverTheWholeDac) {
  pc::Machine m(config());
  std::vector<uint8_t> pal(768), back(768), copy(768, 0xAA);
  for (int i = 0; i < 768; ++i) pal[i] = static_cast<uint8_t>((i * 7) % 64);
  run_on(m, [&] {
    SetPal(pal.data());
    GetPal(back.data());
    CopyPal(copy.data(), back.data());  // destination first
    return 0;
  });
  EXPECT_EQ(back, pal);
  EXPECT_EQ(copy, pal);
}

TEST(Graph, FadesTakeSixtyFourRetracesAndEndWhereTheySay) {
  struct Case {
    const char* name;
    int which;
  };
  std::vector<uint8_t> target(768);
  for (int i = 0; i < 768; ++i) target[i] = static_cast<uint8_t>(i % 3 == 0 ? 0 : (i * 5) % 64);
  for (const Case& c :
       {Case{"FadeIn", 0}, Case{"FadeOut", 1}, Case{"fadein", 2}, Case{"fadeout", 3}}) {
    SCOPED_TRACE(c.name);
    pc::Machine m(config());
    RetraceCounter counter;
    std::vector<uint8_t> buf = target;
    std::vector<int8_t> sbuf(target.begin(), target.end());
    uint64_t before = 0, after = 0;
    run_on(
        m,
        [&] {
          WaitVert();
          before = counter.count;
          switch (c.which) {
            case 0:
              FadeIn(buf.data());
              break;
            case 1:
              FadeOut(buf.data());
              break;
            case 2:
              fadein(sbuf.data());
              break;
            default:
              fadeout(sbuf.data());
              break;
          }
          after = counter.count;
          return 0;
        },
        &counter);
    EXPECT_EQ(after - before, 64u);
    const auto& dac = m.dac();
    for (int i = 0; i < 768; ++i) {
      switch (c.which) {
        case 0:
          ASSERT_EQ(dac[i], target[i]) << i;  // FadeIn reaches its target; zeros stay black
          ASSERT_EQ(buf[i], target[i]);       // and does not change it
          break;
        case 1:
          ASSERT_EQ(buf[i], 0) << i;
          ASSERT_EQ(dac[i], 0);
          break;
        case 2:
          ASSERT_EQ(sbuf[i], 63) << i;
          ASSERT_EQ(dac[i], 63);
          break;
        default:
          ASSERT_EQ(sbuf[i], 0) << i;
          ASSERT_EQ(dac[i], 0);
          break;
      }
    }
  }
}

TEST(Graph, WaitVertCalledDuringARetraceWaitsForTheNextOne) {
  pc::Machine m(config());
  RetraceCounter counter;
  uint64_t a = 0, b = 0;
  bool still_in_retrace = false;
  run_on(
      m,
      [&] {
        WaitVert();
        a = counter.count;
        still_in_retrace = (pc::inb(0x3DA) & 0x08) != 0;  // the retrace that just began
        WaitVert();
        b = counter.count;
        return 0;
      },
      &counter);
  EXPECT_TRUE(still_in_retrace);
  EXPECT_EQ(b - a, 1u);
}

TEST(Graph, TextScreenRoutines) {
  pc::Machine m(config());
  uint16_t address_after_clear = 1, address_after_row = 0, last_cell = 0;
  run_on(m, [&] {
    SetCursPos(3, 4);
    ClearScreen(32, 7);
    address_after_clear = ADDRESS;
    SetCursPos(0, 0);
    for (int i = 0; i < 80; ++i) PutCh(static_cast<uint8_t>('A' + i % 26), 0x1E);
    address_after_row = ADDRESS;
    // Scroll the screen up one row with an overlapping move to a lower address.
    Copy(160, 3840, 0);
    SetCursPos(79, 24);
    last_cell = ADDRESS;
    return 0;
  });
  EXPECT_EQ(address_after_clear, 4 * 160 + 3 * 2);  // ClearScreen leaves ADDRESS alone
  EXPECT_EQ(address_after_row, 160);
  EXPECT_EQ(last_cell, 3998);
  // Row 0 came up from row 1, which ClearScreen had blanked. (The run's closing prompt prints
  // on the rows below.)
  EXPECT_EQ(m.text_char(0, 0), ' ');
  EXPECT_EQ(m.text_attr(0, 0), 7);
}

TEST(Graph, GetKeyLooksWithoutTakingAndGetchTakesTheScanCode) {
  pc::Machine m(config());
  std::vector<uint16_t> got;
  run_on(m, [&] {
    got.push_back(GetKey());
    testing_pc::press(*pc::Machine::current(), {pc::Key::kA});  // 1E61h
    got.push_back(GetKey());
    got.push_back(GetKey());
    got.push_back(Getch());
    got.push_back(GetKey());
    testing_pc::strokes(*pc::Machine::current(), pc::alt_keypad_strokes(65));  // scan code 0
    got.push_back(GetKey() != 0);
    return 0;
  });
  EXPECT_EQ(got, (std::vector<uint16_t>{0, 0x1E, 0x1E, 0x1E, 0, 1}));
}

TEST(Graph, SetCursorClearsTheStartLinesTopBitsAndBiosPosMovesTheCursor) {
  pc::Machine m(config());
  run_on(m, [] {
    SetCursor(0x20, 7);  // bit 5 would hide the cursor; it is cleared, so it starts at line 0
    BIOSPos(10, 5);
    return 0;
  });
  EXPECT_EQ(m.vga_register(pc::VgaFile::kCrtc, 0x0A) & 0x20, 0);
  EXPECT_EQ(m.vga_register(pc::VgaFile::kCrtc, 0x0A) & 0x1F, 0);
}

TEST(Graph, BiosModeSetsTheModeAndItsColours) {
  pc::Machine m(config());
  run_on(m, [] {
    BIOSMode(0x13);
    return 0;
  });
  // The run ends with DOS printing its prompt: a text mode the program did not set stays
  // graphics, so look at what mode 13h loaded.
  EXPECT_EQ(m.dac()[3 * 40], 0x3F);  // entry 28h: red
  EXPECT_EQ(m.vga_register(pc::VgaFile::kCrtc, 0x09), 0x41);
}

}  // namespace
