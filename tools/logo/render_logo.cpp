// Renders the intro's logo: the name VUX as solid, extruded script letters with rounded edges,
// lit from the left, written as a 255 x 155 indexed PNG whose pixels use the logo ramp 0..44.
//
//   vux_logo FACE OUTPUT.png
//
// FACE is an outline font file (a bold script face works best). The letters are laid out with
// FreeType, rasterised at four times the final resolution, given a height field from each pixel's
// distance to the outline (a quarter-round bevel up to a flat top), extruded backwards toward the
// lower right, shaded per pixel (a key light from the upper left with a specular highlight, a
// weak fill light from the lower right), then averaged down and quantised to the 44 shades.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

// The picture: 255 x 155, the lettering filling columns 0..248 and rows 3..152.
constexpr int kWidth = 255, kHeight = 155;
constexpr int kLeft = 0, kTop = 3, kRight = 248, kBottom = 152;
constexpr int kShades = 44;  // entries 1..44; 0 is the background
constexpr int kSuper = 4;    // supersampling factor per axis

constexpr int kHiW = (kRight - kLeft + 1) * kSuper;
constexpr int kHiH = (kBottom - kTop + 1) * kSuper;

// Look of the render, in final pixels where it is a length.
struct Look {
  double tilt_degrees = 11.0;   // the word rises toward the right
  double stretch_y = 1.18;      // letters a little taller than the face draws them
  double letter_gap = -0.035;   // extra space between letters, in em (negative: tighter)
  double extrude = 9.0;         // depth of the letters, along `extrude_dir`
  double extrude_dir_x = 0.55;  // direction the depth recedes in (toward the lower right)
  double extrude_dir_y = 0.84;
  double bevel = 5.5;     // width of the rounded edge
  double embolden = 0.9;  // extra stroke weight on each side
  double ambient = 0.04;
  double diffuse = 0.75;
  double specular = 0.8;
  double shininess = 22.0;
  double fill = 0.18;  // the fill light's strength
  double gamma = 0.75;
};

