// PNG screenshots: a frame's indices at the mode's own size, with the DAC's 256 colours as the
// palette; or a picture in colour.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/output_file.h"
#include "pc/frame.h"

namespace host {

// The bytes of an 8-bit indexed PNG of `pixels` (width x height palette indices) with the 256
// DAC entries as its palette, each at zlib's default compression; empty with `why` set when
// there is no picture (no pixels, or not width x height of them) or no memory for it.
std::vector<uint8_t> indexed_png(int width, int height, std::span<const uint8_t> pixels,
                                 const pc::DacTable& dac, std::string& why);
// The same of a frame, with the DAC at its retrace.
std::vector<uint8_t> indexed_png(const pc::Frame& frame, std::string& why);

// The bytes of a colour PNG of `colours` (width x height of 0x00RRGGBB), 8 bits a channel.
std::vector<uint8_t> rgb_png(int width, int height, std::span<const uint32_t> colours,
                             std::string& why);

// A PNG's bytes written as an output file; with no bytes, the error is `why` they could not be
// made.
bool write_png(const OutputTarget& target, std::span<const uint8_t> bytes, const std::string& why,
               std::string& error);

// The PNG written as an output file, at a target found before or at a path followed now.
bool write_indexed_png(const OutputTarget& target, int width, int height,
                       std::span<const uint8_t> pixels, const pc::DacTable& dac,
                       std::string& error);
bool write_indexed_png(const std::string& path, int width, int height,
                       std::span<const uint8_t> pixels, const pc::DacTable& dac,
                       std::string& error);

}  // namespace host
