// Text from outside the program: strict UTF-8 decoding, and input shown safely in messages.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// Decodes the UTF-8 character at the start of `s` and removes it from `s`. nullopt (and `s`
// unchanged) for a sequence that is not UTF-8: a stray or missing continuation byte, an overlong
// form, a surrogate, a value above U+10FFFF.
std::optional<char32_t> next_utf8(std::string_view& s);

// Input as a message may show it: control characters escaped (\n, \t, \0, \e, \xNN), invisible
// and direction marks as \uNNNN, bytes that are not UTF-8 as \xNN, a backslash doubled, and cut
// with "..." after `max_chars` characters, so that no input can write past one line, reach the
// terminal as a control sequence, or make a message longer than a line or two.
std::string shown(std::string_view s, size_t max_chars);
// The same, in single quotes.
std::string quoted(std::string_view s, size_t max_chars = 40);

// How much of a file name messages show.
constexpr size_t kShownPath = 200;
// A file name as messages show it.
inline std::string shown_path(std::string_view path) {
  return shown(path, kShownPath);
}

}  // namespace host
