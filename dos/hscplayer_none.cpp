// The HSC player's interface for a build without a player that runs on real hardware: it finds
// no OPL2, so the intro runs silent, as it does on a machine without one.
#include "intro/platform/hscplayer.h"

namespace intro {

void HSCPLAYER(pc::Regs& regs) {
  if (regs.ah() == 4) regs.flags = static_cast<uint16_t>(regs.flags | pc::Regs::kCarry);
}

void ResetHSCPLAYER() {}

}  // namespace intro
