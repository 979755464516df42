#include "host/text.h"

#include <cstdint>
#include <cstdio>

namespace host {

std::optional<char32_t> next_utf8(std::string_view& s) {
  if (s.empty()) return std::nullopt;
  const auto b0 = static_cast<unsigned char>(s[0]);
  // The length from the lead byte, and the smallest value that length may carry (anything
  // smaller has a shorter form). C0, C1 and F5..FF never lead.
  size_t len = 0;
  char32_t c = 0, min = 0;
  if (b0 < 0x80) {
    s.remove_prefix(1);
    return b0;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  if (s.size() < len) return std::nullopt;
  for (size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  s.remove_prefix(len);
  return c;
}

namespace {

// Zero-width characters, the byte-order mark and the direction marks and overrides: they show
// nothing, and the last ones reorder what follows on the line.
bool invisible(char32_t c) {
  return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

}  // namespace

std::string shown(std::string_view s, size_t max_chars) {
  std::string out;
  size_t chars = 0;
  while (!s.empty()) {
    if (chars >= max_chars) {
      out += "...";
      break;
    }
    const std::string_view before = s;
    const auto c = next_utf8(s);
    char esc[8] = {};
    if (!c) {
      std::snprintf(esc, sizeof esc, "\\x%02X", static_cast<unsigned char>(s[0]));
      s.remove_prefix(1);
    } else if (*c == '\\') {
      std::snprintf(esc, sizeof esc, "\\\\");
    } else if (*c == '\n' || *c == '\t' || *c == '\r' || *c == 0 || *c == 0x1B) {
      const char letter = *c == '\n' ? 'n' : *c == '\t' ? 't' : *c == '\r' ? 'r' : *c ? 'e' : '0';
      std::snprintf(esc, sizeof esc, "\\%c", letter);
    } else if (*c < 0x20 || *c == 0x7F || (*c >= 0x80 && *c < 0xA0) || invisible(*c)) {
      // C0 and C1 controls, which a terminal would act on, and marks that cannot be seen.
      std::snprintf(esc, sizeof esc, *c < 0x80 ? "\\x%02X" : "\\u%04X", static_cast<unsigned>(*c));
    } else {
      out.append(before.substr(0, before.size() - s.size()));
      ++chars;
      continue;
    }
    out += esc;
    ++chars;
  }
  return out;
}

std::string quoted(std::string_view s, size_t max_chars) {
  std::string q(1, '\'');
  q += shown(s, max_chars);
  q += '\'';
  return q;
}

}  // namespace host
