// A video's pictures as the encoder is given them, without the encoder: BT.709 colours in 4:2:0,
// the DAC's colours in RGB, a palette of each frame's own; and a picture painted over the one
// before is the same as one painted afresh.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "host/picture/colour.h"
#include "host/picture/video_picture.h"

namespace {

using host::PictureKind;

// A picture in memory: its planes, their rows `pitch` bytes apart with a few bytes to spare.
struct Picture {
  Picture(PictureKind kind, int w, int h) : width(w), height(h) {
    const int bytes = kind == PictureKind::kRgb ? 4 : 1;
    add(w * bytes + 8, h);
    if (kind == PictureKind::kYuv420) {
      add(w / 2 + 8, h / 2);
      add(w / 2 + 8, h / 2);
    } else if (kind == PictureKind::kIndexed) {
      add(256 * 4, 1);
    }
  }
  void add(int pitch, int rows) {
    store.emplace_back(static_cast<size_t>(pitch) * static_cast<size_t>(rows), uint8_t{0xAA});
    const size_t i = store.size() - 1;
    planes.data[i] = store.back().data();
    planes.pitch[i] = pitch;
  }
  uint8_t at(int plane, int x, int y) const {
    return planes.data[plane][static_cast<ptrdiff_t>(y) * planes.pitch[plane] + x];
  }
  uint32_t rgb(int x, int y) const {
    const uint8_t* p = planes.data[0] + static_cast<ptrdiff_t>(y) * planes.pitch[0] + 4 * x;
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
  }
  uint32_t palette(uint8_t index) const {
    const uint8_t* p = planes.data[1] + 4 * index;
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
  }
  // What the picture holds, plane by plane, row by row, without the rows' spare bytes.
  std::vector<uint8_t> contents(PictureKind kind) const {
    std::vector<uint8_t> out;
    const int bytes = kind == PictureKind::kRgb ? 4 : 1;
    for (size_t i = 0; i < store.size(); ++i) {
      const bool chroma = kind == PictureKind::kYuv420 && i > 0;
      const bool palette = kind == PictureKind::kIndexed && i > 0;
      const int row = palette ? 1024 : chroma ? width / 2 : width * bytes;
      const int rows = palette ? 1 : chroma ? height / 2 : height;
      for (int y = 0; y < rows; ++y) {
        const uint8_t* p = planes.data[i] + static_cast<ptrdiff_t>(y) * planes.pitch[i];
        out.insert(out.end(), p, p + row);
      }
    }
    return out;
  }

  int width, height;
  std::vector<std::vector<uint8_t>> store;
  host::PicturePlanes planes;
};

void set_colour(pc::DacTable& dac, int entry, uint8_t r, uint8_t g, uint8_t b) {
  dac[static_cast<size_t>(3 * entry)] = r;
  dac[static_cast<size_t>(3 * entry + 1)] = g;
  dac[static_cast<size_t>(3 * entry + 2)] = b;
}

// A frame of the intro's mode filled with `index`; DAC entry 1 white, 2 red, the rest greys.
pc::Frame frame_of(int w, int h, uint8_t index) {
  pc::Frame f;
  f.width = w;
  f.height = h;
  f.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), index);
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<uint8_t>(i % 64);
    set_colour(f.dac, i, v, v, v);
  }
  set_colour(f.dac, 0, 0, 0, 0);
  set_colour(f.dac, 1, 63, 63, 63);
  set_colour(f.dac, 2, 63, 0, 0);
  return f;
}

void set_pixel(pc::Frame& f, int x, int y, uint8_t index) {
  f.pixels[static_cast<size_t>(y) * static_cast<size_t>(f.width) + static_cast<size_t>(x)] = index;
}

TEST(VideoPicture, ColoursBecomeStudioRangeBt709) {
  struct Case {
    uint32_t rgb;
    int y, cb, cr;
  };
  // The BT.709 primaries in 8-bit studio range: luma 16 to 235, chroma 16 to 240 about 128.
  const Case cases[] = {
      {0x000000, 16, 128, 128}, {0xFFFFFF, 235, 128, 128}, {0xFF0000, 63, 102, 240},
      {0x00FF00, 173, 42, 26},  {0x0000FF, 32, 240, 118},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rgb);
    const uint32_t yuv = host::yuv_of(c.rgb);
    EXPECT_EQ(yuv & 0xFF, static_cast<uint32_t>(c.y));
    EXPECT_EQ((yuv >> 8) & 0xFF, static_cast<uint32_t>(c.cb));
    EXPECT_EQ(yuv >> 16, static_cast<uint32_t>(c.cr));
  }
}

TEST(VideoPicture, ChromaIsTheMeanOfEachTwoByTwoBlock) {
  // 320x240 at its own size: a 2x2 block of white, black, black and red on black.
  pc::Frame f = frame_of(320, 240, 0);
  set_pixel(f, 10, 20, 1);
  set_pixel(f, 11, 21, 2);
  Picture p(PictureKind::kYuv420, 320, 240);
  auto painter = host::make_video_painter(PictureKind::kYuv420, 320, 240);
  painter->clear(p.planes);
  painter->paint(f, p.planes);
  EXPECT_EQ(p.at(0, 10, 20), 235);
  EXPECT_EQ(p.at(0, 11, 20), 16);
  EXPECT_EQ(p.at(0, 10, 21), 16);
  EXPECT_EQ(p.at(0, 11, 21), 63);
  // (128 + 128 + 128 + 102) / 4 and (128 + 128 + 128 + 240) / 4, rounded.
  EXPECT_EQ(p.at(1, 5, 10), 122);
  EXPECT_EQ(p.at(2, 5, 10), 156);
  // Black everywhere else.
  EXPECT_EQ(p.at(0, 0, 0), 16);
  EXPECT_EQ(p.at(1, 6, 10), 128);
  EXPECT_EQ(p.at(2, 319 / 2, 239 / 2), 128);
}

