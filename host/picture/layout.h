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
// The same in the area `area` of a larger picture.
PictureLayout layout_picture(const Rect& area, int frame_w, int frame_h);

// A picture at 4:3 beside a view that is shown at whole multiples of its own size only, each in
// an area of its own: the picture's on the left, the view's on the right, both centred in height.
struct SideBySide {
  Rect picture;        // where the picture is laid out (layout_picture)
  Rect side;           // the view, scaled
  int side_scale = 1;  // the view's whole multiple
  int width = 0, height = 0;
};
// A video's frame: the picture of `picture_w` x `picture_h`, and beside it the view of `side_w` x
// `side_h` at the largest whole multiple that is no taller than the picture (1 at least).
SideBySide side_by_side(int picture_w, int picture_h, int side_w, int side_h);
// A window of `window_w` x `window_h`: the view at the largest whole multiple that fits its
// height and leaves the picture at least a quarter of the width (1 at least), against the right
// edge; the picture in what is left. In a window too small for the view at its own size, the
// picture keeps a quarter of the width and the view reaches past the window's edges.
SideBySide split_window(int window_w, int window_h, int side_w, int side_h);

// The largest whole multiple of 320x240 that fits a desktop area, at least 1.
int default_scale(int desktop_w, int desktop_h);

// A point in the picture as mouse driver coordinates over a `range_w` x `range_h` range (640x200
// in text mode 3 and mode 13h), clamped to the range.
void picture_to_driver(const Rect& picture, int px, int py, int range_w, int range_h, int& x,
                       int& y);

}  // namespace host
