// Pattern's probe plan: "y" at the question, a left button to start, then for each of the twelve
// pairs a mouse position and a number of animator frames before the left button; the VGA's state
// after each picture and after chosen animator frames; the right button once the twelfth pair is
// over.
#include "probe/probe.h"

namespace probe {

namespace {

struct PairPlan {
  uint16_t x, y;            // mouse-driver coordinates
  uint16_t frames;          // animator frames before the left button is down
  uint16_t dump_a, dump_b;  // frames (from 0) after which the state is dumped, or kNone
};
constexpr uint16_t kNone = 0xFFFF;

constexpr PairPlan kPairs[12] = {
    {0, 0, 3, 0, 2},       {639, 199, 2, 1, kNone}, {320, 100, 4, 3, kNone},
    {17, 5, 2, 0, 1},      {100, 150, 1, 0, kNone}, {500, 20, 2, 1, kNone},
    {2, 190, 3, 2, kNone}, {64, 32, 40, 0, 39},     {320, 0, 1, kNone, kNone},
    {0, 199, 5, 4, kNone}, {250, 60, 2, 1, kNone},  {639, 0, 3, 0, 2},
};

bool g_show = false;    // mode 13h is set
int g_pictures = 0;     // pictures drawn in full
uint16_t g_frames = 0;  // frames of the animator that runs now
bool g_left_given = false;
uint8_t g_dac_index = 0;
int g_dac_step = 0;

void dump_frame(int pair, uint16_t frame) {
  char name[16];
  numbered_name(name, "F", static_cast<uint32_t>(pair + 1) * 1000u + frame, 5, "VGA");
  dump_vga(name);
}

uint16_t buttons() {
  if (!g_show) return 1;  // the left button that starts the show
  if (g_pictures == 0) return 0;
  if (g_pictures == 12 && g_left_given) return 2;  // the right button at the next pass
  if (g_frames >= kPairs[g_pictures - 1].frames) {
    g_left_given = true;
    return 1;
  }
  return 0;
}

}  // namespace

void on_in(uint16_t) {}

void on_out(uint16_t port, uint8_t value) {
  if (port == 0x3C8) {
    g_dac_index = value;
    g_dac_step = 0;
  } else if (port == 0x3C9 && ++g_dac_step == 3) {
    g_dac_step = 0;
    // An animator frame ends with entry 254.
    if (g_dac_index == 254 && g_pictures > 0) {
      const PairPlan& pair = kPairs[g_pictures - 1];
      if (g_frames == pair.dump_a || g_frames == pair.dump_b) dump_frame(g_pictures - 1, g_frames);
      ++g_frames;
    }
    ++g_dac_index;
  }
}

void on_video_write(uint16_t seg, uint16_t off) {
  // A picture ends with its last pixel.
  if (seg != 0xA000 || off != 63999 || g_pictures == 12) return;
  ++g_pictures;
  g_frames = 0;
  g_left_given = false;
  char name[16];
  numbered_name(name, "PIC", static_cast<uint32_t>(g_pictures), 2, "VGA");
  dump_vga(name);
}

bool on_intr(uint8_t vector, pc::Regs& regs) {
  if (vector == 0x21 && regs.ah() == 0x01) {
    regs.set_al('y');
    return true;
  }
  if (vector == 0x10 && regs.ax == 0x0013) g_show = true;
  if (vector != 0x33) return false;
  switch (regs.ax) {
    case 0x0000:  // reset: a driver with two buttons
      regs.ax = 0xFFFF;
      regs.bx = 2;
      break;
    case 0x0003: {
      const PairPlan& pair = kPairs[g_pictures == 0 ? 0 : g_pictures - 1];
      regs.bx = buttons();
      regs.cx = pair.x;
      regs.dx = pair.y;
      break;
    }
    default:
      break;
  }
  return true;
}

bool tick_reaches_program(uint32_t) {
  return true;
}

uint32_t time_of_day() {
  return 0;
}

}  // namespace probe
