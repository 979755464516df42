// The one door between a DOS program and the PC it runs on.
//
// Program code (intro/, pattern/) reaches the machine only through these functions, named after
// what a DOS program does: port I/O, the video memory windows, software interrupts, the user timer
// tick, the time of day, and a way to charge the CPU time of heavier work. They act on the machine
// that runs the calling thread's program. Every call costs emulated time from the machine's cost
// table, so busy waits end and heavy work takes as long as it would on the reference PC.
#pragma once

#include <cstdint>

#include "pc/regs.h"

namespace pc {

// I/O ports. outw writes the low byte to `port` and the high byte to `port + 1`, as OUT DX,AX
// does (the usual way to load an indexed VGA register in one go).
uint8_t inb(uint16_t port);
void outb(uint16_t port, uint8_t value);
void outw(uint16_t port, uint16_t value);

// A polling loop on a port: IN AL,DX / AND AL,mask / CMP AL,value / JNE back. Returns the value
// read when the masked bits equal `value`. It is the loop, read for read: the same emulated time
// and the same ticks and retraces in between, only without a door call for each read.
uint8_t poll(uint16_t port, uint8_t mask, uint8_t value);

// Memory at segment:offset. Only the video windows (A000:0000-BFFF:FFFF) are machine memory;
// program data lives in the program image and is reached with ordinary pointers. Reads and writes
// go through the VGA's own logic (map mask, chain-4, odd/even, write modes, bit mask, latches).
uint8_t peekb(uint16_t seg, uint16_t off);
void pokeb(uint16_t seg, uint16_t off, uint8_t value);
uint16_t peekw(uint16_t seg, uint16_t off);
void pokew(uint16_t seg, uint16_t off, uint16_t value);

// String instructions on video memory, byte by byte from the lowest address up, as REP MOVSB and
// REP STOSB do: the same effect and the same emulated time as `count` single accesses.
void rep_movsb(uint16_t seg, uint16_t off, const uint8_t* src, uint16_t count);  // program -> video
void rep_movsb_video(uint16_t seg, uint16_t dst, uint16_t src, uint16_t count);  // video -> video
void rep_stosb(uint16_t seg, uint16_t off, uint8_t value, uint16_t count);

// A software interrupt: int 10h (BIOS video), 16h (BIOS keyboard), 21h (DOS), 33h (mouse driver).
void intr(uint8_t vector, Regs& regs);

// The user timer tick, interrupt 1Ch, raised by the BIOS from every PIT tick (about 18.2065 Hz).
// Installs `handler` and returns the one it replaces (nullptr: the BIOS's own, which does nothing).
using TickHandler = void (*)();
TickHandler set_tick_handler(TickHandler handler);

// Seconds since 1970-01-01 00:00 UTC by the machine's real-time clock.
uint32_t time_of_day();

// Charges `cycles` clock cycles of the reference CPU for work done in program code that the real
// CPU would have taken time over (a busy countdown, a 32-bit multiply or divide per pixel). On real
// hardware this call compiles to nothing: the CPU itself takes the time.
void cpu(uint32_t cycles);

}  // namespace pc
