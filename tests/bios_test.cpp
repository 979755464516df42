// BIOS video and keyboard services.
#include <gtest/gtest.h>

#include <vector>

#include "pc/api.h"
#include "tests/harness.h"

namespace {

using testing_pc::run_on;

pc::MachineConfig config() {
  return {.command = "TEST", .time_of_day = 0, .opl2 = false};
}

pc::Regs call(uint8_t vector, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  pc::Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  pc::intr(vector, r);
  return r;
}

TEST(BiosKeyboard, TheBufferHoldsFifteenKeysInOrder) {
  // Sixteen keys: the letters of the row Q to P and of the row A to L, then the Z row.
  constexpr pc::Key kKeys[16] = {pc::Key::kQ, pc::Key::kW, pc::Key::kE, pc::Key::kR,
                                 pc::Key::kT, pc::Key::kY, pc::Key::kU, pc::Key::kI,
                                 pc::Key::kO, pc::Key::kP, pc::Key::kA, pc::Key::kS,
                                 pc::Key::kD, pc::Key::kF, pc::Key::kG, pc::Key::kZ};
  constexpr char kLetters[] = "qwertyuiopasdfgz";
  pc::Machine m(config());
  std::vector<uint16_t> got;
  run_on(m, [&] {
    for (const pc::Key k : kKeys) testing_pc::press(m, {k});
    for (;;) {
      pc::Regs r = call(0x16, 0x0100);
      if (r.zero()) break;
      got.push_back(call(0x16, 0x0000).ax);
    }
    return 0;
  });
  ASSERT_EQ(got.size(), 15u);  // the sixteenth did not fit
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i] & 0xFF, kLetters[i]);
  EXPECT_EQ(got[0], 0x1071);  // Q: scan code 10h
}

TEST(BiosKeyboard, TheClassicFunctionsDropEnhancedKeysAndWaitForAKey) {
  pc::Machine m(config());
  testing_pc::Recorder rec;
  rec.on_retrace = [](pc::Machine& mm, uint64_t n) {
    if (n == 5) testing_pc::press(mm, {pc::Key::kEsc});  // typed while the program waits
  };
  std::vector<uint16_t> got;
  run_on(
      m,
      [&] {
        testing_pc::press(m, {pc::Key::kF11});  // 8500h: only the enhanced functions know it
        testing_pc::press(m, {pc::Key::kUp});   // grey Up, 48E0h: its E0h comes back as 00h
        testing_pc::press(m, {pc::Key::kKeypadEnter});  // E00Dh: comes back as Enter
        pc::Regs r = call(0x16, 0x0100);
        got.push_back(r.zero() ? 0 : r.ax);
        got.push_back(call(0x16, 0x0000).ax);
        got.push_back(call(0x16, 0x0000).ax);
        got.push_back(call(0x16, 0x0000).ax);  // waits until frame 5
        got.push_back(static_cast<uint16_t>(m.frames_displayed()));
        return 0;
      },
      &rec);
  EXPECT_EQ(got, (std::vector<uint16_t>{0x4800, 0x4800, 0x1C0D, 0x011B, 5}));
}

TEST(BiosVideo, ModeThreeClearsTheScreenAndTheCursorFollowsItsPosition) {
  pc::Machine m(config());
  run_on(m, [] {
    pc::pokew(0xB800, 0, 0x1F41);
    call(0x10, 0x0003);
    call(0x10, 0x0200, 0, 0, 0x0A05);  // row 10, column 5
    return 0;
  });
  // (The run's closing prompt is printed at the cursor, so look at a cell it does not reach.)
  EXPECT_EQ(m.text_char(24, 79), ' ');
  EXPECT_EQ(m.text_attr(24, 79), 0x07);
  EXPECT_EQ(m.text_char(0, 0), ' ');
}

TEST(BiosVideo, CursorPositionGoesToTheCrtc) {
  pc::Machine m(config());
  uint16_t location = 0;
  run_on(m, [&] {
    call(0x10, 0x0200, 0, 0, 0x0A05);
    location = static_cast<uint16_t>((m.vga_register(pc::VgaFile::kCrtc, 0x0E) << 8) |
                                     m.vga_register(pc::VgaFile::kCrtc, 0x0F));
    return 0;
  });
  EXPECT_EQ(location, 10 * 80 + 5);
}

TEST(BiosVideo, TeletypeWrapsAndScrollsAtTheBottom) {
  pc::Machine m(config());
  run_on(m, [] {
    call(0x10, 0x0003);
    call(0x10, 0x0200, 0, 0, 0x1800);  // row 24
    for (int i = 0; i < 81; ++i) call(0x10, static_cast<uint16_t>(0x0E00 | ('0' + i % 10)));
    return 0;
  });
  // 80 characters filled row 24 and the 81st wrapped, moving the screen up one row; the prompt
  // DOS prints after the program moved it up once more.
  EXPECT_EQ(m.text_char(22, 0), '0');
  EXPECT_EQ(m.text_char(22, 79), '9');
  EXPECT_EQ(m.text_char(23, 0), '0');
  EXPECT_EQ(m.text_char(23, 1), ' ');
  EXPECT_EQ(m.text_char(24, 0), 'C');
}

}  // namespace
