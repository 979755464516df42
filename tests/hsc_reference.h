// The reference the project's HSC-Tracker player is checked against: AdPlug's HSC player behind
// the same far-call interface, driven from the user timer tick and writing to the chip through the
// AdLib ports. Used only by tests.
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

namespace hsc_reference {

void HSCPLAYER(pc::Regs& regs);

// A new player: nothing playing, nothing hooked, and none of AdPlug's channel state left from an
// earlier module (its rewind keeps each channel's frequency and key bits).
void ResetHSCPLAYER();

}  // namespace hsc_reference
