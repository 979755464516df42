#include "pc/mouse.h"

#include <algorithm>

#include "pc/cost.h"

namespace pc {

void Mouse::move(int x, int y) {
  x_ = std::clamp(x, min_x_, max_x_);
  y_ = std::clamp(y, min_y_, max_y_);
}

void Mouse::button(int index, bool down) {
  if (index < 0 || index > 1) return;
  const uint16_t bit = static_cast<uint16_t>(1u << index);
  buttons_ = down ? static_cast<uint16_t>(buttons_ | bit) : static_cast<uint16_t>(buttons_ & ~bit);
}

void Mouse::set_defaults(int video_mode) {
  // Every mode this machine's BIOS sets has a 640 x 200 virtual screen. The reported position is
  // rounded down to the mode's cell: a text character (8 x 8 units) in mode 3, a pixel (two
  // horizontal units) in mode 13h.
  min_x_ = 0;
  max_x_ = 639;
  min_y_ = 0;
  max_y_ = 199;
  switch (video_mode) {
    case 0x03:
      mask_x_ = 0xFFF8;
      mask_y_ = 0xFFF8;
      break;
    case 0x13:
      mask_x_ = 0xFFFE;
      mask_y_ = 0xFFFF;
      break;
    default:
      mask_x_ = 0xFFFF;
      mask_y_ = 0xFFFF;
      break;
  }
  hide_count_ = 1;
  move(x_, y_);
}

void Mouse::on_mode_set(int video_mode) {
  set_defaults(video_mode);
}

int64_t Mouse::service(Regs& r, int video_mode) {
  switch (r.ax) {
    case 0x0000:
      // Reset: installed, two buttons; pointer hidden and centred in the mode's default range.
      set_defaults(video_mode);
      x_ = (max_x_ + 1) / 2;
      y_ = (max_y_ + 1) / 2;
      r.ax = 0xFFFF;
      r.bx = 0xFFFF;  // two buttons
      return cost::kMouseReset;
    case 0x0001:
      if (hide_count_ > 0) --hide_count_;
      return cost::kMouseCall;
    case 0x0002:
      ++hide_count_;
      return cost::kMouseCall;
    case 0x0003:
      ++status_reads_;
      r.bx = buttons_;
      r.cx = static_cast<uint16_t>(x_ & mask_x_);
      r.dx = static_cast<uint16_t>(y_ & mask_y_);
      return cost::kMouseCall;
    case 0x0004:
      // CX and DX are signed coordinates; the driver clips them to the current range.
      move(static_cast<int16_t>(r.cx), static_cast<int16_t>(r.dx));
      return cost::kMouseCall;
    default:
      return cost::kMouseCall;
  }
}

}  // namespace pc
