// Music control: find the OPL2 and start the module; stop it at the end.
#include "intro/VUX.h"
#include "intro/platform/hscplayer.h"
#include "pc/api.h"

namespace intro {

namespace {
// The module lies at the start of a data segment of its own. There is no segmentation under the
// machine, so the segment value is a fixed one; the player finds the bytes through the
// program-image address that goes with ES:SI.
constexpr Word kMusicSegment = 0x2000;

// The start-up pause, an empty countdown from 65535 to 0: a LOOP instruction takes 7 cycles an
// iteration on the 486, so 65536 iterations take about 6.9 ms.
constexpr uint32_t kPauseCycles = 65536u * 7u;
}  // namespace

int16_t use_adlib;
Word segment, offs;

void StartMusic() {
  pc::Regs detect;
  detect.set_ah(4);
  detect.bx = 0;
  HSCPLAYER(detect);
  use_adlib = detect.carry() ? 0 : 1;

  pc::cpu(kPauseCycles);

  segment = kMusicSegment;
  offs = 0;
  if (use_adlib != 0) {
    pc::Regs start;
    start.set_ah(0);
    start.es = segment;
    start.si = offs;
    start.data = music + offs;
    start.bx = 0;  // BL = 0: the tick handler plays; BH = 0: it does not chain
    HSCPLAYER(start);
  }
}

void StopMusic() {
  pc::Regs stop;
  stop.set_ah(2);
  HSCPLAYER(stop);
}

void ResetMusic() {
  use_adlib = 0;
  segment = 0;
  offs = 0;
  ResetHSCPLAYER();
}

}  // namespace intro
