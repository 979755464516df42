// The window's picture arithmetic: the 4:3 area, the whole-multiple factors, the default window
// size and the pointer's driver coordinates.
#include <gtest/gtest.h>

#include "host/picture/layout.h"

namespace {

using host::layout_picture;
using host::Rect;

TEST(HostLayout, PictureIsTheLargest43AreaWithWholeFactorsThatDoNotOvershoot) {
  struct Case {
    int ww, wh, fw, fh;
    Rect picture;
    int sx, sy;
    bool exact;
  };
  const Case cases[] = {
      // The intro's square pixels at whole multiples of 320x240 need no linear step.
      {1280, 960, 320, 240, {0, 0, 1280, 960}, 4, 4, true},
      {320, 240, 320, 240, {0, 0, 320, 240}, 1, 1, true},
      {1600, 1200, 320, 240, {0, 0, 1600, 1200}, 5, 5, true},
      // Mode 13h and text mode are stretched to 4:3.
      {1280, 960, 320, 200, {0, 0, 1280, 960}, 4, 4, false},
      {1600, 1200, 320, 200, {0, 0, 1600, 1200}, 5, 6, true},
      {1280, 960, 720, 400, {0, 0, 1280, 960}, 1, 2, false},
      {1440, 1080, 720, 400, {0, 0, 1440, 1080}, 2, 2, false},
      {640, 480, 720, 400, {0, 0, 640, 480}, 1, 1, false},
      // Wider than 4:3: bars left and right, centred.
      {1920, 1080, 320, 240, {240, 0, 1440, 1080}, 4, 4, false},
      {1601, 1200, 320, 240, {0, 0, 1600, 1200}, 5, 5, true},
      {1000, 600, 320, 200, {100, 0, 800, 600}, 2, 3, false},
      // Taller: bars above and below.
      {800, 1000, 320, 240, {0, 200, 800, 600}, 2, 2, false},
      {1280, 1024, 320, 240, {0, 32, 1280, 960}, 4, 4, true},
      // Smaller than the frame: one linear step down.
      {200, 150, 320, 240, {0, 0, 200, 150}, 1, 1, false},
      {1, 1, 320, 240, {0, 0, 1, 1}, 1, 1, false},
  };
  for (const Case& c : cases) {
    const auto l = layout_picture(c.ww, c.wh, c.fw, c.fh);
    SCOPED_TRACE(testing::Message() << c.ww << "x" << c.wh << " " << c.fw << "x" << c.fh);
    EXPECT_EQ(l.picture, c.picture)
        << l.picture.x << "," << l.picture.y << " " << l.picture.w << "x" << l.picture.h;
    EXPECT_EQ(l.scale_x, c.sx);
    EXPECT_EQ(l.scale_y, c.sy);
    EXPECT_EQ(l.exact, c.exact);
  }
}

TEST(HostLayout, DefaultScaleIsTheLargestWholeMultipleThatFits) {
  const std::tuple<int, int, int> cases[] = {
      {1920, 1080, 4}, {1920, 1053, 4}, {1280, 1024, 4}, {1024, 768, 3}, {1366, 768, 3},
      {2560, 1440, 6}, {3840, 2160, 9}, {640, 480, 2},   {639, 480, 1},  {300, 200, 1},
  };
  for (const auto& [w, h, scale] : cases)
    EXPECT_EQ(host::default_scale(w, h), scale) << w << "x" << h;
}

TEST(HostLayout, PointerMapsOntoTheDriversRangeClamped) {
  const Rect pic{240, 0, 1440, 1080};
  const std::tuple<int, int, int, int> cases[] = {
      {240, 0, 0, 0}, {1679, 1079, 639, 199}, {960, 540, 320, 100}, {242, 5, 0, 0},
      {243, 6, 1, 1}, {0, 500, 0, 92},        {1900, -20, 639, 0},  {1680, 1080, 639, 199},
  };
  for (const auto& [px, py, x, y] : cases) {
    int gx = -1, gy = -1;
    host::picture_to_driver(pic, px, py, 640, 200, gx, gy);
    EXPECT_EQ(std::make_pair(gx, gy), std::make_pair(x, y)) << px << "," << py;
  }
}

}  // namespace
