// The intro's probe plan: the VGA's state at the end of chosen passes (the pel-panning write
// that ends each pass), spread over the fade-in, the first morphs, a whole cycle of the six
// shapes and the message's wrap-around; the OPL2 writes of a fixed number of ticks; a fixed
// time of day; a key once all of that is done.
#include "probe/probe.h"

namespace probe {

namespace {

// Pass 1 is the first pass of the main loop. The fade-in loads the DAC up to pass 187 and the
// writer starts in pass 190; the first morph ends and the first shape stands from about pass 130
// to pass 630; the six shapes come round again after about 3,600 passes; the message's first
// row comes back in pass 4,780.
constexpr uint16_t kPasses[] = {1,    2,    3,    4,    60,   130,  187,  188,  189,  190,
                                191,  192,  400,  630,  631,  700,  1000, 1500, 2000, 2500,
                                3000, 3500, 3800, 4000, 4500, 4779, 4780, 4781, 4800};
constexpr int kDumps = sizeof kPasses / sizeof kPasses[0];

// The ticks whose player steps reach the chip and the log: one pass of the song is 13 positions of
// 64 rows at two ticks a row, 1,664 ticks; the log goes on into the next pass.
constexpr uint32_t kTicks = 1800;

constexpr uint32_t kTimeOfDay = 800000000;  // 1995-05-09 06:13:20

// The attribute controller takes an index and then a value at 3C0h; reading 3DAh puts it back
// to the index.
bool g_attr_data = false;
uint8_t g_attr_index = 0;
uint32_t g_panning_writes = 0;  // the first is the mode set's, then one a pass
int g_next = 0;

bool done() {
  return g_next == kDumps && (!tick_hooked() || ticks() >= kTicks);
}

}  // namespace

void on_in(uint16_t port) {
  if (port == 0x3DA) g_attr_data = false;
}

void on_out(uint16_t port, uint8_t value) {
  if (port != 0x3C0) return;
  if (!g_attr_data) {
    g_attr_index = value;
  } else if ((g_attr_index & 0x1F) == 0x13) {
    const uint32_t pass = g_panning_writes++;
    if (g_next < kDumps && pass == kPasses[g_next]) {
      char name[16];
      numbered_name(name, "P", pass, 5, "VGA");
      dump_vga(name);
      ++g_next;
    }
  }
  g_attr_data = !g_attr_data;
}

void on_video_write(uint16_t, uint16_t) {}

bool on_intr(uint8_t vector, pc::Regs& regs) {
  if (vector == 0x16) {
    // The keyboard: no key until the plan is done, then Esc.
    if (regs.ah() == 0x01) {
      if (done()) {
        regs.ax = 0x011B;
        regs.flags = static_cast<uint16_t>(regs.flags & ~pc::Regs::kZero);
      } else {
        regs.flags = static_cast<uint16_t>(regs.flags | pc::Regs::kZero);
      }
      return true;
    }
    if (regs.ah() == 0x00) {
      regs.ax = 0x011B;
      return true;
    }
  }
  if (vector == 0x10 && regs.ax == 0x0003) close_opl_log();  // the last thing the intro does
  return false;
}

uint32_t time_of_day() {
  return kTimeOfDay;
}

bool tick_reaches_program(uint32_t tick) {
  return tick <= kTicks;
}

}  // namespace probe
