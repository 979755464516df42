#include "host/text_screen.h"

#include <array>
#include <cstdio>

#include "pc/font.h"

namespace host {

namespace {

void append_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string text_screen_utf8(std::span<const uint8_t> chars) {
  constexpr int kRows = 25, kCols = 80;
  std::string out;
  for (int row = 0; row < kRows; ++row) {
    std::string line;
    size_t kept = 0;  // length up to the last non-blank cell
    for (int col = 0; col < kCols; ++col) {
      const size_t i = static_cast<size_t>(row * kCols + col);
      const uint16_t c = i < chars.size() ? pc::kCodePage437[chars[i]] : 0x20;
      append_utf8(line, c);
      if (c != 0x20) kept = line.size();
    }
    line.resize(kept);
    out += line;
    out += '\n';
  }
  return out;
}

std::string text_screen(const pc::Machine& machine) {
  std::array<uint8_t, 80 * 25> chars{};
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      chars[static_cast<size_t>(row * 80 + col)] = machine.text_char(row, col);
    }
  }
  return text_screen_utf8(chars);
}

bool write_text_screen(const OutputTarget& target, const pc::Machine& machine, std::string& error) {
  const std::string text = text_screen(machine);
  OutputFile out;
  if (!out.open(target, error)) return false;
  std::fwrite(text.data(), 1, text.size(), out.stream());
  return out.commit(error);
}

}  // namespace host
