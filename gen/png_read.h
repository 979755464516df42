// Reads a palette PNG as stored: its header, its palette, and its pixels one byte an index (for
// the build's converters and the tests of the captures).
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace gen {

struct Png {
  int width = 0, height = 0, bit_depth = 0, colour_type = 0, palette_size = 0;
  std::vector<png_color> palette;
  std::vector<uint8_t> pixels;  // width x height, rows top to bottom
};

inline bool read_png(const std::string& path, Png& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  out.width = static_cast<int>(png_get_image_width(png, info));
  out.height = static_cast<int>(png_get_image_height(png, info));
  out.bit_depth = png_get_bit_depth(png, info);
  out.colour_type = png_get_color_type(png, info);
  png_colorp pal = nullptr;
  int n = 0;
  if (png_get_PLTE(png, info, &pal, &n)) out.palette.assign(pal, pal + n);
  out.palette_size = n;
  if (out.colour_type == PNG_COLOR_TYPE_PALETTE && out.bit_depth < 8) png_set_packing(png);
  png_read_update_info(png, info);
  out.pixels.assign(static_cast<size_t>(png_get_rowbytes(png, info)) * out.height, 0);
  const size_t pitch = png_get_rowbytes(png, info);
  for (int y = 0; y < out.height; ++y) {
    png_read_row(png, out.pixels.data() + static_cast<size_t>(y) * pitch, nullptr);
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

}  // namespace gen
