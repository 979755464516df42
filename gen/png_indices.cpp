// Writes the pixel indices of an indexed PNG as a C++ array:
//   png_indices INPUT.png OUTPUT.cpp HEADER NAMESPACE TYPE SYMBOL WIDTH HEIGHT MAX_INDEX
// defines `const TYPE NAMESPACE::SYMBOL[WIDTH * HEIGHT]` (declared in HEADER), rows top to bottom.
// The picture must be WIDTH x HEIGHT, palette-based, and use no index above MAX_INDEX.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "gen/png_read.h"

int main(int argc, char** argv) {
  if (argc != 10) {
    std::fprintf(stderr,
                 "usage: png_indices INPUT.png OUTPUT.cpp HEADER NAMESPACE TYPE SYMBOL WIDTH "
                 "HEIGHT MAX_INDEX\n");
    return 2;
  }
  const int want_w = std::atoi(argv[7]), want_h = std::atoi(argv[8]), max = std::atoi(argv[9]);
  gen::Png png;
  if (!gen::read_png(argv[1], png)) {
    std::fprintf(stderr, "png_indices: cannot read %s\n", argv[1]);
    return 1;
  }
  if (png.colour_type != PNG_COLOR_TYPE_PALETTE) {
    std::fprintf(stderr, "png_indices: %s is not an indexed picture\n", argv[1]);
    return 1;
  }
  const int w = png.width, h = png.height;
  const std::vector<uint8_t>& px = png.pixels;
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
