// The start-up's side of the DOS runtime (start.S), as the door sees it.
#pragma once

#include <cstdint>

#include "pc/api.h"

extern "C" {

// The registers of a software interrupt, in the order start.S reads and writes them.
struct IntFrame {
  uint16_t ax, bx, cx, dx, si, di, bp, ds, es, flags;
};

// A software interrupt through the vector table.
void dos_intr(int vector, IntFrame* frame);
// Interrupt 1Ch to the start-up's entry, which calls dos_tick_handler (on), or back (off).
void dos_tick_hook(int on);
// Every vector back as it was, then the end of the program with `code`.
[[noreturn]] void dos_exit(int code);

// The program's entry, called by the start-up; its result is the return code.
int dos_program();

extern uint16_t dos_psp;  // the program segment prefix
extern volatile pc::TickHandler dos_tick_handler;
}