TEST(VideoPicture, RgbHoldsTheDacColoursAtWholeMultiples) {
  pc::Frame f = frame_of(320, 240, 0);
  set_pixel(f, 0, 0, 1);
  set_pixel(f, 319, 239, 2);
  set_pixel(f, 100, 50, 40);  // a grey of 40 in 6 bits: 40 * 4 + 40 / 16 = 162
  Picture p(PictureKind::kRgb, 640, 480);
  auto painter = host::make_video_painter(PictureKind::kRgb, 640, 480);
  painter->clear(p.planes);
  painter->paint(f, p.planes);
  for (int i = 0; i < 4; ++i) {
    const int dx = i % 2, dy = i / 2;
    EXPECT_EQ(p.rgb(dx, dy), 0xFFFFFFu);
    EXPECT_EQ(p.rgb(638 + dx, 478 + dy), 0xFF0000u);
    EXPECT_EQ(p.rgb(200 + dx, 100 + dy), 0xA2A2A2u);
    EXPECT_EQ(p.rgb(202 + dx, 100 + dy), 0u);
  }
}

// Frame after frame painted over one picture ends as the last frame painted alone: new indices,
// a new DAC, a DAC changed while the beam drew the frame, another mode and back.
TEST(VideoPicture, APicturePaintedOverTheLastIsThePictureOfTheFrame) {
  std::vector<pc::Frame> frames;
  pc::Frame f = frame_of(320, 240, 3);
  frames.push_back(f);
  set_pixel(f, 7, 9, 1);
  set_pixel(f, 300, 200, 2);
  frames.push_back(f);
  set_colour(f.dac, 3, 10, 20, 30);
  frames.push_back(f);
  pc::Frame banded = f;
  banded.dac_bands = {{100, frames[0].dac}};
  frames.push_back(banded);
  frames.push_back(f);
  pc::Frame text = frame_of(720, 400, 1);
  set_pixel(text, 5, 5, 0);
  frames.push_back(text);
  set_pixel(f, 8, 9, 40);
  frames.push_back(f);

  struct Case {
    PictureKind kind;
    int w, h;
  };
  // Whole multiples, and a linear step after them.
  const Case cases[] = {{PictureKind::kRgb, 640, 480},     {PictureKind::kRgb, 1000, 750},
                        {PictureKind::kYuv420, 640, 480},  {PictureKind::kYuv420, 1000, 750},
                        {PictureKind::kIndexed, 640, 480}, {PictureKind::kIndexed, 1000, 750}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + " at " + std::to_string(c.w));
    auto painter = host::make_video_painter(c.kind, c.w, c.h);
    Picture over(c.kind, c.w, c.h);
    painter->clear(over.planes);
    for (size_t i = 0; i < frames.size(); ++i) {
      SCOPED_TRACE("frame " + std::to_string(i));
      painter->paint(frames[i], over.planes);
      auto fresh_painter = host::make_video_painter(c.kind, c.w, c.h);
      Picture fresh(c.kind, c.w, c.h);
      fresh_painter->clear(fresh.planes);
      fresh_painter->paint(frames[i], fresh.planes);
      ASSERT_EQ(over.contents(c.kind), fresh.contents(c.kind));
    }
  }
}

TEST(VideoPicture, AnIndexedFrameDrawnWithTwoDacsGetsAPaletteOfItsColours) {
  // The top 100 rows drawn before entry 1 turned from white to blue.
  pc::Frame f = frame_of(320, 240, 1);
  set_pixel(f, 0, 0, 2);
  const pc::DacTable before = f.dac;
  set_colour(f.dac, 1, 0, 0, 63);
  f.dac_bands = {{100, before}};
  Picture p(PictureKind::kIndexed, 320, 240);
  auto painter = host::make_video_painter(PictureKind::kIndexed, 320, 240);
  painter->clear(p.planes);
  painter->paint(f, p.planes);
  EXPECT_EQ(p.palette(p.at(0, 0, 0)), 0xFFFF0000u);
  EXPECT_EQ(p.palette(p.at(0, 1, 0)), 0xFFFFFFFFu);
  EXPECT_EQ(p.palette(p.at(0, 319, 99)), 0xFFFFFFFFu);
  EXPECT_EQ(p.palette(p.at(0, 0, 100)), 0xFF0000FFu);
  EXPECT_EQ(p.palette(p.at(0, 319, 239)), 0xFF0000FFu);

  // More than 256 colours: the DAC at the retrace gives them all.
  pc::Frame many = frame_of(320, 240, 0);
  for (int x = 0; x < 256; ++x) set_pixel(many, x, 0, static_cast<uint8_t>(x));
  pc::DacTable other{};
  for (int e = 0; e < 256; ++e) {
    set_colour(other, e, static_cast<uint8_t>(e % 64), static_cast<uint8_t>(e / 64 * 16), 7);
  }
  many.dac_bands = {{1, other}};
  for (int x = 0; x < 256; ++x) set_pixel(many, x, 1, static_cast<uint8_t>(x));
  painter->paint(many, p.planes);
  host::Palette dac{};
  host::palette_of(many.dac, dac);
  for (int x : {0, 1, 128, 255}) {
    EXPECT_EQ(p.at(0, x, 1), x);
    EXPECT_EQ(p.palette(static_cast<uint8_t>(x)), 0xFF000000u | dac[static_cast<size_t>(x)]);
  }
}

}  // namespace
