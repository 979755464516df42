#include "host/capture.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <csignal>
#include <cstring>

#include "host/colour.h"
#include "host/text.h"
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

OutputFile::~OutputFile() {
  discard();
}

namespace {

// The temporary files under construction, for remove_unfinished_outputs(): plain memory that a
// signal handler may read.
constexpr int kTempSlots = 8;
struct TempSlot {
  char path[PATH_MAX];
  volatile std::sig_atomic_t used;
};
TempSlot g_temps[kTempSlots];

int list_temp(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kTempSlots; ++i) {
    if (g_temps[i].used) continue;
    std::memcpy(g_temps[i].path, path.c_str(), path.size() + 1);
    g_temps[i].used = 1;
    return i;
  }
  return -1;
}

void unlist_temp(int& slot) {
  if (slot >= 0) g_temps[slot].used = 0;
  slot = -1;
}

std::string cannot(const std::string& path, const std::string& why) {
  return "cannot write " + quoted(path, kShownPath) + ": " + why;
}

// Where an output path leads and how it is written there.
struct Resolved {
  OutputFile::Way way = OutputFile::Way::kReplace;
  std::string target;  // kDup: unused
  int fd = -1;         // kDup: the descriptor
  bool exists = false;
  struct stat st {};
};

bool on_procfs(const std::string& folder) {
  struct statfs fs {};
  return ::statfs(folder.c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// An open descriptor of this process named by a path of /proc (what /dev/stdout, /dev/fd/N and
// /proc/self/fd/N lead to), or -1.
int own_descriptor(const std::string& link) {
  const std::string self = "/proc/self/fd/";
  const std::string mine = "/proc/" + std::to_string(::getpid()) + "/fd/";
  std::string number;
  if (link.starts_with(self)) number = link.substr(self.size());
  if (link.starts_with(mine)) number = link.substr(mine.size());
  if (number.empty() || number.size() > 9 ||
      number.find_first_not_of("0123456789") != std::string::npos) {
    return -1;
  }
  return std::stoi(number);
}

bool resolve(const std::string& path, Resolved& r, std::string& error) {
  std::string p = path;
  for (int hops = 0;; ++hops) {
    if (hops > 40) {
      error = cannot(path, std::strerror(ELOOP));
      return false;
    }
    if (::lstat(p.c_str(), &r.st) != 0) {
      if (errno != ENOENT) {
        error = cannot(path, std::strerror(errno));
        return false;
      }
      // A new file (a dangling link makes its target).
      r.way = OutputFile::Way::kReplace;
      r.target = p;
      return true;
    }
    if (!S_ISLNK(r.st.st_mode)) break;
    // The links of /proc lead to open files, not to names: /proc/self/fd/1 may be a pipe.
    if (on_procfs(folder_of(p))) {
      // By its folder's own name: /dev/fd is /proc/self/fd, which is /proc/PID/fd.
      char folder[PATH_MAX];
      const bool named = ::realpath(folder_of(p).c_str(), folder) != nullptr;
      if (const int fd = named ? own_descriptor(std::string(folder) + "/" + base_of(p)) : -1;
          fd >= 0) {
        r.way = OutputFile::Way::kDup;
        r.fd = fd;
        r.exists = true;
        return true;
      }
      if (::stat(p.c_str(), &r.st) != 0) {
        error = cannot(path, std::strerror(errno));
        return false;
      }
      break;
    }
    std::string next(PATH_MAX, '\0');
    const ssize_t n = ::readlink(p.c_str(), next.data(), next.size());
    if (n < 0 || static_cast<size_t>(n) >= next.size()) {
      error = cannot(path, std::strerror(n < 0 ? errno : ENAMETOOLONG));
      return false;
    }
    next.resize(static_cast<size_t>(n));
    p = next.front() == '/' ? next : folder_of(p) + "/" + next;
  }
  r.exists = true;
  r.target = p;
  const mode_t m = r.st.st_mode;
  if (S_ISDIR(m)) {
    error = cannot(path, "it is a folder");
    return false;
  }
  if (S_ISCHR(m) || S_ISFIFO(m)) {
    r.way = OutputFile::Way::kStraight;
    return true;
  }
  if (!S_ISREG(m)) {
    error = cannot(path, "it is neither a file nor a character device nor a FIFO");
    return false;
  }
  // Read-only: not even root overwrites it.
  if ((m & 0222) == 0) {
    error = cannot(path, "the file is read-only");
    return false;
  }
  if (::geteuid() != 0 && ::access(p.c_str(), W_OK) != 0) {
    error = cannot(path, std::strerror(errno));
    return false;
  }
  r.way = r.st.st_nlink > 1 ? OutputFile::Way::kCopyInto : OutputFile::Way::kReplace;
  return true;
}

// A temporary file beside `target`, hidden, within the longest name a folder holds.
int make_temp(const std::string& target, std::string& temp) {
  constexpr size_t kNameMax = 255, kAdded = 8;  // "." and ".XXXXXX"
  std::string base = base_of(target);
  if (base.size() > kNameMax - kAdded) base.resize(kNameMax - kAdded);
  temp = folder_of(target) + "/." + base + ".XXXXXX";
  return ::mkostemp(temp.data(), O_CLOEXEC);
}

bool copy_file(int from, int to) {
  char buffer[1 << 16];
  if (::lseek(from, 0, SEEK_SET) != 0) return false;
  for (;;) {
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += w;
    }
  }
}

}  // namespace

