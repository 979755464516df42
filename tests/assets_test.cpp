// The intro's embedded pictures: the rendered logo and the big font.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "intro/VUX.h"

namespace {

using intro::Font;
using intro::Logo;

constexpr int kLogoW = 255, kLogoH = 155;
constexpr int kGlyphW = 26, kGlyphH = 18;
constexpr char kGlyphOrder[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ.-():<>&!?";

struct Box {
  int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
  void add(int x, int y) {
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
};

// The indices of an 8-bit indexed PNG, rows top to bottom; empty if it is not one.
std::vector<uint8_t> png_indices(const std::string& path, int& w, int& h) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  struct Reader {
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
  } reader{file};
  std::vector<uint8_t> out;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return {};
  }
  png_set_read_fn(png, &reader, [](png_structp p, png_bytep data, size_t n) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(p));
    if (r->at + n > r->bytes.size()) png_error(p, "truncated");
    std::copy_n(r->bytes.begin() + static_cast<std::ptrdiff_t>(r->at), n, data);
    r->at += n;
  });
  png_read_info(png, info);
  if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE &&
      png_get_bit_depth(png, info) == 8) {
    w = static_cast<int>(png_get_image_width(png, info));
    h = static_cast<int>(png_get_image_height(png, info));
    out.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    std::vector<png_bytep> rows;
    for (int y = 0; y < h; ++y) rows.push_back(out.data() + static_cast<size_t>(y) * w);
    png_read_image(png, rows.data());
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return out;
}

TEST(Logo, IsOnePictureInTheLogoRampFillingItsBoxWithZeroAround) {
  static_assert(sizeof Logo == 39525);
  std::array<int, 256> count{};
  Box box;
  for (int y = 0; y < kLogoH; ++y)
    for (int x = 0; x < kLogoW; ++x) {
      const int v = Logo[y * kLogoW + x];
      ASSERT_GE(v, 0) << x << "," << y;
      ASSERT_LE(v, 44) << x << "," << y;
      ++count[static_cast<size_t>(v)];
      if (v) box.add(x, y);
    }
  for (int v = 0; v <= 44; ++v) EXPECT_GT(count[static_cast<size_t>(v)], 0) << "entry " << v;
  // The picture fills columns 0..248 and rows 3..152; every byte outside is 0.
  EXPECT_EQ(box.x0, 0);
  EXPECT_EQ(box.x1, 248);
  EXPECT_EQ(box.y0, 3);
  EXPECT_EQ(box.y1, 152);
  // A solid object, not a sprinkle: a good part of the box is lettering.
  EXPECT_GT(kLogoW * kLogoH - count[0], 249 * 150 / 4);
}

TEST(Logo, IsTheCommittedPictureRowForRow) {
  int w = 0, h = 0;
  const std::vector<uint8_t> png =
      png_indices(std::string(VUX_SOURCE_DIR) + "/intro/assets/logo.png", w, h);
  ASSERT_FALSE(png.empty()) << "logo.png is not an 8-bit indexed PNG";
  ASSERT_EQ(w, kLogoW);
  ASSERT_EQ(h, kLogoH);
  for (int i = 0; i < kLogoW * kLogoH; ++i)
    ASSERT_EQ(Logo[i], static_cast<int8_t>(png[static_cast<size_t>(i)]))
        << "pixel " << i % kLogoW << "," << i / kLogoW;
}

// Rows a glyph's pixels take, top and bottom, and the columns it may keep within.
struct GlyphShape {
  int top, bottom, min_col, max_col;
};
GlyphShape shape_of(char c) {
  switch (c) {
    case '.':
      return {14, 17, 1, 19};
    case '-':
      return {9, 12, 1, 19};
    case ':':
      return {4, 15, 1, 19};
    case 'M':
      return {1, 17, 3, 22};
    case 'W':
      return {1, 17, 1, 25};
    default:
      return {1, 17, 1, 19};  // the other letters and the tall marks
  }
}

TEST(Font, GlyphsUseTheThreeCyansWithinTheirRowsAndColumns) {
  static_assert(sizeof Font == 16848);
  static_assert(sizeof Font[0] == 26 * 18);
  for (int g = 0; g < 36; ++g) {
    const char c = kGlyphOrder[g];
    SCOPED_TRACE(std::string("glyph ") + c);
    Box box;
    std::set<int> shades;
    for (int y = 0; y < kGlyphH; ++y)
      for (int x = 0; x < kGlyphW; ++x) {
        const int v = Font[g][y * kGlyphW + x];
        ASSERT_TRUE(v == 0 || v == 231 || v == 234 || v == 239) << v << " at " << x << "," << y;
        if (v) box.add(x, y), shades.insert(v);
      }
    const GlyphShape s = shape_of(c);
    EXPECT_EQ(box.y0, s.top);  // so row 0 stays blank
    EXPECT_EQ(box.y1, s.bottom);
    EXPECT_GE(box.x0, s.min_col);
    EXPECT_LE(box.x1, s.max_col);
    // Raised letters: a bright edge, the body and a dark edge in every glyph.
    EXPECT_EQ(shades.size(), 3u);
  }
}

TEST(Font, GlyphsAreTheCommittedArtInOrder) {
  std::ifstream in(std::string(VUX_SOURCE_DIR) + "/intro/assets/font.txt");
  ASSERT_TRUE(in);
  const std::map<char, int> value = {{'.', 0}, {'+', 231}, {'#', 234}, {'@', 239}};
  int g = -1, row = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == ';') continue;
    if (line.rfind("glyph ", 0) == 0) {
      ++g;
      row = 0;
      ASSERT_LT(g, 36);
      EXPECT_EQ(line, std::string("glyph ") + kGlyphOrder[g]);
      continue;
    }
    ASSERT_GE(g, 0);
    ASSERT_LT(row, kGlyphH);
    ASSERT_EQ(line.size(), static_cast<size_t>(kGlyphW));
    for (int x = 0; x < kGlyphW; ++x)
      ASSERT_EQ(Font[g][row * kGlyphW + x], value.at(line[static_cast<size_t>(x)]))
          << kGlyphOrder[g] << " at " << x << "," << row;
    ++row;
  }
  EXPECT_EQ(g, 35);
}

}  // namespace
