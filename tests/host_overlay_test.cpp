// The window's on-screen messages: how a box of text is drawn in the PC's font, how it goes over
// the picture, and how messages come, fade and make room.
#include <gtest/gtest.h>

#include <string>

#include "host/picture/overlay.h"
#include "pc/font.h"

namespace {

using host::MessageTone;
using host::OnScreenMessages;
using host::OverlaySprite;
using host::Rect;
using std::chrono::milliseconds;

constexpr uint32_t kWhite = 0xFFFFFFFF;

// Whether the glyph of `code` is drawn at (x, y) in the box, each font dot `scale` pixels.
void expect_glyph(const OverlaySprite& s, int x, int y, uint8_t code, int scale) {
  for (int row = 0; row < 16 * scale; ++row) {
    for (int col = 0; col < 8 * scale; ++col) {
      const bool dot = pc::kVgaFont[code][row / scale] & (0x80 >> (col / scale));
      ASSERT_EQ(s.pixel(x + col, y + row) == kWhite, dot)
          << "glyph " << int{code} << " at " << col << "," << row;
    }
  }
}

TEST(Overlay, TextInThePcsFontOnADarkBox) {
  struct Case {
    std::string text;
    int scale;
    std::vector<uint8_t> codes;
  };
  const Case cases[] = {
      {"Ab", 1, {'A', 'b'}},
      {"Ab", 3, {'A', 'b'}},
      // Latin letters the font has, and a character it lacks.
      {"\u00e9\u00df\u4e2d", 2, {0x82, 0xE1, '?'}},
      // A byte that is not UTF-8.
      {"a\xff", 1, {'a', '?'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const OverlaySprite s = host::text_box(c.text, c.scale, MessageTone::kInfo, false);
    const int pad_x = 6 * c.scale, pad_y = 3 * c.scale;
    ASSERT_EQ(s.at.w, 2 * pad_x + static_cast<int>(c.codes.size()) * 8 * c.scale);
    ASSERT_EQ(s.at.h, 2 * pad_y + 16 * c.scale);
    for (size_t i = 0; i < c.codes.size(); ++i) {
      expect_glyph(s, pad_x + static_cast<int>(i) * 8 * c.scale, pad_y, c.codes[i], c.scale);
    }
    // The box lets the picture through, darkened.
    const uint32_t corner = s.pixel(0, 0);
    EXPECT_GT(corner >> 24, 0x80u);
    EXPECT_LT(corner >> 24, 0xFFu);
    EXPECT_LT(corner & 0xFF, 0x40u);
  }
  const OverlaySprite error = host::text_box("x", 1, MessageTone::kError, false);
  EXPECT_GT((error.pixel(0, 0) >> 16) & 0xFF, 2 * (error.pixel(0, 0) & 0xFF)) << "not red";
}

TEST(Overlay, ARecordingsLightIsARedDiscBeforeTheText) {
  const int scale = 2;
  const OverlaySprite s = host::text_box("0:05", scale, MessageTone::kInfo, true);
  const int pad_x = 12, light = 20, gap = 10;
  EXPECT_EQ(s.at.w, 2 * pad_x + light + gap + 4 * 16);
  const uint32_t centre = s.pixel(pad_x + light / 2, s.at.h / 2);
  EXPECT_EQ(centre, 0xFFE02020u);
  // Round: its bounding box's corner is the box's own colour, its edge partly covered.
  EXPECT_EQ(s.pixel(pad_x, 3 * scale), s.pixel(0, 0));
  const uint32_t edge = s.pixel(pad_x, s.at.h / 2);
  EXPECT_NE(edge, centre);
  EXPECT_NE(edge, s.pixel(0, 0));
  expect_glyph(s, pad_x + light + gap, 3 * scale, '0', scale);
}

TEST(Overlay, BlendsOverThePictureOnlyInsideItsClip) {
  OverlaySprite s;
  s.at = {10, 20, 3, 1};
  s.pixels = std::make_shared<std::vector<uint32_t>>(
      std::vector<uint32_t>{0xFFFFFFFF, 0x80000000, 0x00FF0000});
  std::vector<uint32_t> picture(8 * 4, 0x00204080);  // 8 x 4 pixels from window pixel (6, 18)
  auto at = [&](int x, int y) { return picture[static_cast<size_t>((y - 18) * 8 + (x - 6))]; };
  host::blend_sprite(s, picture.data(), 8, 6, 18, {0, 0, 100, 100});
  EXPECT_EQ(at(10, 20), 0x00FFFFFFu);  // opaque
  EXPECT_EQ(at(11, 20), 0x00102040u);  // half black over it
  EXPECT_EQ(at(12, 20), 0x00204080u);  // transparent
  EXPECT_EQ(at(9, 20), 0x00204080u);   // beside it
  // Faded to a quarter, and clipped to the first pixel.
  std::fill(picture.begin(), picture.end(), 0x00000000);
  s.opacity = 64;
  host::blend_sprite(s, picture.data(), 8, 6, 18, {10, 20, 1, 1});
  EXPECT_EQ(at(10, 20), 0x00404040u);
  EXPECT_EQ(at(11, 20), 0u);
  // For compositors: premultiplied, with the opacity.
  s.opacity = 255;
  EXPECT_EQ(host::premultiplied(s), (std::vector<uint32_t>{0xFFFFFFFF, 0x80000000, 0}));
  s.opacity = 128;
  EXPECT_EQ(host::premultiplied(s)[0], 0x80808080u);
}

TEST(Overlay, TheFontGrowsWithThePicture) {
  for (const auto& [height, scale] : std::vector<std::pair<int, int>>{
           {240, 1}, {480, 1}, {720, 2}, {1080, 3}, {1440, 4}, {2160, 6}}) {
    EXPECT_EQ(host::overlay_scale(height), scale) << height;
  }
}

TEST(Overlay, AMessageShowsThenFadesAndGoes) {
  OnScreenMessages m;
  const Rect picture{80, 0, 960, 720};
  const auto t0 = OnScreenMessages::Clock::time_point{} + std::chrono::hours(1);
  EXPECT_TRUE(m.sprites(picture, t0).empty());
  EXPECT_FALSE(m.changing(t0));
  m.say("Screenshot saved: intro-0001.png", t0);
  struct Moment {
    milliseconds after;
    int opacity;  // -1: gone
  };
  const Moment moments[] = {{milliseconds(0), 255},    {milliseconds(2500), 255},
                            {milliseconds(2750), 128}, {milliseconds(2900), 51},
                            {milliseconds(3000), -1},  {milliseconds(9000), -1}};
  uint64_t id = 0;
  for (const Moment& at : moments) {
    const auto now = t0 + at.after;
    const host::Overlay& o = m.sprites(picture, now);
    SCOPED_TRACE(at.after.count());
    EXPECT_EQ(m.changing(now), at.opacity >= 0);
    if (at.opacity < 0) {
      EXPECT_TRUE(o.empty());
      continue;
    }
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(o[0].opacity, at.opacity);
    // At the picture's bottom left, in its font at twice the size for 720 lines.
    EXPECT_EQ(o[0].at.x, picture.x + 16);
    EXPECT_EQ(o[0].at.y + o[0].at.h, picture.y + picture.h - 16);
    EXPECT_EQ(o[0].at.h, 2 * 16 + 2 * 6);
    // Drawn once, however often it is shown.
    if (id) {
      EXPECT_EQ(o[0].id, id);
    }
    id = o[0].id;
  }
  // A new message takes the place of the last at once, and starts its time again.
  m.say("Volume 80%", t0 + milliseconds(2900));
  const host::Overlay& o = m.sprites(picture, t0 + milliseconds(5000));
  ASSERT_EQ(o.size(), 1u);
  EXPECT_NE(o[0].id, id);
  EXPECT_EQ(o[0].opacity, 255);
  EXPECT_EQ(o[0].at.w, 2 * 12 + 10 * 16);
}

TEST(Overlay, ARecordingKeepsItsLightAndLengthWhileItRuns) {
  OnScreenMessages m;
  const Rect picture{0, 0, 640, 480};
  const auto t0 = OnScreenMessages::Clock::time_point{} + std::chrono::hours(1);
  m.recording("intro-0001.mp4", 0, t0);
  auto light = [&](milliseconds after, int64_t length_ms) {
    m.recording("intro-0001.mp4", length_ms, t0 + after);
    const host::Overlay& o = m.sprites(picture, t0 + after);
    EXPECT_EQ(o.size(), 1u);
    return o.empty() ? OverlaySprite{} : o[0];
  };
  const OverlaySprite named = light(milliseconds(1000), 1000);
  // "Recording intro-0001.mp4  0:01" after the light, at the picture's top right.
  EXPECT_EQ(named.at.w, 2 * 6 + 10 + 5 + 30 * 8);
  EXPECT_EQ(named.at.x + named.at.w, 640 - 8);
  EXPECT_EQ(named.at.y, 8);
  EXPECT_TRUE(m.changing(t0 + milliseconds(1000)));
  // Then only the light and the length, for as long as it runs, changing as the length does.
  const OverlaySprite later = light(milliseconds(4000), 65'000);
  EXPECT_EQ(later.at.w, 2 * 6 + 10 + 5 + 4 * 8);  // "1:05"
  EXPECT_EQ(later.opacity, 255);
  EXPECT_FALSE(m.changing(t0 + milliseconds(4000)));
  EXPECT_EQ(light(milliseconds(4500), 65'400).id, later.id);
  EXPECT_NE(light(milliseconds(5000), 66'000).id, later.id);
  EXPECT_EQ(light(milliseconds(9000), 3'725'000).at.w, 2 * 6 + 10 + 5 + 7 * 8);  // "1:02:05"
  // With a message at the same time, both show.
  m.say("Paused", t0 + milliseconds(9000));
  EXPECT_EQ(m.sprites(picture, t0 + milliseconds(9000)).size(), 2u);
  m.recording_stopped();
  EXPECT_EQ(m.sprites(picture, t0 + milliseconds(9000)).size(), 1u);
}

TEST(Overlay, AMessageTooWideForThePictureTakesMoreLinesThenSmallerDotsThenIsCut) {
  OnScreenMessages m;
  const auto t0 = OnScreenMessages::Clock::time_point{} + std::chrono::hours(1);
  struct Case {
    std::string text;
    Rect picture;
    int scale, lines, widest;  // in characters
  };
  const std::string saved = "Screenshot saved: ~/Pictures/a-rather-long-folder/intro-0001.png";
  const Case cases[] = {
      // Broken between words, at the picture's own size of dots.
      {saved, {0, 0, 1440, 1080}, 3, 2, 46},
      {"Volume 80%", {0, 0, 1440, 1080}, 3, 1, 10},
      // A word longer than a line fills it and goes on in the next.
      {saved, {0, 0, 320, 240}, 1, 2, 36},
      // More than three lines would take: smaller dots; at the smallest, cut.
      {std::string(100, 'x'), {0, 0, 960, 720}, 2, 2, 56},
      {std::string(200, 'x'), {0, 0, 960, 720}, 1, 2, 114},
      {std::string(300, 'x'), {0, 0, 320, 240}, 1, 3, 36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    m.say(c.text, t0);
    const host::Overlay& o = m.sprites(c.picture, t0);
    ASSERT_EQ(o.size(), 1u);
    const int pad_x = 6 * c.scale, pad_y = 3 * c.scale;
    EXPECT_EQ(o[0].at.h, c.lines * 16 * c.scale + 2 * pad_y);
    EXPECT_EQ(o[0].at.w, 2 * pad_x + c.widest * 8 * c.scale);
    EXPECT_GE(o[0].at.x, c.picture.x);
    EXPECT_LE(o[0].at.x + o[0].at.w, c.picture.x + c.picture.w);
    EXPECT_GE(o[0].at.y, c.picture.y);
  }
  // The first words on the first line, the rest below; what is cut ends in "...".
  m.say(saved, t0);
  const OverlaySprite two = m.sprites({0, 0, 1440, 1080}, t0)[0];
  expect_glyph(two, 18, 9, 'S', 3);
  expect_glyph(two, 18, 9 + 48, '~', 3);
  m.say(std::string(300, 'x'), t0);
  const OverlaySprite cut = m.sprites({0, 0, 320, 240}, t0)[0];
  expect_glyph(cut, 6 + 35 * 8, 3 + 32, '.', 1);
  expect_glyph(cut, 6 + 32 * 8, 3 + 32, 'x', 1);
}

}  // namespace
