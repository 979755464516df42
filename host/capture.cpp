#include "host/capture.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>

#include "host/picture/colour.h"
#include "host/text.h"
#include "pc/font.h"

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

void append_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// libpng reports errors by longjmp; this keeps only plain data alive across the jump.
struct PngJob {
  std::FILE* file;
  int width, height;
  const uint8_t* pixels;
  png_color palette[256];
  char message[200];
};

void png_error_handler(png_structp png, png_const_charp msg) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  std::snprintf(job->message, sizeof job->message, "%s", msg);
  png_longjmp(png, 1);
}
void png_warning_handler(png_structp, png_const_charp) {}

bool encode_png(PngJob& job) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, png_error_handler, png_warning_handler);
  if (!png) {
    std::snprintf(job.message, sizeof job.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, job.file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(job.width), static_cast<png_uint_32>(job.height),
               8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, job.palette, 256);
  png_write_info(png, info);
  for (int y = 0; y < job.height; ++y) {
    png_write_row(png, job.pixels + static_cast<size_t>(y) * static_cast<size_t>(job.width));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

namespace {

std::string cannot(const std::string& path, const std::string& why) {
  return cannot_write(path, why);
}

}  // namespace

bool write_indexed_png(const std::string& path, int width, int height,
                       std::span<const uint8_t> pixels, const pc::DacTable& dac,
                       std::string& error) {
  const std::optional<OutputTarget> target = OutputTarget::find(path, error);
  return target && write_indexed_png(*target, width, height, pixels, dac, error);
}

bool write_indexed_png(const OutputTarget& target, int width, int height,
                       std::span<const uint8_t> pixels, const pc::DacTable& dac,
                       std::string& error) {
  const std::string& path = target.path();
  if (width <= 0 || height <= 0 ||
      pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
    error = cannot(path, "no picture to save");
    return false;
  }
  OutputFile out;
  if (!out.open(target, error)) return false;
  PngJob job{};
  job.file = out.stream();
  job.width = width;
  job.height = height;
  job.pixels = pixels.data();
  for (int i = 0; i < 256; ++i) {
    job.palette[i] = {expand_dac(dac[3 * i]), expand_dac(dac[3 * i + 1]),
                      expand_dac(dac[3 * i + 2])};
  }
  if (!encode_png(job)) {
    error = cannot(path, job.message);
    return false;
  }
  return out.commit(error);
}

std::string text_screen_utf8(std::span<const uint8_t> chars) {
  constexpr int kRows = 25, kCols = 80;
  std::string out;
  for (int row = 0; row < kRows; ++row) {
    std::string line;
    size_t kept = 0;  // length up to the last non-blank cell
    for (int col = 0; col < kCols; ++col) {
      const size_t i = static_cast<size_t>(row * kCols + col);
      const uint16_t c = i < chars.size() ? pc::kCodePage437[chars[i]] : 0x20;
      append_utf8(line, c);
      if (c != 0x20) kept = line.size();
    }
    line.resize(kept);
    out += line;
    out += '\n';
  }
  return out;
}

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
    error = cannot(path, std::strerror(errno));
    file_.discard();
    return false;
  }
  return true;
}

void WavWriter::append(std::span<const int16_t> samples) {
  if (!is_open() || samples.empty()) return;
  buffer_.resize(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    put_u16(&buffer_[2 * i], static_cast<uint16_t>(samples[i]));
  }
  std::fwrite(buffer_.data(), 1, buffer_.size(), file_.stream());
  data_bytes_ += buffer_.size();
}

bool WavWriter::finish(std::string& error) {
  std::FILE* f = file_.stream();
  if (f && file_.seekable()) {
    const auto header = wav_header(rate_, data_bytes_);
    if (std::fseek(f, file_.start(), SEEK_SET) != 0 ||
        std::fwrite(header.data(), 1, header.size(), f) != header.size()) {
      error = cannot(path_, std::strerror(errno));
      file_.discard();
      return false;
    }
  }
  return file_.commit(error);
}

}  // namespace host
