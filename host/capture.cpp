#include "host/capture.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstring>

#include "host/colour.h"
#include "pc/font.h"

namespace host {

namespace {

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void put_u16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put_u32(uint8_t* p, uint32_t v) {
  put_u16(p, v);
  put_u16(p + 2, v >> 16);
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

OutputFile::~OutputFile() {
  discard();
}

bool OutputFile::open(const std::string& path, std::string& error) {
  discard();
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    error = "cannot write '" + path + "': it is a folder";
    return false;
  }
  std::string temp = folder_of(path) + "/." + base_of(path) + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = "cannot write '" + path + "': " + std::strerror(errno);
    return false;
  }
  // mkstemp makes the file private; give it the permissions an ordinary new file gets.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    error = "cannot write '" + path + "': " + std::strerror(errno);
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  }
  path_ = path;
  temp_path_ = temp;
  return true;
}

bool OutputFile::commit(std::string& error) {
  if (!file_) {
    error = "cannot write '" + path_ + "': not open";
    return false;
  }
  const bool write_failed = std::fflush(file_) != 0 || std::ferror(file_) != 0;
  const int saved = errno;
  const bool close_failed = std::fclose(file_) != 0;
  file_ = nullptr;
  if (write_failed || close_failed) {
    error = "cannot write '" + path_ + "': " + std::strerror(write_failed ? saved : errno);
    ::unlink(temp_path_.c_str());
    return false;
  }
  if (std::rename(temp_path_.c_str(), path_.c_str()) != 0) {
    error = "cannot write '" + path_ + "': " + std::strerror(errno);
    ::unlink(temp_path_.c_str());
    return false;
  }
  temp_path_.clear();
  return true;
}

void OutputFile::discard() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_path_.empty()) {
    ::unlink(temp_path_.c_str());
    temp_path_.clear();
  }
}

std::string check_writable(const std::string& path) {
  OutputFile probe;
  std::string error;
  if (!probe.open(path, error)) return error;
  probe.discard();
  return "";
}

bool write_indexed_png(const std::string& path, int width, int height,
                       std::span<const uint8_t> pixels, const pc::DacTable& dac,
                       std::string& error) {
  if (width <= 0 || height <= 0 ||
      pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
    error = "cannot write '" + path + "': no picture to save";
    return false;
  }
  OutputFile out;
  if (!out.open(path, error)) return false;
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
    error = "cannot write '" + path + "': " + job.message;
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

bool WavWriter::open(const std::string& path, uint32_t sample_rate, std::string& error) {
  if (!file_.open(path, error)) return false;
  rate_ = sample_rate;
  data_bytes_ = 0;
  uint8_t header[44] = {};
  // Sizes are filled in by finish().
  if (std::fwrite(header, 1, sizeof header, file_.stream()) != sizeof header) {
    error = "cannot write '" + path + "': " + std::strerror(errno);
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
  constexpr uint16_t kChannels = 2, kBits = 16;
  constexpr uint32_t kMaxData = 0xFFFFFFFFu - 36;
  const auto data = static_cast<uint32_t>(std::min<uint64_t>(data_bytes_, kMaxData));
  uint8_t h[44];
  std::memcpy(h, "RIFF", 4);
  put_u32(h + 4, 36 + data);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put_u32(h + 16, 16);  // PCM format chunk
  put_u16(h + 20, 1);   // integer PCM
  put_u16(h + 22, kChannels);
  put_u32(h + 24, rate_);
  put_u32(h + 28, rate_ * kChannels * kBits / 8);
  put_u16(h + 32, kChannels * kBits / 8);
  put_u16(h + 34, kBits);
  std::memcpy(h + 36, "data", 4);
  put_u32(h + 40, data);
  std::FILE* f = file_.stream();
  if (!f || std::fseek(f, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, f) != sizeof h) {
    error = "cannot write the sound file: " + std::string(std::strerror(errno));
    file_.discard();
    return false;
  }
  return file_.commit(error);
}

}  // namespace host
