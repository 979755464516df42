// The run's sound as a WAV file of 16-bit stereo PCM, appended to as the run goes, an output file
// written whole or not at all.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/output_file.h"

namespace host {

// The header of a WAV file of 16-bit stereo PCM at `rate` with `data_bytes` of samples; without
// a size (the data goes into a pipe and its length is not known), the sizes say "unknown". It is
// RIFF WAVE with a JUNK chunk, which, for data too large for RIFF's 32-bit sizes (more than
// 4 GiB, over 6 h 45 min), becomes the ds64 chunk of RF64 (EBU Tech 3306) that holds them.
constexpr size_t kWavHeaderBytes = 80;
std::array<uint8_t, kWavHeaderBytes> wav_header(uint32_t rate, std::optional<uint64_t> data_bytes);

class WavWriter {
 public:
  bool open(const OutputTarget& target, uint32_t sample_rate, std::string& error);
  bool is_open() const { return file_.stream() != nullptr; }
  // Interleaved left/right samples.
  void append(std::span<const int16_t> samples);
  // Whether a write has failed (a full disk, a pipe closed): finish() then says why.
  bool failed() const { return failure_ != 0; }
  // Writes the header's sizes and puts the file in place.
  bool finish(std::string& error);
  // Removes the file under construction.
  void discard() { file_.discard(); }

 private:
  OutputFile file_;
  std::string path_;
  uint32_t rate_ = 0;
  uint64_t data_bytes_ = 0;
  int failure_ = 0;  // the errno of the first write that failed
  std::vector<uint8_t> buffer_;
};

}  // namespace host
