// What every fuzz target checks of a parser's complaint, besides the sanitizers' own checks.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzz {

// Stops the run with a finding that libFuzzer saves as a crash.
[[noreturn]] inline void fault(const char* what, std::string_view detail) {
  std::fprintf(stderr, "fuzz check failed: %s: %.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

// A message for the terminal: one short line without control characters, whatever the input.
inline void check_message(std::string_view m, size_t longest) {
  if (m.empty()) fault("empty message", m);
  if (m.size() > longest) fault("message too long", m.substr(0, 200));
  for (const char c : m) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) fault("control character in a message", m);
  }
}

}  // namespace fuzz
