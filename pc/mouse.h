// The resident mouse driver behind int 33h: a two-button mouse whose pointer lives in the driver's
// virtual coordinates (640 x 200 in text mode 3 and in mode 13h).
#pragma once

#include <cstdint>

#include "pc/regs.h"

namespace pc {

class Mouse {
 public:
  // The host moves the pointer (driver coordinates, clipped to the current range) and presses or
  // releases buttons.
  void move(int x, int y);
  void button(int index, bool down);  // 0 left, 1 right

  // int 33h with the function in AX; `video_mode` is the BIOS mode now set. Returns the
  // emulated time the driver took, in picoseconds.
  int64_t service(Regs& r, int video_mode);
  // The BIOS calls this when it sets a video mode: the driver takes that mode's default range and
  // granularity and hides the pointer.
  void on_mode_set(int video_mode);

  int x() const { return x_; }
  int y() const { return y_; }
  // The range of coordinates, from 0.
  int range_width() const { return max_x_ + 1; }
  int range_height() const { return max_y_ + 1; }
  uint16_t buttons() const { return buttons_; }
  bool pointer_visible() const { return hide_count_ == 0; }
  // How often a program has asked for the position and buttons (AX=0003h) since power-on.
  uint64_t status_reads() const { return status_reads_; }

 private:
  void set_defaults(int video_mode);

  int x_ = 320, y_ = 100;
  int min_x_ = 0, max_x_ = 639, min_y_ = 0, max_y_ = 199;
  uint16_t mask_x_ = 0xFFF8, mask_y_ = 0xFFF8;  // granularity of the reported position
  uint16_t buttons_ = 0;
  int hide_count_ = 1;
  uint64_t status_reads_ = 0;
};

}  // namespace pc
