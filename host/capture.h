// Captures of a run: indexed PNG screenshots, the text screen as UTF-8, the sound as WAV. Every
// file is written whole or not at all: into a temporary file in the same folder, then renamed.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "pc/frame.h"

namespace host {

// An output file under construction. It takes its final name only in commit(); dropped without
// commit(), it leaves nothing behind.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the temporary file next to `path`. False with `error` set when that cannot be done.
  bool open(const std::string& path, std::string& error);
  std::FILE* stream() const { return file_; }
  // Flushes, closes and renames the file into place.
  bool commit(std::string& error);
  // Closes and removes the temporary file.
  void discard();

 private:
  std::string path_, temp_path_;
  std::FILE* file_ = nullptr;
};

// Whether `path` can be written, found out by creating (and removing) a file beside it. Returns
// "" or the reason it cannot.
std::string check_writable(const std::string& path);

// An 8-bit indexed PNG of `pixels` (width x height palette indices) with the 256 DAC entries as
// its palette.
bool write_indexed_png(const std::string& path, int width, int height,
                       std::span<const uint8_t> pixels, const pc::DacTable& dac,
                       std::string& error);

// An 80x25 text screen (characters in code page 437, row by row) as 25 lines of UTF-8, each
// without its trailing blanks.
std::string text_screen_utf8(std::span<const uint8_t> chars);

// A WAV file of 16-bit stereo PCM, appended to as the run goes.
class WavWriter {
 public:
  bool open(const std::string& path, uint32_t sample_rate, std::string& error);
  bool is_open() const { return file_.stream() != nullptr; }
  // Interleaved left/right samples.
  void append(std::span<const int16_t> samples);
  // Writes the header's sizes and renames the file into place.
  bool finish(std::string& error);

 private:
  OutputFile file_;
  uint32_t rate_ = 0;
  uint64_t data_bytes_ = 0;
  std::vector<uint8_t> buffer_;
};

}  // namespace host
