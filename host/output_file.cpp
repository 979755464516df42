#include "host/output_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include "host/output_report.h"
#include "host/text.h"

namespace host {

namespace {

// The temporary files under construction, for remove_unfinished_outputs(): plain memory that a
// signal handler may read.
constexpr int kTempSlots = 8;
struct TempSlot {
  int folder;
  char name[NAME_MAX + 1];
  volatile std::sig_atomic_t used;
};
TempSlot g_temps[kTempSlots];

int list_temp(int folder, const std::string& name) {
  if (name.size() > NAME_MAX) return -1;
  for (int i = 0; i < kTempSlots; ++i) {
    if (g_temps[i].used) continue;
    g_temps[i].folder = folder;
    std::memcpy(g_temps[i].name, name.c_str(), name.size() + 1);
    g_temps[i].used = 1;
    return i;
  }
  return -1;
}

void unlist_temp(int& slot) {
  if (slot >= 0) g_temps[slot].used = 0;
  slot = -1;
}

// A hidden name beside `name` for a file under construction, within the longest name a folder
// holds: ".NAME.XXXXXX" with six random letters.
std::string hidden_name(const std::string& name, int attempt) {
  constexpr size_t kAdded = 8;  // "." and ".XXXXXX"
  std::string base = name;
  if (base.size() > NAME_MAX - kAdded) base.resize(NAME_MAX - kAdded);
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6] = {};
  if (::getrandom(random, sizeof random, 0) != sizeof random) {
    for (unsigned char& r : random) r = static_cast<unsigned char>(attempt * 7 + ::getpid());
  }
  std::string hidden = "." + base + ".";
  for (const unsigned char r : random) hidden += kLetters[r % (sizeof kLetters - 1)];
  return hidden;
}

// `make(hidden)` under fresh hidden names until one is free; what it returns, or -1 (errno).
template <typename Make>
int under_hidden_name(const std::string& name, std::string& hidden, Make make) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    hidden = hidden_name(name, attempt);
    const int result = make(hidden.c_str());
    if (result >= 0 || errno != EEXIST) return result;
  }
  errno = EEXIST;
  return -1;
}

// A new hidden temporary file beside `name` in `folder`.
int make_temp(int folder, const std::string& name, std::string& temp) {
  return under_hidden_name(name, temp, [&](const char* hidden) {
    return ::openat(folder, hidden, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  });
}

// A file in `folder` that has no name until it is linked into place, so that nothing is left of
// it however the program ends. -1 (errno) where the file system has no such files.
int make_unnamed(int folder) {
  return ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}
bool has_no_unnamed_files(int e) {
  return e == EOPNOTSUPP || e == EISDIR || e == EINVAL;
}

// Gives the unnamed file `fd` the name `name` in `folder`: 0, or -1 (errno; EEXIST when the name
// is taken).
int link_unnamed(int fd, int folder, const char* name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const int linked = ::linkat(AT_FDCWD, self.c_str(), folder, name, AT_SYMLINK_FOLLOW);
  if (linked == 0 || errno != ENOENT) return linked;
  // No /proc: this way takes a privilege that not every user has.
  return ::linkat(fd, "", folder, name, AT_EMPTY_PATH);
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

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Why an output failed: a file that is no longer the one checked is told as such (ESTALE stands
// for it here).
std::string reason(int e) {
  if (e == ESTALE) return "it was replaced after it was checked";
  if (e == EINTR) return "stopped while waiting for a reader";
  return std::strerror(e);
}

ReaderWait g_reader_wait;

// Opens the FIFO behind the O_PATH descriptor `node` for writing, waiting for its reader in a way
// that a signal can end (a blocking open would go on after it). -1 (errno) when it cannot, with
// EINTR when a signal ended the wait.
int open_fifo(int node, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(node);
  const ReaderWait wait = g_reader_wait;
  // A signal that came before (the one that stopped the run) does not end this wait.
  const bool stopped_before = wait.stopped && wait.stopped();
  for (bool told = false;;) {
    const int fd = ::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ENXIO) return -1;  // ENXIO: no reader yet
    if (!stopped_before && wait.stopped && wait.stopped()) {
      errno = EINTR;
      return -1;
    }
    if (!told && wait.waiting) wait.waiting(path);
    told = true;
    const struct timespec pause = {0, 20'000'000};
    ::nanosleep(&pause, nullptr);
  }
}

}  // namespace

OutputFile::~OutputFile() {
  discard();
}

bool OutputFile::open(const std::string& path, std::string& error) {
  discard();
  const std::optional<OutputTarget> target = OutputTarget::find(path, error);
  return target && open(*target, error);
}

bool OutputFile::open(const OutputTarget& target, std::string& error) {
  using Way = OutputTarget::Way;
  discard();
  int fd = -1;
  switch (target.way_) {
    case Way::kReplace:
    case Way::kCopyInto: {
      // Unnamed where the file system allows it, else under a hidden name that a signal's
      // handler removes.
      const int folder = target.folder_->fd;
      fd = make_unnamed(folder);
      if (fd < 0 && has_no_unnamed_files(errno)) {
        fd = make_temp(folder, target.name_, temp_name_);
        if (fd < 0) {
          temp_name_.clear();
          break;
        }
        slot_ = list_temp(folder, temp_name_);
      }
      if (target.way_ == Way::kReplace && target.exists_) {
        // The file keeps its owner and mode (as far as this user may give them).
        if (::fchown(fd, target.st_.st_uid, target.st_.st_gid) != 0) {
          // Another user's file in a folder of ours: it becomes ours.
        }
        ::fchmod(fd, target.st_.st_mode & 07777);
      } else if (target.way_ == Way::kReplace) {
        // The temporary file is private; give it the permissions an ordinary new file gets.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
      }
      break;
    }
    case Way::kStraight: {
      // The very device or FIFO that was checked, opened for writing through its descriptor.
      if (S_ISFIFO(target.st_.st_mode)) {
        fd = open_fifo(target.node_->fd, target.path_);
      } else {
        fd = ::open(("/proc/self/fd/" + std::to_string(target.node_->fd)).c_str(),
                    O_WRONLY | O_NOCTTY | O_CLOEXEC);
      }
      if (fd < 0 && errno == ENOENT && target.folder_) {
        // No /proc: by its name in the folder that was checked, if it is still the same.
        fd = ::openat(target.folder_->fd, target.name_.c_str(),
                      O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !same_file(st, target.st_))) {
          ::close(fd);
          fd = -1;
          errno = ESTALE;
        }
      }
      break;
    }
    case Way::kDup:
      fd = ::fcntl(target.node_->fd, F_DUPFD_CLOEXEC, 0);
      if (fd >= 0 && (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
        ::close(fd);
        fd = -1;
        errno = EBADF;
      }
      break;
  }
  if (fd < 0) {
    error = cannot_write(target.path_, reason(errno));
    return false;
  }
  // Only a file, and one not opened for appending, can have its start written again.
  struct stat st {};
  const int flags = ::fcntl(fd, F_GETFL);
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  seekable_ = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && !(flags & O_APPEND) && at >= 0;
  start_ = seekable_ ? static_cast<long>(at) : 0;
  target_ = target;
  report_ = report_output_opened(
      quoted(target.path(), kShownPath),
      target.way() == OutputTarget::Way::kStraight || target.way() == OutputTarget::Way::kDup);
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    error = cannot_write(target.path_, std::strerror(errno));
    ::close(fd);
    discard();
    return false;
  }
  return true;
}

