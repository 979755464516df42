// The HSC-Tracker module player for the OPL2, entered as a far call with registers.
//
//   AH = 4  detect: BX = 0 (the usual AdLib port, 388h). Carry clear if an OPL2 answered the
//           timer test, set if none did.
//   AH = 0  start: ES:SI = the module (Regs::data is the program-image address ES:SI stands
//           for); BL = 0: the tick handler plays by itself; BH = 0: it does not chain to the
//           handler hooked before. Resets the chip, hooks the user timer tick (int 1Ch) and plays
//           the module from its start, one player step a tick, following the order list for ever.
//           A module already playing is stopped first.
//   AH = 2  stop: keys every channel off, silences the chip and unhooks the tick, the previous
//           handler back in place. Does nothing when no module plays.
//
// DS, ES, SI, DI and BP come back unchanged.
#pragma once

#include "pc/api.h"

namespace intro {

void HSCPLAYER(pc::Regs& regs);

// Back to the player's state at program load: nothing playing, nothing hooked.
void ResetHSCPLAYER();

// One write of an OPL2 register through the AdLib ports (388h, 389h), with the pauses the chip
// wants after the index and after the data.
void WriteOPL2(uint8_t reg, uint8_t value);

}  // namespace intro
