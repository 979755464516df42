// Captures of a run: indexed PNG screenshots, the text screen as UTF-8, the sound as WAV.
//
// An output path may name a new or existing file, a symbolic link (followed to its target), a
// character device or a FIFO (/dev/null, /dev/stdout, a named pipe). A file is written whole or
// not at all: into a temporary file in its folder, then renamed into place with the old file's
// mode and owner; a file with other hard links keeps its links (the finished data is copied into
// it). A device or a FIFO is written straight. A folder, a read-only file, a socket and a block
// device are refused.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pc/frame.h"

namespace host {

// An output file under construction. It takes its final name only in commit(); dropped without
// commit(), it leaves nothing behind (but what was already written into a device or a FIFO).
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens the temporary file, or the device. False with `error` set when that cannot be done.
  bool open(const std::string& path, std::string& error);
  std::FILE* stream() const { return file_; }
  // Whether what is written can be gone back over (a file, not a pipe or a device), and from
  // which offset on the output was written.
  bool seekable() const { return seekable_; }
  long start() const { return start_; }
  // Flushes and closes the file and puts it in place.
  bool commit(std::string& error);
  // Closes and removes the temporary file.
  void discard();

  // How an output path is written.
  enum class Way {
    kReplace,   // a new file, or a file of one link: a temporary file renamed over it
    kCopyInto,  // a file of several hard links: a temporary file copied into it
    kStraight,  // a character device or a FIFO, opened as it is
    kDup,       // an open descriptor of this process (/dev/stdout, /dev/fd/N): a copy of it
  };

 private:
  std::string path_;    // as given, for messages
  std::string target_;  // what is written: the path with its symbolic links followed
  std::string temp_path_;
  Way way_ = Way::kReplace;
  std::FILE* file_ = nullptr;
  bool seekable_ = false;
  long start_ = 0;
  int slot_ = -1;  // where the temporary file is listed for remove_unfinished_outputs()
};

// Whether `path` can be written, found out without writing anything: by creating (and removing)
// a file beside it, or by looking at the device. Returns "" or the reason it cannot.
std::string check_writable(const std::string& path);

// Removes the temporary files of the outputs under construction. Safe in a signal handler.
void remove_unfinished_outputs();

// An 8-bit indexed PNG of `pixels` (width x height palette indices) with the 256 DAC entries as
// its palette.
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
  bool open(const std::string& path, uint32_t sample_rate, std::string& error);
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
