// The resident mouse driver behind int 33h.
#pragma once

#include <cstdint>

#include "pc/api.h"

namespace pc {

class Mouse {
 public:
  // The host moves the pointer (driver coordinates) and presses or releases buttons.
  void move(int x, int y);
  void button(int index, bool down);  // 0 left, 1 right

  // int 33h with the function in AX; `video_mode` is the BIOS mode now set.
  void service(Regs& r, int video_mode);
  // The BIOS calls this when it sets a video mode.
  void on_mode_set(int video_mode);

  int x() const { return x_; }
  int y() const { return y_; }
  uint16_t buttons() const { return buttons_; }

 private:
  int x_ = 320, y_ = 100;
  int min_x_ = 0, max_x_ = 639, min_y_ = 0, max_y_ = 199;
  uint16_t buttons_ = 0;
  int hide_count_ = 1;
  int mode_ = 3;
};

}  // namespace pc
