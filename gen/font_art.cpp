// Turns the big font's text art into the intro's `Font` table:
//   font_art INPUT.txt OUTPUT.cpp
// The art holds, in order A..Z . - ( ) : < > & ! ?, a line `glyph C` followed by 18 rows of 26
// pixels each: '.' 0, '+' 231, '#' 234, '@' 239. Lines starting with ';' are comments.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kW = 26, kH = 18;
constexpr const char kOrder[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ.-():<>&!?";

int value_of(char c) {
  switch (c) {
    case '.':
      return 0;
    case '+':
      return 231;
    case '#':
      return 234;
    case '@':
      return 239;
    default:
      return -1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: font_art INPUT.txt OUTPUT.cpp\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "font_art: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<std::string> lines;
  std::vector<int> numbers;  // line number in the file, for messages
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    lines.push_back(line);
    numbers.push_back(number);
  }
  auto fail = [&](size_t at, const std::string& what) {
    std::fprintf(stderr, "%s:%d: %s\n", argv[1], at < numbers.size() ? numbers[at] : number,
                 what.c_str());
    return 1;
  };
  const size_t glyphs = sizeof kOrder - 1;
  if (lines.size() != glyphs * (kH + 1))
    return fail(lines.size(), "expected " + std::to_string(glyphs) + " glyphs of " +
                                  std::to_string(kH) + " rows");
  std::string out = "// Generated from " + std::string(argv[1]) + "; do not edit.\n";
  out +=
      "#include \"intro/VUX.h\"\n\nnamespace intro {\nconst Byte Font[kGlyphs][kGlyphWidth * "
      "kGlyphHeight] = {\n";
  for (size_t g = 0; g < glyphs; ++g) {
    const size_t head = g * (kH + 1);
    if (lines[head] != std::string("glyph ") + kOrder[g])
      return fail(head, std::string("expected `glyph ") + kOrder[g] + "`");
    out += "    // " + std::string(1, kOrder[g]) + "\n    {";
    for (int y = 0; y < kH; ++y) {
      const std::string& row = lines[head + 1 + size_t(y)];
      if (row.size() != kW) return fail(head + 1 + size_t(y), "a row is 26 pixels");
      out += "\n       ";
      for (char c : row) {
        const int v = value_of(c);
        if (v < 0) return fail(head + 1 + size_t(y), std::string("unknown pixel '") + c + "'");
        out += " " + std::to_string(v) + ",";
      }
    }
    out += "\n    },\n";
  }
  out += "};\n}  // namespace intro\n";
  std::ofstream o(argv[2], std::ios::binary);
  o << out;
  return o ? 0 : 1;
}
