// The reference PC's timing: one table for every cost the emulated machine charges.
//
// The machine models a 486DX2-66 (66.67 MHz core clock, 15 ns a cycle) with a VESA local-bus VGA,
// an ISA bus at 8.33 MHz for the other devices, and a resident mouse driver. Emulated time is
// counted in picoseconds. Program code that is not a door call costs nothing unless it charges
// cycles with pc::cpu(); these figures are what makes a busy wait end, a picture grow down the
// screen at a believable speed and a palette animation run at a believable rate.
#pragma once

#include <cstdint>

namespace pc {
// Wide enough for time x clock-rate products.
__extension__ typedef __int128 i128;
}  // namespace pc

namespace pc::cost {

constexpr int64_t kPicosecondsPerSecond = 1'000'000'000'000;
constexpr int64_t kCpuHz = 66'666'667;  // 486DX2-66 core clock: 2 x 33.33 MHz
constexpr int64_t kPicosecondsPerCycle = 15'000;

// Picoseconds for `cycles` core clock cycles.
constexpr int64_t cycles(int64_t n) {
  return n * kPicosecondsPerCycle;
}

// Port access. IN/OUT take 14 to 16 core cycles in real mode plus the bus cycle: a local-bus VGA
// register answers in a few 33 MHz bus clocks, an ISA device (the OPL2, the PIT, the keyboard
// controller) in a full ISA I/O cycle.
constexpr int64_t kVgaPort = 400'000;    // 0.4 us: VGA registers, the DAC, input status
constexpr int64_t kIsaPort = 1'000'000;  // 1 us: any other port

// Video memory through the local bus: a byte written in about 60 ns (about 16 MB/s, a good VLB
// card), a byte read in about 120 ns (reads wait for the card).
constexpr int64_t kVideoWrite = 60'000;
constexpr int64_t kVideoRead = 120'000;

// Interrupts: INT and IRET in real mode (about 40 cycles) plus the service's own work.
constexpr int64_t kIntCall = cycles(40);
constexpr int64_t kBiosKeyboard = 2'000'000;     // int 16h: look at or take the buffer head
constexpr int64_t kBiosCursor = 3'000'000;       // int 10h cursor shape or position
constexpr int64_t kBiosModeSet = 8'000'000'000;  // int 10h AH=00h, besides clearing the memory
constexpr int64_t kBiosTeletype = 15'000'000;    // int 10h AH=0Eh, one character (no scroll)
constexpr int64_t kBiosScroll = 400'000'000;     // moving the text screen up one row
constexpr int64_t kDosCall = 10'000'000;         // int 21h entry and exit
constexpr int64_t kMouseCall = 4'000'000;        // int 33h: the driver's state query or set
constexpr int64_t kMouseReset = 2'000'000'000;   // int 33h AX=0000h
constexpr int64_t kTimerIrq = 6'000'000;  // IRQ 0: the BIOS tick handler, its EOI, int 1Ch entry

}  // namespace pc::cost
