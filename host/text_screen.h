// The text screen as UTF-8: what --text-dump writes when a run ends in text mode.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "host/output_file.h"
#include "pc/machine.h"

namespace host {

// An 80x25 text screen (characters in code page 437, row by row) as 25 lines of UTF-8, each
// without its trailing blanks.
std::string text_screen_utf8(std::span<const uint8_t> chars);
// The page of the machine's text screen that the display shows.
std::string text_screen(const pc::Machine& machine);

// That as an output file.
bool write_text_screen(const OutputTarget& target, const pc::Machine& machine, std::string& error);

}  // namespace host
