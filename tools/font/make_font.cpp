// Makes the intro's big font: 36 bold capitals and marks of 26 x 18 pixels, shaded as raised
// letters lit from the upper left, written as text art (intro/assets/font.txt).
//
//   vux_fontmaker FACE OUTPUT.txt
//
// FACE is a bold sans outline font. Each glyph is rendered by FreeType in monochrome with the
// face's own hinting, at the size that makes a capital H exactly 17 pixels tall, then placed
// with its baseline on row 17 and centred in the columns the writer shows. A glyph that would be
// too tall (J, Q, the brackets) or too wide (M, W) is rendered again squeezed until it fits, and
// one too short (the angle brackets) stretched, so that every letter and tall mark fills rows
// 1..17. The full stop,
// the dash and the colon are drawn as plain blocks on their fixed rows. Every pixel of a glyph
// then gets one of three shades: bright where the stroke has an upper or left edge, dark where it
// has a lower or right edge, the body shade elsewhere.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kW = 26, kH = 18;
constexpr int kTop = 1, kBaseline = 17;  // letters use rows 1..17
constexpr const char kOrder[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ.-():<>&!?";

using Mask = std::array<std::array<bool, kW>, kH>;

// Columns a glyph may use: the writer's cells are 20 apart, so the next cell covers anything
// right of column 19.
struct Span {
  int first, last;
};
Span columns_for(char c) {
  if (c == 'M') return {3, 19};
  return {1, 19};
}

struct Bitmap {
  int w = 0, h = 0, top = 0;  // top: rows above the baseline
  std::vector<bool> px;
  bool at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
};

// Renders one character at `size` pixels per em, squeezed by sx and sy. The squeeze goes into the
// size itself, so the face's hinting still fits the strokes to whole pixels.
bool render(FT_Face face, char c, double size, double sx, double sy, Bitmap& out) {
  if (FT_Set_Char_Size(face, FT_F26Dot6(std::lround(size * sx * 64)),
                       FT_F26Dot6(std::lround(size * sy * 64)), 72, 72))
    return false;
  const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(c));
  if (!index || FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO)) return false;
  const FT_Bitmap& b = face->glyph->bitmap;
  // Trim blank rows and columns (a monochrome bitmap may carry some).
  int x0 = int(b.width), x1 = -1, y0 = int(b.rows), y1 = -1;
  auto bit = [&](int x, int y) { return (b.buffer[y * b.pitch + (x >> 3)] >> (7 - (x & 7))) & 1; };
  for (int y = 0; y < int(b.rows); ++y)
    for (int x = 0; x < int(b.width); ++x)
      if (bit(x, y)) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  if (x1 < 0) return false;
  out.w = x1 - x0 + 1;
  out.h = y1 - y0 + 1;
  out.top = face->glyph->bitmap_top - y0;
  out.px.assign(size_t(out.w) * size_t(out.h), false);
  for (int y = 0; y < out.h; ++y)
    for (int x = 0; x < out.w; ++x)
      out.px[size_t(y) * size_t(out.w) + size_t(x)] = bit(x0 + x, y0 + y);
  return true;
}

// A block of whole pixels, both corners inclusive.
void block(Mask& m, int x0, int y0, int x1, int y1) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) m[size_t(y)][size_t(x)] = true;
}

bool make_glyph(FT_Face face, int size, char c, Mask& m) {
  for (auto& row : m) row.fill(false);
  // The marks with fixed rows: centred on column 10 like the letters.
  if (c == '.') return block(m, 8, 14, 11, 17), true;
  if (c == '-') return block(m, 5, 9, 14, 12), true;
  if (c == ':') return block(m, 8, 4, 11, 7), block(m, 8, 12, 11, 15), true;

  const Span span = columns_for(c);
  const int max_w = span.last - span.first + 1, max_h = kBaseline - kTop + 1;
  double sx = 1, sy = 1;
  Bitmap g;
  for (int tries = 0; tries < 40; ++tries) {
    if (!render(face, c, size, sx, sy, g)) return false;
    if (g.h == max_h && g.w <= max_w) break;
    if (g.w > max_w) sx *= 0.98;
    if (g.h > max_h) sy *= 0.98;
    if (g.h < max_h) sy *= 1.02;
  }
  if (g.h != max_h || g.w > max_w) return false;
  // Every one of these glyphs is now exactly 17 rows tall: it stands on row 17 with its lowest
  // row, which for those that reached below the baseline (J, Q, the brackets) lifts them onto it.
  const int row0 = kTop;
  const int col0 = span.first + (max_w - g.w) / 2;
  for (int y = 0; y < g.h; ++y)
    for (int x = 0; x < g.w; ++x)
      if (g.at(x, y)) m[size_t(row0 + y)][size_t(col0 + x)] = true;
  return true;
}

// '.' background, '+' dark edge (231), '#' body (234), '@' bright edge (239).
char shade(const Mask& m, int x, int y) {
  if (!m[size_t(y)][size_t(x)]) return '.';
  auto on = [&](int xx, int yy) {
    return xx >= 0 && yy >= 0 && xx < kW && yy < kH && m[size_t(yy)][size_t(xx)];
  };
  if (!on(x, y - 1) || !on(x - 1, y)) return '@';
  if (!on(x, y + 1) || !on(x + 1, y)) return '+';
  return '#';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vux_fontmaker FACE OUTPUT.txt\n");
    return 2;
  }
  FT_Library lib;
  FT_Face face;
  if (FT_Init_FreeType(&lib) || FT_New_Face(lib, argv[1], 0, &face)) {
    std::fprintf(stderr, "vux_fontmaker: cannot open the face %s\n", argv[1]);
    return 1;
  }
  // The size at which H is 17 pixels tall.
  int size = 0;
  for (int s = 14; s <= 40 && !size; ++s) {
    Bitmap h;
    if (render(face, 'H', s, 1, 1, h) && h.h == kBaseline - kTop + 1 && h.top == h.h) size = s;
  }
  if (!size) {
    std::fprintf(stderr, "vux_fontmaker: no size of %s gives a 17-pixel H\n", argv[1]);
    return 1;
  }

  std::string out =
      "; The intro's big font: 36 glyphs of 26 x 18 pixels, in the order A..Z . - ( ) : < > & ! ?\n"
      "; Each glyph is a line `glyph C` and 18 rows of 26 pixels:\n"
      ";   .  background (0)   +  dark edge (231)   #  body (234)   @  bright edge (239)\n"
      "; Row 0 stays blank; a text row shows columns 0..19 of each glyph but the last.\n";
  for (const char* c = kOrder; *c; ++c) {
    Mask m;
    if (!make_glyph(face, size, *c, m)) {
      std::fprintf(stderr, "vux_fontmaker: cannot make the glyph %c\n", *c);
      return 1;
    }
    out += std::string("glyph ") + *c + "\n";
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) out += shade(m, x, y);
      out += '\n';
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  FILE* f = std::fopen(argv[2], "wb");
  if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "vux_fontmaker: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("rendered at %d pixels per em\n", size);
  return 0;
}
