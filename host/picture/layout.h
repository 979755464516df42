// Where the picture goes in the window: a 4:3 area, letterboxed, filled sharply by
// nearest-neighbour integer scaling and at most one linear step.
#pragma once

namespace host {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The 4:3 unit of window sizes: the intro's 320x240 picture at one screen pixel a pixel.
inline constexpr int kBaseWidth = 320;
inline constexpr int kBaseHeight = 240;

struct PictureLayout {
  Rect picture;     // the 4:3 area in the window's pixels, centred
  int scale_x = 1;  // the nearest-neighbour integer factors applied to the frame first
  int scale_y = 1;
  // Whether the integer-scaled frame is exactly the picture's size, so no linear step is needed.
  bool exact = false;
};

// The layout of a `frame_w` x `frame_h` frame (720x400, 320x240, 320x200) in a window of
// `window_w` x `window_h` pixels.
PictureLayout layout_picture(int window_w, int window_h, int frame_w, int frame_h);

// The largest whole multiple of 320x240 that fits a desktop area, at least 1.
int default_scale(int desktop_w, int desktop_h);

// A point in the picture as mouse driver coordinates over a `range_w` x `range_h` range (640x200
// in text mode 3 and mode 13h), clamped to the range.
void picture_to_driver(const Rect& picture, int px, int py, int range_w, int range_h, int& x,
                       int& y);

}  // namespace host
