#include "host/picture/layout.h"

#include <algorithm>
#include <cstdint>

namespace host {

PictureLayout layout_picture(int window_w, int window_h, int frame_w, int frame_h) {
  PictureLayout l;
  window_w = std::max(window_w, 1);
  window_h = std::max(window_h, 1);
  // The largest 4:3 area that fits, rounded down, centred in the window.
  int w = window_w, h = window_h;
  if (int64_t{window_w} * 3 > int64_t{window_h} * 4) {
    w = std::max(1, window_h * 4 / 3);
  } else {
    h = std::max(1, window_w * 3 / 4);
  }
  l.picture = {(window_w - w) / 2, (window_h - h) / 2, w, h};
  // Whole multiples that do not overshoot the area; the linear step then only ever stretches,
  // by less than 2, so each frame pixel keeps a sharp core.
  l.scale_x = std::max(1, w / std::max(frame_w, 1));
  l.scale_y = std::max(1, h / std::max(frame_h, 1));
  l.exact = l.scale_x * frame_w == w && l.scale_y * frame_h == h;
  return l;
}

PictureLayout layout_picture(const Rect& area, int frame_w, int frame_h) {
  PictureLayout l = layout_picture(area.w, area.h, frame_w, frame_h);
  l.picture.x += area.x;
  l.picture.y += area.y;
  return l;
}

SideBySide side_by_side(int picture_w, int picture_h, int side_w, int side_h) {
  SideBySide s;
  s.side_scale = std::max(1, picture_h / std::max(side_h, 1));
  const int sw = side_w * s.side_scale, sh = side_h * s.side_scale;
  s.width = picture_w + sw;
  s.height = std::max(picture_h, sh);
  s.picture = {0, (s.height - picture_h) / 2, picture_w, picture_h};
  s.side = {picture_w, (s.height - sh) / 2, sw, sh};
  return s;
}

SideBySide split_window(int window_w, int window_h, int side_w, int side_h) {
  SideBySide s;
  s.width = window_w;
  s.height = window_h;
  side_w = std::max(side_w, 1);
  side_h = std::max(side_h, 1);
  s.side_scale = std::max(1, std::min(window_h / side_h, window_w * 3 / 4 / side_w));
  const int sw = side_w * s.side_scale, sh = side_h * s.side_scale;
  // A window too small for the view at its own size keeps a quarter for the picture, and the
  // view goes past its right edge.
  const int x = std::max(window_w - sw, window_w / 4);
  s.side = {x, std::max(0, (window_h - sh) / 2), sw, sh};
  s.picture = {0, 0, x, window_h};
  return s;
}

int default_scale(int desktop_w, int desktop_h) {
  return std::max(1, std::min(desktop_w / kBaseWidth, desktop_h / kBaseHeight));
}

void picture_to_driver(const Rect& picture, int px, int py, int range_w, int range_h, int& x,
                       int& y) {
  const int64_t dx = int64_t{px - picture.x} * range_w / std::max(picture.w, 1);
  const int64_t dy = int64_t{py - picture.y} * range_h / std::max(picture.h, 1);
  x = static_cast<int>(std::clamp<int64_t>(dx, 0, range_w - 1));
  y = static_cast<int>(std::clamp<int64_t>(dy, 0, range_h - 1));
}

}  // namespace host
