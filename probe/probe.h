// A probe build of a program: every door call of the program passes through the probe, which
// answers the program's input from a fixed plan instead of the keyboard and the mouse, gives a
// fixed time of day, logs the writes to the OPL2 and, at planned moments, dumps the VGA's state
// to a file. The dump reads the VGA back through the door alone (registers by index, the DAC
// through 3C7h/3C9h, the planes through the read map select or the chain-4 view), so the same
// probe runs on every PC the door has, and two of them can be compared byte for byte.
#pragma once

#include <cstdint>

#include "pc/api.h"

namespace probe {

// Files, by the target's own means (the host's files, or DOS). open_file gives -1 on failure.
int open_file(const char* name);
void write_file(int file, const void* data, uint16_t size);
void close_file(int file);

// What the program's plan does with the door calls it sees. on_intr answers a call itself and
// returns true, or returns false to let it through to the PC.
void on_in(uint16_t port);
void on_out(uint16_t port, uint8_t value);
void on_video_write(uint16_t seg, uint16_t off);
bool on_intr(uint8_t vector, pc::Regs& regs);
// Whether the tick that has come (the first is 1) still reaches the program's tick handler.
bool tick_reaches_program(uint32_t tick);
// The time of day the program is given, in seconds since 1970.
uint32_t time_of_day();

// Services for the plans.
void dump_vga(const char* name);  // the VGA's state now, into a file of that name
void flush_opl_log();             // the OPL2 writes logged so far, to OPL2.LOG
void close_opl_log();
uint32_t ticks();    // ticks that have come since the program hooked the tick
bool tick_hooked();  // whether the program has hooked the tick at all

// "NAMEnnnn.EXT" with n the decimal digits of `number`, at least `digits` of them.
void numbered_name(char* out, const char* prefix, uint32_t number, int digits, const char* ext);

}  // namespace probe
