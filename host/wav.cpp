#include "host/wav.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host {

namespace {

void put_u16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put_u32(uint8_t* p, uint32_t v) {
  put_u16(p, v);
  put_u16(p + 2, v >> 16);
}
void put_u64(uint8_t* p, uint64_t v) {
  put_u32(p, static_cast<uint32_t>(v));
  put_u32(p + 4, static_cast<uint32_t>(v >> 32));
}

}  // namespace

std::array<uint8_t, kWavHeaderBytes> wav_header(uint32_t rate, std::optional<uint64_t> data_bytes) {
  constexpr uint16_t kChannels = 2, kBits = 16, kFrameBytes = kChannels * kBits / 8;
  constexpr uint32_t kUnknown = 0xFFFFFFFF;
  // What RIFF's size counts besides the data: "WAVE", the JUNK or ds64 chunk, "fmt " and the
  // data chunk's own header.
  constexpr uint64_t kAround = kWavHeaderBytes - 8;
  std::array<uint8_t, kWavHeaderBytes> h{};
  uint8_t* p = h.data();
  const bool rf64 = data_bytes && *data_bytes > kUnknown - kAround;
  std::memcpy(p, rf64 ? "RF64" : "RIFF", 4);
  put_u32(p + 4, data_bytes && !rf64 ? static_cast<uint32_t>(kAround + *data_bytes) : kUnknown);
  std::memcpy(p + 8, "WAVE", 4);
  // Room for the sizes RIFF cannot hold: skipped as JUNK until they are needed.
  std::memcpy(p + 12, rf64 ? "ds64" : "JUNK", 4);
  put_u32(p + 16, 28);
  if (rf64) {
    put_u64(p + 20, kAround + *data_bytes);      // the RIFF size
    put_u64(p + 28, *data_bytes);                // the data size
    put_u64(p + 36, *data_bytes / kFrameBytes);  // sample frames
    put_u32(p + 44, 0);                          // no table of other chunks' sizes
  }
  std::memcpy(p + 48, "fmt ", 4);
  put_u32(p + 52, 16);  // PCM format chunk
  put_u16(p + 56, 1);   // integer PCM
  put_u16(p + 58, kChannels);
  put_u32(p + 60, rate);
  put_u32(p + 64, rate * kFrameBytes);
  put_u16(p + 68, kFrameBytes);
  put_u16(p + 70, kBits);
  std::memcpy(p + 72, "data", 4);
  put_u32(p + 76, data_bytes && !rf64 ? static_cast<uint32_t>(*data_bytes) : kUnknown);
  return h;
}

bool WavWriter::open(const OutputTarget& target, uint32_t sample_rate, std::string& error) {
  const std::string& path = target.path();
  if (!file_.open(target, error)) return false;
  path_ = path;
  rate_ = sample_rate;
  data_bytes_ = 0;
  // Sizes unknown: a pipe's reader reads up to the end; a file gets them in finish().
  const auto header = wav_header(rate_, std::nullopt);
  if (std::fwrite(header.data(), 1, header.size(), file_.stream()) != header.size()) {
    error = cannot_write(path, std::strerror(errno));
    file_.discard();
    return false;
  }
  return true;
}

void WavWriter::append(std::span<const int16_t> samples) {
  if (!is_open() || samples.empty() || failure_) return;
  buffer_.resize(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    put_u16(&buffer_[2 * i], static_cast<uint16_t>(samples[i]));
  }
  // A buffered stream may take the data and fail only in writing out what it held before.
  errno = 0;
  if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_.stream()) != buffer_.size() ||
      std::ferror(file_.stream())) {
    failure_ = errno ? errno : EIO;
  }
  data_bytes_ += buffer_.size();
}

bool WavWriter::finish(std::string& error) {
  if (failure_) {
    error = cannot_write(path_, std::strerror(failure_));
    file_.discard();
    return false;
  }
  std::FILE* f = file_.stream();
  if (f && file_.seekable()) {
    const auto header = wav_header(rate_, data_bytes_);
    if (std::fseek(f, file_.start(), SEEK_SET) != 0 ||
        std::fwrite(header.data(), 1, header.size(), f) != header.size()) {
      error = cannot_write(path_, std::strerror(errno));
      file_.discard();
      return false;
    }
  }
  return file_.commit(error);
}

}  // namespace host
