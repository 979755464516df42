// AdPlug's HSC player, driven from the user timer tick and writing to the chip through the AdLib
// ports.
#include "tests/hsc_reference.h"

#include <adplug/hsc.h>
#include <adplug/opl.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "intro/platform/hscplayer.h"
#include "tests/module_in_memory.h"

namespace hsc_reference {

namespace {

// The 18 operators' register offsets, channel by channel (modulator, carrier).
constexpr uint8_t kOperators[18] = {0x00, 0x03, 0x01, 0x04, 0x02, 0x05, 0x08, 0x0B, 0x09,
                                    0x0C, 0x0A, 0x0D, 0x10, 0x13, 0x11, 0x14, 0x12, 0x15};

// The chip as the player sees it: every register write goes out through the two ports.
class PortOpl : public Copl {
 public:
  void write(int reg, int val) override {
    const auto r = static_cast<uint8_t>(reg);
    const auto v = static_cast<uint8_t>(val);
    shadow_[r] = v;
    intro::WriteOPL2(r, v);
  }
  // Every register to 0, as after power-on.
  void init() override {
    for (int r = 0x01; r <= 0xF5; ++r) write(r, 0);
  }
  // The chip's registers cannot be read back: this is what was last written.
  uint8_t shadow(int reg) const { return shadow_[reg]; }

 private:
  uint8_t shadow_[256] = {};
};

// Module layout: 128 instruments of 12 bytes, 51 order bytes, then patterns of 64 rows x 9
// channels x 2 bytes.
constexpr unsigned long kHeaderBytes = 128 * 12 + 51;
constexpr unsigned long kPatternBytes = 64 * 9 * 2;

// A module in memory carries no length: it ends with the highest pattern its order list plays.
// The order list ends at its first end marker (B2h or more); bytes with bit 7 set below that are
// jumps.
unsigned long module_size(const uint8_t* module) {
  const uint8_t* order = module + 128 * 12;
  unsigned long patterns = 1;
  for (int i = 0; i < 51 && order[i] < 0xB2; ++i) {
    if (order[i] < 0x80 && order[i] + 1u > patterns) patterns = order[i] + 1u;
  }
  return kHeaderBytes + patterns * kPatternBytes;
}

PortOpl opl;
testing_pc::ModuleInMemory module;

// The player lives in storage of its own so that a reset can make it anew. Its constructor leaves
// the channel state uninitialised, so the storage is cleared first: every new player starts from
// zero, as one in static storage does.
alignas(ChscPlayer) unsigned char player_storage[sizeof(ChscPlayer)];
ChscPlayer* fresh_player() {
  std::memset(player_storage, 0, sizeof player_storage);
  return new (player_storage) ChscPlayer(&opl);
}
ChscPlayer* player_ptr = fresh_player();
ChscPlayer& player() {
  return *player_ptr;
}
bool playing = false;
pc::TickHandler previous = nullptr;

// One player step a tick. The song-end flag it returns after the order list's jump is of no
// interest: the player goes on from the position the jump named.
void Tick() {
  player().update();
}

void Stop() {
  if (!playing) return;
  // Unhook first, so no player step runs while the chip is silenced.
  pc::set_tick_handler(previous);
  previous = nullptr;
  playing = false;
  for (int ch = 0; ch < 9; ++ch) opl.write(0xB0 + ch, opl.shadow(0xB0 + ch) & ~0x20);  // key off
  opl.write(0xBD, 0);  // rhythm section off
  // Fastest release and the lowest level on every operator: what still rings dies at once.
  for (uint8_t op : kOperators) {
    opl.write(0x80 + op, (opl.shadow(0x80 + op) & 0xF0) | 0x0F);
    opl.write(0x40 + op, opl.shadow(0x40 + op) | 0x3F);
  }
}

void Start(const pc::Regs& regs) {
  Stop();
  const auto* data = static_cast<const uint8_t*>(regs.data);
  if (!data) return;
  module.set(data, module_size(data));
  // Loading rewinds the player, which resets the chip and sets up each channel's instrument.
  if (!player().load("music.hsc", module)) return;
  previous = pc::set_tick_handler(&Tick);
  playing = true;
}

}  // namespace

// Start (AH = 0) and stop (AH = 2) are AdPlug's. Detection is the chip's timer test, no part of
// AdPlug's player: the project's own.
void HSCPLAYER(pc::Regs& regs) {
  if (regs.ah() == 0) {
    Start(regs);
  } else if (regs.ah() == 2) {
    Stop();
  } else {
    intro::HSCPLAYER(regs);
  }
}

void ResetHSCPLAYER() {
  playing = false;
  previous = nullptr;
  player_ptr->~ChscPlayer();
  player_ptr = fresh_player();
}

}  // namespace hsc_reference
