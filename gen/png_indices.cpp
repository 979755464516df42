// Writes the pixel indices of an indexed PNG as a C++ array:
//   png_indices INPUT.png OUTPUT.cpp HEADER NAMESPACE TYPE SYMBOL WIDTH HEIGHT MAX_INDEX
// defines `const TYPE NAMESPACE::SYMBOL[WIDTH * HEIGHT]` (declared in HEADER), rows top to bottom.
// The picture must be WIDTH x HEIGHT, palette-based, and use no index above MAX_INDEX.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool read_indices(const char* path, int& width, int& height, std::vector<unsigned char>& out) {
  FILE* f = std::fopen(path, "rb");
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
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) {
    std::fprintf(stderr, "png_indices: %s is not an indexed picture\n", path);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  if (png_get_bit_depth(png, info) < 8) png_set_packing(png);  // one byte a pixel
  png_read_update_info(png, info);
  width = int(png_get_image_width(png, info));
  height = int(png_get_image_height(png, info));
  out.assign(size_t(width) * size_t(height), 0);
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) rows[size_t(y)] = out.data() + size_t(y) * size_t(width);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 10) {
    std::fprintf(stderr,
                 "usage: png_indices INPUT.png OUTPUT.cpp HEADER NAMESPACE TYPE SYMBOL WIDTH "
                 "HEIGHT MAX_INDEX\n");
    return 2;
  }
  const int want_w = std::atoi(argv[7]), want_h = std::atoi(argv[8]), max = std::atoi(argv[9]);
  int w = 0, h = 0;
  std::vector<unsigned char> px;
  if (!read_indices(argv[1], w, h, px)) {
    std::fprintf(stderr, "png_indices: cannot read %s\n", argv[1]);
    return 1;
  }
  if (w != want_w || h != want_h) {
    std::fprintf(stderr, "png_indices: %s is %d x %d, not %d x %d\n", argv[1], w, h, want_w,
                 want_h);
    return 1;
  }
  for (size_t i = 0; i < px.size(); ++i)
    if (px[i] > max) {
      std::fprintf(stderr, "png_indices: %s uses index %d at (%zu, %zu), above %d\n", argv[1],
                   px[i], i % size_t(w), i / size_t(w), max);
      return 1;
    }
  std::string out = "// Generated from " + std::string(argv[1]) + "; do not edit.\n";
  out += "#include \"" + std::string(argv[3]) + "\"\n\nnamespace " + argv[4] + " {\n";
  out += "const " + std::string(argv[5]) + " " + argv[6] + "[" + std::to_string(w) + " * " +
         std::to_string(h) + "] = {";
  for (size_t i = 0; i < px.size(); ++i) {
    if (i % size_t(w) == 0) out += "\n   ";
    out += " " + std::to_string(px[i]) + ",";
  }
  out += "\n};\n}  // namespace " + std::string(argv[4]) + "\n";
  std::ofstream o(argv[2], std::ios::binary);
  o << out;
  return o ? 0 : 1;
}