struct Vec3 {
  double x, y, z;
};
Vec3 operator-(Vec3 a, Vec3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 operator+(Vec3 a, Vec3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
double dot(Vec3 a, Vec3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 normalise(Vec3 a) {
  const double l = std::sqrt(dot(a, a));
  return l > 0 ? Vec3{a.x / l, a.y / l, a.z / l} : Vec3{0, 0, 1};
}

// A float image of the hi-res canvas, row-major, y down.
struct Field {
  int w = 0, h = 0;
  std::vector<double> v;
  Field(int width, int height, double fill = 0)
      : w(width), h(height), v(size_t(width) * height, fill) {}
  double& at(int x, int y) { return v[size_t(y) * w + x]; }
  double at(int x, int y) const { return v[size_t(y) * w + x]; }
  double clamped(int x, int y) const {
    return at(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1));
  }
  double bilinear(double x, double y) const {
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    auto get = [&](int xx, int yy) {
      return (xx < 0 || yy < 0 || xx >= w || yy >= h) ? 0.0 : at(xx, yy);
    };
    return (1 - fy) * ((1 - fx) * get(x0, y0) + fx * get(x0 + 1, y0)) +
           fy * ((1 - fx) * get(x0, y0 + 1) + fx * get(x0 + 1, y0 + 1));
  }
};

// Squared Euclidean distance transform of one line (Felzenszwalb and Huttenlocher).
void edt_line(const std::vector<double>& f, std::vector<double>& d, int n) {
  std::vector<int> v(static_cast<size_t>(n));
  std::vector<double> z(static_cast<size_t>(n) + 1);
  int k = 0;
  v[0] = 0;
  z[0] = -std::numeric_limits<double>::infinity();
  z[1] = std::numeric_limits<double>::infinity();
  for (int q = 1; q < n; ++q) {
    double s;
    for (;;) {
      s = ((f[q] + double(q) * q) - (f[v[k]] + double(v[k]) * v[k])) / (2.0 * q - 2.0 * v[k]);
      if (s <= z[k] && k > 0) {
        --k;
        continue;
      }
      break;
    }
    if (s <= z[k]) {  // k == 0: the new parabola hides the first one entirely
      v[0] = q;
      z[1] = std::numeric_limits<double>::infinity();
      continue;
    }
    ++k;
    v[k] = q;
    z[k] = s;
    z[k + 1] = std::numeric_limits<double>::infinity();
  }
  k = 0;
  for (int q = 0; q < n; ++q) {
    while (z[k + 1] < q) ++k;
    d[q] = (q - v[k]) * double(q - v[k]) + f[v[k]];
  }
}

// Distance from each pixel to the nearest pixel where `seed` is true (0 on seeds).
Field distance_to(const std::vector<bool>& seed, int w, int h) {
  constexpr double kFar = 1e20;
  Field out(w, h);
  std::vector<double> f(size_t(std::max(w, h))), d(size_t(std::max(w, h)));
  for (int x = 0; x < w; ++x) {
    for (int y = 0; y < h; ++y) f[y] = seed[size_t(y) * w + x] ? 0 : kFar;
    edt_line(f, d, h);
    for (int y = 0; y < h; ++y) out.at(x, y) = d[y];
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) f[x] = out.at(x, y);
    edt_line(f, d, w);
    for (int x = 0; x < w; ++x) out.at(x, y) = std::sqrt(d[x]);
  }
  return out;
}

Field blur(const Field& in, double sigma) {
  const int r = int(std::ceil(sigma * 3));
  std::vector<double> k(size_t(2 * r + 1));
  double sum = 0;
  for (int i = -r; i <= r; ++i) sum += k[size_t(i + r)] = std::exp(-i * i / (2 * sigma * sigma));
  for (double& x : k) x /= sum;
  Field tmp(in.w, in.h), out(in.w, in.h);
  for (int y = 0; y < in.h; ++y)
    for (int x = 0; x < in.w; ++x) {
      double s = 0;
      for (int i = -r; i <= r; ++i) s += k[size_t(i + r)] * in.clamped(x + i, y);
      tmp.at(x, y) = s;
    }
  for (int y = 0; y < in.h; ++y)
    for (int x = 0; x < in.w; ++x) {
      double s = 0;
      for (int i = -r; i <= r; ++i) s += k[size_t(i + r)] * tmp.clamped(x, y + i);
      out.at(x, y) = s;
    }
  return out;
}

// The word's outlines in font units (26.6), one per letter, laid out along a baseline.
struct Letters {
  std::vector<FT_Outline> outlines;
};

bool load_letters(FT_Library lib, FT_Face face, const char* word, const Look& look, Letters& out) {
  // 2048 pixels per em keeps the 26.6 coordinates precise and well inside their range.
  if (FT_Set_Pixel_Sizes(face, 0, 2048)) return false;
  FT_Pos pen = 0;
  for (const char* c = word; *c; ++c) {
    const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(*c));
    if (!index || FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) return false;
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    FT_Outline o;
    if (FT_Outline_New(lib, FT_UInt(face->glyph->outline.n_points), face->glyph->outline.n_contours,
                       &o))
      return false;
    FT_Outline_Copy(&face->glyph->outline, &o);
    FT_Outline_Embolden(&o, FT_Pos(look.embolden * 2 * 64 * 2048 / 120.0));
    FT_Outline_Translate(&o, pen, 0);
    out.outlines.push_back(o);
    pen += face->glyph->advance.x + FT_Pos(look.letter_gap * 2048 * 64);
  }
  return true;
}

FT_Fixed fixed(double v) {
  return FT_Fixed(std::lround(v * 65536.0));
}

// Maps the letters onto the hi-res canvas: tilt and stretch first, then a scale and shift that
// make the front faces fill the canvas less the room the extrusion takes at the lower right.
Field rasterise_front(FT_Library lib, Letters& letters, const Look& look, double ex, double ey) {
  const double t = look.tilt_degrees * M_PI / 180.0;
  FT_Matrix m;
  m.xx = fixed(std::cos(t));
  m.xy = fixed(-std::sin(t) * look.stretch_y);
  m.yx = fixed(std::sin(t));
  m.yy = fixed(std::cos(t) * look.stretch_y);
  FT_BBox all{std::numeric_limits<FT_Pos>::max(), std::numeric_limits<FT_Pos>::max(),
              std::numeric_limits<FT_Pos>::min(), std::numeric_limits<FT_Pos>::min()};
  for (FT_Outline& o : letters.outlines) {
    FT_Outline_Transform(&o, &m);
    FT_BBox b;
    FT_Outline_Get_BBox(&o, &b);
    all.xMin = std::min(all.xMin, b.xMin);
    all.yMin = std::min(all.yMin, b.yMin);
    all.xMax = std::max(all.xMax, b.xMax);
    all.yMax = std::max(all.yMax, b.yMax);
  }
  // Target box in the bitmap's own coordinates (y up from its bottom edge), inset a hair so the
  // extreme points still cover part of the edge pixels.
  constexpr double kInset = 0.35;
  const double tx0 = kInset, tx1 = kHiW - ex - kInset;
  const double ty0 = ey + kInset, ty1 = kHiH - kInset;
  const double sx = (tx1 - tx0) / (double(all.xMax - all.xMin) / 64.0);
  const double sy = (ty1 - ty0) / (double(all.yMax - all.yMin) / 64.0);
  FT_Matrix scale{fixed(sx), 0, 0, fixed(sy)};

  Field cover(kHiW, kHiH);
  std::vector<unsigned char> buffer(size_t(kHiW) * kHiH);
  for (FT_Outline& o : letters.outlines) {
    FT_Outline_Translate(&o, -all.xMin, -all.yMin);
    FT_Outline_Transform(&o, &scale);
    FT_Outline_Translate(&o, FT_Pos(std::lround(tx0 * 64)), FT_Pos(std::lround(ty0 * 64)));
    std::fill(buffer.begin(), buffer.end(), 0);
    FT_Bitmap bm{};
    bm.rows = kHiH;
    bm.width = kHiW;
    bm.pitch = kHiW;
    bm.buffer = buffer.data();
    bm.num_grays = 256;
    bm.pixel_mode = FT_PIXEL_MODE_GRAY;
    FT_Outline_Get_Bitmap(lib, &o, &bm);
    for (int y = 0; y < kHiH; ++y)
      for (int x = 0; x < kHiW; ++x)
        cover.at(x, y) = std::max(cover.at(x, y), buffer[size_t(y) * kHiW + x] / 255.0);
  }
  return cover;
}