bool OutputFile::commit(std::string& error) {
  using Way = OutputTarget::Way;
  if (!file_ || !target_) {
    error = cannot_write(target_ ? target_->path_ : "", "not open");
    return false;
  }
  const OutputTarget& t = *target_;
  int failure = 0;
  if (std::fflush(file_) != 0 || std::ferror(file_) != 0) failure = errno ? errno : EIO;
  if (!failure && t.way_ == Way::kCopyInto) {
    // Into the file that was checked, not whatever its name may lead to now.
    const int to = ::openat(t.folder_->fd, t.name_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (to < 0) {
      failure = errno;
    } else if (::fstat(to, &st) != 0 || !same_file(st, t.st_)) {
      failure = ESTALE;
    } else if (::ftruncate(to, 0) != 0 || !copy_file(::fileno(file_), to)) {
      failure = errno ? errno : EIO;
    }
    if (to >= 0 && ::close(to) != 0 && !failure) failure = errno;
  }
  bool placed = false;
  if (!failure && t.way_ == Way::kReplace && temp_name_.empty()) {
    // An unnamed file: a new one takes its name at once; one that replaces a file is linked
    // under a hidden name first, then renamed over it, which no reader sees half done.
    const int fd = ::fileno(file_), folder = t.folder_->fd;
    if (!t.exists_ && link_unnamed(fd, folder, t.name_.c_str()) == 0) {
      placed = true;
    } else if (!t.exists_ && errno != EEXIST) {
      failure = errno;
    } else if (under_hidden_name(t.name_, temp_name_, [&](const char* hidden) {
                 return link_unnamed(fd, folder, hidden);
               }) == 0) {
      slot_ = list_temp(folder, temp_name_);
    } else {
      temp_name_.clear();
      failure = errno;
    }
  }
  if (std::fclose(file_) != 0 && !failure) failure = errno;
  file_ = nullptr;
  if (!failure && t.way_ == Way::kReplace && !placed &&
      ::renameat(t.folder_->fd, temp_name_.c_str(), t.folder_->fd, t.name_.c_str()) != 0) {
    failure = errno;
  }
  if (!temp_name_.empty() && (failure || t.way_ == Way::kCopyInto)) {
    ::unlinkat(t.folder_->fd, temp_name_.c_str(), 0);
  }
  temp_name_.clear();
  unlist_temp(slot_);
  report_output_closed(report_, !failure);
  const std::string path = t.path_;
  target_.reset();
  if (failure) {
    error = cannot_write(path, reason(failure));
    return false;
  }
  return true;
}

void OutputFile::discard() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_name_.empty() && target_ && target_->folder_) {
    ::unlinkat(target_->folder_->fd, temp_name_.c_str(), 0);
  }
  temp_name_.clear();
  unlist_temp(slot_);
  report_output_closed(report_, false);
  target_.reset();
}

int try_building_in(int folder, const std::string& name) {
  int fd = make_unnamed(folder);
  if (fd < 0 && has_no_unnamed_files(errno)) {
    std::string temp;
    fd = make_temp(folder, name, temp);
    if (fd >= 0) ::unlinkat(folder, temp.c_str(), 0);
  }
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

void set_reader_wait(ReaderWait wait) {
  g_reader_wait = wait;
}

void remove_unfinished_outputs() {
  for (TempSlot& t : g_temps) {
    if (t.used) ::unlinkat(t.folder, t.name, 0);
  }
}

int list_unfinished(int folder, const std::string& name) {
  return list_temp(folder, name);
}

void unlist_unfinished(int& slot) {
  unlist_temp(slot);
}

}  // namespace host
