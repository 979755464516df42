// The palette animators: frame after frame, DAC entries 0..254 get a shade from the mouse
// position and a frame counter, until the left button is down at the end of a frame. Entry 255
// is never written. There is no wait for the retrace: frames follow as fast as the CPU, the
// mouse driver and the DAC allow.
//
// For entry i in frame F, with the mouse at (x, y):
//   M = ((x >> 1) + 1) x ((y >> 1) + 1)   32-bit, at least 1
//   D = i x F                             32-bit, below 2^24
//   Q = D / M,  V = bits 8..15 of Q
// The nearer the mouse to the top-left corner and the higher the entry, the faster it runs.
#include <cstdint>

#include "pattern/pattern.h"
#include "pattern/timing.h"
#include "pc/api.h"

namespace pattern {

namespace {

constexpr uint16_t kDacReadIndex = 0x3C7;
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;

enum class Rule { Blue, BlueXor, PickChannel, ReplaceChannel };

// Mouse driver, AX=0003h: BX buttons (bit 0 left), CX x, DX y.
inline pc::Regs MouseState() {
  pc::Regs r;
  r.ax = 0x0003;
  pc::intr(0x33, r);
  return r;
}

template <Rule kRule>
void Frame(uint16_t F) {
  for (uint16_t i = 0; i < 255; ++i) {
    // The mouse is asked before every entry, so a movement shows from the next entry on; its
    // buttons are not looked at here.
    const pc::Regs mouse = MouseState();
    const uint32_t M = uint32_t{static_cast<uint16_t>((mouse.cx >> 1) + 1)} *
                       uint32_t{static_cast<uint16_t>((mouse.dx >> 1) + 1)};
    uint32_t D = uint32_t{i} * uint32_t{F};
    if constexpr (kRule == Rule::BlueXor) {
      // Only the low 16 bits change: i and F are 16-bit.
      D ^= i;
      D ^= F;
    }
    const uint32_t Q = D / M;
    const uint8_t V = static_cast<uint8_t>(Q >> 8);
    pc::cpu(timing::kEntry);

    const uint8_t index = static_cast<uint8_t>(i);
    uint8_t red = 0, green = 0, blue = 0;
    if constexpr (kRule == Rule::Blue || kRule == Rule::BlueXor) {
      blue = V;
    } else if constexpr (kRule == Rule::PickChannel) {
      if (Q & 0x40000)
        blue = V;
      else if (Q & 0x80000)
        green = V;
      else
        red = V;
    } else {
      // Keeps two of the entry's channels as the DAC holds them and replaces the third.
      pc::outb(kDacReadIndex, index);
      red = pc::inb(kDacData);
      green = pc::inb(kDacData);
      blue = pc::inb(kDacData);
      if (!(Q & 0x40000))
        blue = V;
      else if (!(Q & 0x80000))
        green = V;
      else
        red = V;
    }
    // The shade goes out as a whole byte; the DAC keeps its low 6 bits.
    pc::outb(kDacWriteIndex, index);
    pc::outb(kDacData, red);
    pc::outb(kDacData, green);
    pc::outb(kDacData, blue);
  }
}

template <Rule kRule>
void Animate() {
  uint16_t F = 0;
  for (;;) {
    Frame<kRule>(F);
    ++F;  // wraps from 65,535 to 0
    pc::cpu(timing::kFrameLoop);
    // No release is awaited: a button still down ends the next animation after one frame.
    if (MouseState().bx & 1) return;
  }
}

}  // namespace

void AnimateBlue() {
  Animate<Rule::Blue>();
}
void AnimateBlueXor() {
  Animate<Rule::BlueXor>();
}
void AnimatePickChannel() {
  Animate<Rule::PickChannel>();
}
void AnimateReplaceChannel() {
  Animate<Rule::ReplaceChannel>();
}

void AnimateBlueFrame(uint16_t frame) {
  Frame<Rule::Blue>(frame);
}
void AnimateBlueXorFrame(uint16_t frame) {
  Frame<Rule::BlueXor>(frame);
}
void AnimatePickChannelFrame(uint16_t frame) {
  Frame<Rule::PickChannel>(frame);
}
void AnimateReplaceChannelFrame(uint16_t frame) {
  Frame<Rule::ReplaceChannel>(frame);
}

}  // namespace pattern
