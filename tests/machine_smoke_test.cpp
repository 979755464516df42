#include <gtest/gtest.h>

#include "pc/api.h"
#include "tests/harness.h"

namespace {

TEST(MachineSmoke, PowerOnShowsThePromptAndEnds) {
  pc::Machine m({.command = "INTRO", .time_of_day = 0});
  testing_pc::Recorder rec;
  rec.keep = [](uint64_t) { return true; };
  const int code = testing_pc::run_on(
      m, [] { return 7; }, &rec);
  EXPECT_EQ(code, 7);
  ASSERT_FALSE(rec.frames.empty());
  EXPECT_EQ(rec.frames.back().width, 720);
  EXPECT_EQ(rec.frames.back().height, 400);
  EXPECT_EQ(m.text_char(0, 0), 'C');
}

}  // namespace

// What a program finds at its start: the same on a machine that ran another program before.
struct Start {
  int64_t now = 0;
  uint64_t frame = 0;
  uint8_t mode = 0;
  bool key_waiting = true;
  pc::TickHandler tick = nullptr;
  pc::MouseState mouse;
  uint8_t status = 0;
};

Start look_at_start() {
  pc::Machine& m = *pc::Machine::current();
  Start s;
  s.now = m.now_ps();
  s.frame = m.frames_displayed();
  s.mode = m.video_mode();
  pc::Regs r;
  r.set_ah(0x01);
  pc::intr(0x16, r);
  s.key_waiting = !r.zero();
  s.tick = pc::set_tick_handler(nullptr);
  s.mouse = m.mouse();
  s.status = pc::inb(0x388);
  return s;
}

void tick() {}

TEST(MachineSmoke, EveryRunStartsFromPowerOn) {
  pc::Machine fresh({.command = "TEST", .time_of_day = 0});
  Start first;
  testing_pc::run_on(fresh, [&] {
    first = look_at_start();
    return 0;
  });

  pc::Machine used({.command = "TEST", .time_of_day = 0});
  testing_pc::run_on(used, [&] {
    // Leave as much behind as a program can: another mode and DAC, a hooked tick, keys waiting,
    // the mouse moved with a button held, the FM chip's timer running, half a DAC entry written.
    pc::Regs r;
    r.ax = 0x0013;
    pc::intr(0x10, r);
    pc::outb(0x3C8, 7);
    pc::outb(0x3C9, 63);
    pc::set_tick_handler(&tick);
    testing_pc::press(used, {pc::Key::kA});
    used.key({pc::Key::kLeftShift, true});
    used.mouse_move(17, 33);
    used.mouse_button(1, true);
    pc::outb(0x388, 0x02);
    pc::outb(0x389, 0xFF);
    pc::outb(0x388, 0x04);
    pc::outb(0x389, 0x01);
    pc::cpu(66'666'667);  // a second
    return 0;
  });
  Start again;
  testing_pc::run_on(used, [&] {
    again = look_at_start();
    return 0;
  });
  EXPECT_EQ(again.now, first.now);
  EXPECT_EQ(again.frame, first.frame);
  EXPECT_EQ(again.mode, 3);
  EXPECT_FALSE(again.key_waiting);
  EXPECT_EQ(again.tick, nullptr);
  EXPECT_EQ(again.mouse.x, first.mouse.x);
  EXPECT_EQ(again.mouse.y, first.mouse.y);
  EXPECT_EQ(again.mouse.buttons, 0);
  EXPECT_EQ(again.status, first.status);  // no timer flag
  EXPECT_EQ(used.dac(), fresh.dac());
  EXPECT_EQ(used.text_char(0, 0), 'C');
}
