// Captures of a run: indexed PNG screenshots, the text screen as UTF-8, the sound as WAV, each
// an output file written whole or not at all (host/output_file.h).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/output_file.h"
#include "pc/frame.h"

namespace host {

// An 8-bit indexed PNG of `pixels` (width x height palette indices) with the 256 DAC entries as
// its palette, at a target found before or at a path followed now.
bool write_indexed_png(const OutputTarget& target, int width, int height,
                       std::span<const uint8_t> pixels, const pc::DacTable& dac,
                       std::string& error);
bool write_indexed_png(const std::string& path, int width, int height,
                       std::span<const uint8_t> pixels, const pc::DacTable& dac,
                       std::string& error);

// An 80x25 text screen (characters in code page 437, row by row) as 25 lines of UTF-8, each
// without its trailing blanks.
std::string text_screen_utf8(std::span<const uint8_t> chars);

// The header of a WAV file of 16-bit stereo PCM at `rate` with `data_bytes` of samples; without
// a size (the data goes into a pipe and its length is not known), the sizes say "unknown". It is
// RIFF WAVE with a JUNK chunk, which, for data too large for RIFF's 32-bit sizes (more than
// 4 GiB, over 6 h 45 min), becomes the ds64 chunk of RF64 (EBU Tech 3306) that holds them.
constexpr size_t kWavHeaderBytes = 80;
std::array<uint8_t, kWavHeaderBytes> wav_header(uint32_t rate, std::optional<uint64_t> data_bytes);

// A WAV file of 16-bit stereo PCM, appended to as the run goes.
class WavWriter {
 public:
  bool open(const OutputTarget& target, uint32_t sample_rate, std::string& error);
  bool is_open() const { return file_.stream() != nullptr; }
  // Interleaved left/right samples.
  void append(std::span<const int16_t> samples);
  // Writes the header's sizes and puts the file in place.
  bool finish(std::string& error);

 private:
  OutputFile file_;
  std::string path_;
  uint32_t rate_ = 0;
  uint64_t data_bytes_ = 0;
  std::vector<uint8_t> buffer_;
};

}  // namespace host
