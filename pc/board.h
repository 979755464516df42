// One run's machine: every device, wired together, the clock and its events. A Machine builds a
// fresh board for each run; the door functions act on the board of the calling thread's run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pc/beam_log.h"
#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/frame.h"
#include "pc/keyboard.h"
#include "pc/mouse.h"
#include "pc/opl2.h"
#include "pc/pit.h"
#include "pc/port_bus.h"
#include "pc/scheduler.h"
#include "pc/vga.h"

namespace pc {

class Machine;
struct MachineConfig;

// Thrown through the program's code when the machine powers off.
struct PowerOff {};

class Board final : Scheduler::Events {
 public:
  Board(Machine& machine, const MachineConfig& config);
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // Powers on, runs `entry` as the program typed at the DOS prompt, prints the prompt again and
  // returns once that screen has been displayed: the program's return code, or -1 when the
  // machine was powered off first.
  int run(int (*entry)(), FrameSink* sink);

  // A software interrupt: int 10h, 16h, 21h or 33h.
  void intr(uint8_t vector, Regs& r);

  Machine& machine;
  Vga vga;
  Pit pit;
  Keyboard keyboard;
  Mouse mouse;
  std::unique_ptr<Opl2> opl2;  // the FM chip, or an empty socket
  Scheduler clock{vga, pit, *this};
  PortBus ports{clock};
  Bios bios{clock, vga, keyboard, mouse};
  Dos dos{clock, bios};
  BeamLog beam_log;
  int64_t epoch_at_power_on = 0;  // seconds since 1970 by the real-time clock at power-on

  Frame frame;  // the last frame handed to the sink
  bool power_off_requested = false;
  bool powered_off = false;

 private:
  void retrace() override;
  void timer_interrupt() override;

  std::string command_;  // what the DOS prompt shows before the program starts
  FrameSink* sink_ = nullptr;
  bool want_all_frames_ = false;  // after the program: the prompt screen must be shown
};

// The board serving the calling thread's program: what the door functions act on.
inline thread_local Board* t_running = nullptr;

}  // namespace pc