bool OutputFile::open(const std::string& path, std::string& error) {
  discard();
  Resolved r;
  if (!resolve(path, r, error)) return false;
  int fd = -1;
  switch (r.way) {
    case Way::kReplace:
    case Way::kCopyInto: {
      fd = make_temp(r.target, temp_path_);
      if (fd < 0) {
        error = cannot(path, std::strerror(errno));
        temp_path_.clear();
        return false;
      }
      slot_ = list_temp(temp_path_);
      if (r.way == Way::kReplace && r.exists) {
        // The file keeps its owner and mode (as far as this user may give them).
        if (::fchown(fd, r.st.st_uid, r.st.st_gid) != 0) {
          // Another user's file in a folder of ours: it becomes ours.
        }
        ::fchmod(fd, r.st.st_mode & 07777);
      } else if (r.way == Way::kReplace) {
        // mkstemp makes the file private; give it the permissions an ordinary new file gets.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
      }
      break;
    }
    case Way::kStraight:
      fd = ::open(r.target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      break;
    case Way::kDup:
      fd = ::fcntl(r.fd, F_DUPFD_CLOEXEC, 0);
      if (fd >= 0 && (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
        ::close(fd);
        fd = -1;
        errno = EBADF;
      }
      break;
  }
  if (fd < 0) {
    error = cannot(path, std::strerror(errno));
    return false;
  }
  // Only a file, and one not opened for appending, can have its start written again.
  struct stat st {};
  const int flags = ::fcntl(fd, F_GETFL);
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  seekable_ = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && !(flags & O_APPEND) && at >= 0;
  start_ = seekable_ ? static_cast<long>(at) : 0;
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    error = cannot(path, std::strerror(errno));
    ::close(fd);
    discard();
    return false;
  }
  path_ = path;
  target_ = r.target;
  way_ = r.way;
  return true;
}

bool OutputFile::commit(std::string& error) {
  if (!file_) {
    error = cannot(path_, "not open");
    return false;
  }
  int failure = 0;
  if (std::fflush(file_) != 0 || std::ferror(file_) != 0) failure = errno ? errno : EIO;
  if (!failure && way_ == Way::kCopyInto) {
    const int to = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (to < 0 || !copy_file(::fileno(file_), to)) failure = errno ? errno : EIO;
    if (to >= 0 && ::close(to) != 0 && !failure) failure = errno;
  }
  if (std::fclose(file_) != 0 && !failure) failure = errno;
  file_ = nullptr;
  if (!failure && way_ == Way::kReplace && std::rename(temp_path_.c_str(), target_.c_str()) != 0) {
    failure = errno;
  }
  if (!temp_path_.empty() && (failure || way_ == Way::kCopyInto)) ::unlink(temp_path_.c_str());
  temp_path_.clear();
  unlist_temp(slot_);
  if (failure) {
    error = cannot(path_, std::strerror(failure));
    return false;
  }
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
  unlist_temp(slot_);
}

void remove_unfinished_outputs() {
  for (TempSlot& t : g_temps) {
    if (t.used) ::unlink(t.path);
  }
}

std::string check_writable(const std::string& path) {
  Resolved r;
  std::string error;
  if (!resolve(path, r, error)) return error;
  switch (r.way) {
    case OutputFile::Way::kReplace:
    case OutputFile::Way::kCopyInto: {
      std::string temp;
      const int fd = make_temp(r.target, temp);
      if (fd < 0) return cannot(path, std::strerror(errno));
      ::close(fd);
      ::unlink(temp.c_str());
      return "";
    }
    case OutputFile::Way::kStraight:
      // Opening a FIFO would wait for its reader, and closing it would end the reader's input.
      if (::access(r.target.c_str(), W_OK) != 0) return cannot(path, std::strerror(errno));
      return "";
    case OutputFile::Way::kDup: {
      const int flags = ::fcntl(r.fd, F_GETFL);
      if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return cannot(path, std::strerror(EBADF));
      return "";
    }
  }
  return "";
}

bool write_indexed_png(const std::string& path, int width, int height,
                       std::span<const uint8_t> pixels, const pc::DacTable& dac,
                       std::string& error) {
  if (width <= 0 || height <= 0 ||
      pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
    error = cannot(path, "no picture to save");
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

bool WavWriter::open(const std::string& path, uint32_t sample_rate, std::string& error) {
  if (!file_.open(path, error)) return false;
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
