#include "pc/mouse.h"

#include <algorithm>

namespace pc {

void Mouse::move(int x, int y) {
  x_ = std::clamp(x, min_x_, max_x_);
  y_ = std::clamp(y, min_y_, max_y_);
}

void Mouse::button(int index, bool down) {
  const uint16_t bit = static_cast<uint16_t>(1u << index);
  buttons_ = down ? static_cast<uint16_t>(buttons_ | bit) : static_cast<uint16_t>(buttons_ & ~bit);
}

void Mouse::on_mode_set(int video_mode) {
  mode_ = video_mode;
}

void Mouse::service(Regs& r, int video_mode) {
  (void)r;
  (void)video_mode;
}

}  // namespace pc
