// The machine's insides: the devices, the clock and the events that drive them. Only pc/ and
// tests include this.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "pc/api.h"
#include "pc/cost.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/mouse.h"
#include "pc/opl2.h"
#include "pc/vga.h"

namespace pc {

// Thrown through the program's code when it ends (int 21h AX=4Cxxh) or the machine powers off.
struct ProgramExit {
  int code;
};
struct PowerOff {};

// The machine serving the calling thread's program: what the door functions act on.
inline thread_local Machine::Impl* t_running = nullptr;

struct Machine::Impl {
  explicit Impl(Machine& owner);

  Machine& machine;
  int64_t now = 0;  // emulated picoseconds since power-on
  Vga vga;
  Keyboard keyboard;
  Mouse mouse;
  std::unique_ptr<Opl2> opl2;  // the FM chip, or an empty socket
  FrameSink* sink = nullptr;
  Frame frame;  // the last frame handed to the sink

  // PIT channel 0 at 1193182 / 65536 Hz raises IRQ 0; the BIOS counts and calls int 1Ch.
  static constexpr int64_t kPitHz = 1'193'182;
  uint64_t ticks = 0;  // BIOS tick count (40:6Ch)
  int64_t next_tick = 0;
  TickHandler tick_handler = nullptr;
  bool in_interrupt = false;
  int64_t epoch_at_power_on = 0;

  int64_t next_event = 0;  // the earlier of the next retrace and the next tick
  bool running_program = false;
  bool want_all_frames = false;  // after the program: the prompt screen must be shown

  // BIOS video state.
  uint8_t video_mode = 3;
  uint8_t cursor_col = 0, cursor_row = 0;
  uint16_t cursor_type = 0x0607;

  // Charges emulated time.
  void charge(int64_t ps) { now += ps; }
  // Runs everything due by `now`: retrace starts (frames to the sink), PIT ticks.
  void sync() {
    if (now >= next_event) run_events();
  }
  void run_events();
  // Lets time pass with the program idle up to the next event (waiting for a key, DOS at its
  // prompt).
  void idle_until_next_event();
  void update_next_event();
  int64_t tick_time(uint64_t n) const;

  // Devices at ports and addresses.
  uint8_t port_in(uint16_t port);
  void port_out(uint16_t port, uint8_t value);

  // Services.
  void intr(uint8_t vector, Regs& r);
  void bios_video(Regs& r);
  void bios_keyboard(Regs& r);
  void set_mode(uint8_t mode);
  void teletype(uint8_t ch);
  void set_cursor(uint8_t row, uint8_t col);
  void print(const char* s);             // through the console, as DOS prints
  void dos(Regs& r);                     // int 21h
  std::optional<uint8_t> pending_scan_;  // the second half of an extended key for AH=01h
};

}  // namespace pc
