// DOS's console services (int 21h) over the BIOS, and the end of a program.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/bios.h"
#include "pc/regs.h"
#include "pc/scheduler.h"

namespace pc {

// Thrown through the program's code when it ends with int 21h AX=4Cxxh.
struct ProgramExit {
  int code;
};

class Dos {
 public:
  Dos(Scheduler& clock, Bios& bios) : clock_(clock), bios_(bios) {}

  void service(Regs& r);  // int 21h
  // A string through the console device, as COMMAND.COM prints its prompt.
  void print(const char* s);

 private:
  // One byte to the console: the BIOS teletype once the events due have run.
  void put(uint8_t ch) {
    clock_.sync();
    bios_.teletype(ch);
  }

  Scheduler& clock_;
  Bios& bios_;
  std::optional<uint8_t> pending_scan_;  // the second half of an extended key for AH=01h
};

}  // namespace pc