bool write_png(const char* path, const std::vector<uint8_t>& pixels) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The intro's logo ramp, entry n = (0, (n + 1) / 2, n / 2) in 6-bit DAC values, shown in 8 bits.
  std::array<png_color, kShades + 1> ramp;
  for (int n = 0; n <= kShades; ++n) {
    auto to8 = [](int v6) { return png_byte((v6 * 255 + 31) / 63); };
    ramp[size_t(n)] = {0, to8((n + 1) / 2), to8(n / 2)};
  }
  png_set_PLTE(png, info, ramp.data(), int(ramp.size()));
  png_write_info(png, info);
  for (int y = 0; y < kHeight; ++y)
    png_write_row(png, const_cast<png_bytep>(pixels.data() + size_t(y) * kWidth));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vux_logo FACE OUTPUT.png\n");
    return 2;
  }
  const Look look;
  FT_Library lib;
  FT_Face face;
  if (FT_Init_FreeType(&lib) || FT_New_Face(lib, argv[1], 0, &face)) {
    std::fprintf(stderr, "vux_logo: cannot open the face %s\n", argv[1]);
    return 1;
  }
  Letters letters;
  if (!load_letters(lib, face, "VUX", look, letters)) {
    std::fprintf(stderr, "vux_logo: %s has no outlines for V, U and X\n", argv[1]);
    return 1;
  }

  const double dlen = std::hypot(look.extrude_dir_x, look.extrude_dir_y);
  const double dir_x = look.extrude_dir_x / dlen, dir_y = look.extrude_dir_y / dlen;
  const int steps = int(std::lround(look.extrude * kSuper));
  const double ex = dir_x * steps, ey = dir_y * steps;
  const Field cover = rasterise_front(lib, letters, look, ex, ey);

  // Signed distance to the outline (positive inside), from the thresholded coverage.
  std::vector<bool> inside(cover.v.size()), outside(cover.v.size());
  for (size_t i = 0; i < cover.v.size(); ++i) {
    inside[i] = cover.v[i] >= 0.5;
    outside[i] = !inside[i];
  }
  const Field d_in = distance_to(outside, kHiW, kHiH);
  const Field d_out = distance_to(inside, kHiW, kHiH);
  Field signed_dist(kHiW, kHiH);
  for (size_t i = 0; i < cover.v.size(); ++i)
    signed_dist.v[i] = inside[i] ? d_in.v[i] - 0.5 : 0.5 - d_out.v[i];
  const Field smooth_dist = blur(signed_dist, 2.6);

  // Height of the front face: a quarter round from the edge up to the flat top.
  const double bevel = look.bevel * kSuper;
  Field height(kHiW, kHiH);
  for (size_t i = 0; i < cover.v.size(); ++i) {
    const double t = std::clamp(smooth_dist.v[i] / bevel, 0.0, 1.0);
    height.v[i] = bevel * std::sqrt(std::max(0.0, 1 - (1 - t) * (1 - t)));
  }
  height = blur(height, 1.8);

  // Lights in canvas coordinates: x right, y down, z toward the viewer.
  const Vec3 key_pos{-0.35 * kHiW, -0.5 * kHiH, 0.33 * kHiW};
  const Vec3 fill_dir = normalise({0.65, 0.55, 0.5});
  const Vec3 view{0, 0, 1};

  auto shade = [&](Vec3 n, Vec3 at, double diffuse_scale) {
    const Vec3 l = normalise(key_pos - at);
    const Vec3 half = normalise(l + view);
    const double diff = std::max(0.0, dot(n, l));
    const double shine = diff > 0 ? std::pow(std::max(0.0, dot(n, half)), look.shininess) : 0.0;
    return look.ambient +
           diffuse_scale * (look.diffuse * diff + look.fill * std::max(0.0, dot(n, fill_dir))) +
           look.specular * shine;
  };

  // Paint back to front: the extruded walls, one slice of depth at a time, then the front face.
  Field colour(kHiW, kHiH), alpha(kHiW, kHiH);
  auto paint = [&](int x, int y, double a, double c) {
    if (a <= 0) return;
    double& pc = colour.at(x, y);
    double& pa = alpha.at(x, y);
    pc = a * c + (1 - a) * pc;
    pa = a + (1 - a) * pa;
  };
  for (int k = steps; k >= 1; --k) {
    const double depth = double(k) / steps;
    for (int y = 0; y < kHiH; ++y)
      for (int x = 0; x < kHiW; ++x) {
        const double qx = x - dir_x * k, qy = y - dir_y * k;
        const double a = cover.bilinear(qx, qy);
        if (a <= 0) continue;
        const int ix = std::clamp(int(std::lround(qx)), 1, kHiW - 2);
        const int iy = std::clamp(int(std::lround(qy)), 1, kHiH - 2);
        // The wall faces outward from the outline: down the signed distance's slope.
        const double gx = smooth_dist.at(ix + 1, iy) - smooth_dist.at(ix - 1, iy);
        const double gy = smooth_dist.at(ix, iy + 1) - smooth_dist.at(ix, iy - 1);
        const Vec3 n = normalise({-gx, -gy, 0.0});
        const double c = shade(n, {double(x), double(y), -double(k)}, 0.8) * (1.0 - 0.45 * depth);
        paint(x, y, a, c);
      }
  }
  for (int y = 1; y < kHiH - 1; ++y)
    for (int x = 1; x < kHiW - 1; ++x) {
      const double a = cover.at(x, y);
      if (a <= 0) continue;
      const double hx = (height.at(x + 1, y) - height.at(x - 1, y)) / 2;
      const double hy = (height.at(x, y + 1) - height.at(x, y - 1)) / 2;
      const Vec3 n = normalise({-hx, -hy, 1.0});
      paint(x, y, a, shade(n, {double(x), double(y), height.at(x, y)}, 1.0));
    }

  // Average down and quantise: any covered pixel gets at least the darkest shade.
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight, 0);
  std::array<int, kShades + 1> used{};
  for (int y = 0; y < kHiH / kSuper; ++y)
    for (int x = 0; x < kHiW / kSuper; ++x) {
      double c = 0, a = 0;
      for (int j = 0; j < kSuper; ++j)
        for (int i = 0; i < kSuper; ++i) {
          c += colour.at(x * kSuper + i, y * kSuper + j);
          a += alpha.at(x * kSuper + i, y * kSuper + j);
        }
      c /= kSuper * kSuper;
      a /= kSuper * kSuper;
      int index = 0;
      if (a > 0) {
        const double v = std::pow(std::clamp(c, 0.0, 1.0), look.gamma);
        index = std::clamp(int(std::lround(v * kShades)), 1, kShades);
      }
      pixels[size_t(y + kTop) * kWidth + size_t(x + kLeft)] = uint8_t(index);
      ++used[size_t(index)];
    }

  // The picture must fill its box exactly and use every shade.
  int x0 = kWidth, x1 = -1, y0 = kHeight, y1 = -1;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (pixels[size_t(y) * kWidth + x]) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  std::printf("picture: columns %d..%d, rows %d..%d\nshades:", x0, x1, y0, y1);
  for (int n = 0; n <= kShades; ++n) std::printf(" %d", used[size_t(n)]);
  std::printf("\n");
  if (x0 != kLeft || x1 != kRight || y0 != kTop || y1 != kBottom) {
    std::fprintf(stderr, "vux_logo: the picture does not fill columns %d..%d, rows %d..%d\n", kLeft,
                 kRight, kTop, kBottom);
    return 1;
  }
  for (int n = 0; n <= kShades; ++n)
    if (!used[size_t(n)]) {
      std::fprintf(stderr, "vux_logo: shade %d does not occur\n", n);
      return 1;
    }
  for (FT_Outline& o : letters.outlines) FT_Outline_Done(lib, &o);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  if (!write_png(argv[2], pixels)) {
    std::fprintf(stderr, "vux_logo: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
