#include "host/output_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "host/text.h"

namespace host {

// A folder held open (O_PATH: for its name's sake, not for reading it).
struct OutputTarget::Folder {
  int fd = -1;
  struct stat st {};
  bool proc = false;  // on /proc, whose links lead to open files rather than to names
  Folder() = default;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder() {
    if (fd >= 0) ::close(fd);
  }
};

// A device or FIFO held open by an O_PATH descriptor, or a descriptor of the process's own.
struct OutputTarget::Node {
  int fd = -1;
  bool owned = false;
  Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  ~Node() {
    if (owned && fd >= 0) ::close(fd);
  }
};

std::string cannot_write(const std::string& path, const std::string& why) {
  return "cannot write " + quoted(path, kShownPath) + ": " + why;
}

bool may_follow_link(const struct stat& folder, const struct stat& link, uid_t follower) {
  const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
  return !shared || link.st_uid == follower || link.st_uid == folder.st_uid;
}

namespace {

// The components of a path, without the empty ones and ".".
std::deque<std::string> components(const std::string& path) {
  std::deque<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(at, slash - at);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    at = slash + 1;
  }
  return parts;
}

// An open descriptor of this process named by a path of /proc (what /dev/stdout, /dev/fd/N and
// /proc/self/fd/N lead to), or -1.
int own_descriptor(const std::string& folder, const std::string& name) {
  const std::string mine = "/proc/" + std::to_string(::getpid()) + "/fd";
  if (folder != mine && folder != "/proc/self/fd") return -1;
  if (name.empty() || name.size() > 9 ||
      name.find_first_not_of("0123456789") != std::string::npos) {
    return -1;
  }
  return std::stoi(name);
}

// The name a descriptor's file has now, as /proc tells it.
std::string name_of_descriptor(int fd) {
  std::string name(PATH_MAX, '\0');
  const ssize_t n =
      ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), name.data(), name.size());
  if (n < 0 || static_cast<size_t>(n) >= name.size()) return "";
  name.resize(static_cast<size_t>(n));
  return name;
}

// The folders that outputs lead to, one descriptor each however many outputs are in it.
std::mutex g_folders_lock;
std::map<std::pair<dev_t, ino_t>, std::weak_ptr<const OutputTarget::Folder>> g_folders;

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

// A folder opened as one step of following a path: `name` in `at` (which the walk has found to
// be a folder, not a link).
std::shared_ptr<OutputTarget::Folder> open_folder(int at, const char* name) {
  auto folder = std::make_shared<OutputTarget::Folder>();
  folder->fd = ::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder->fd < 0 || ::fstat(folder->fd, &folder->st) != 0) return nullptr;
  // PROC_SUPER_MAGIC of <linux/magic.h>, which not every C library ships.
  constexpr int kProcSuperMagic = 0x9FA0;
  struct statfs fs {};
  folder->proc = ::fstatfs(folder->fd, &fs) == 0 &&
                 fs.f_type == static_cast<decltype(fs.f_type)>(kProcSuperMagic);
  return folder;
}

// The one descriptor kept for a folder that outputs lead to.
std::shared_ptr<const OutputTarget::Folder> shared_folder(
    std::shared_ptr<OutputTarget::Folder> folder) {
  const std::lock_guard lock(g_folders_lock);
  auto& kept = g_folders[{folder->st.st_dev, folder->st.st_ino}];
  if (auto old = kept.lock()) return old;
  kept = folder;
  return folder;
}

}  // namespace

std::optional<OutputTarget> OutputTarget::find(const std::string& path, std::string& error) {
  auto fail = [&](const std::string& why) -> std::optional<OutputTarget> {
    error = cannot_write(path, why);
    return std::nullopt;
  };
  auto failed = [&]() { return fail(std::strerror(errno)); };
  if (path.empty()) return fail("no file name");

  OutputTarget t;
  t.path_ = path;
  // The path is followed a step at a time, each folder held open, so that every link on the way
  // is seen and judged before it is followed.
  std::deque<std::string> parts = components(path);
  bool must_be_folder = path.back() == '/';
  auto folder = open_folder(AT_FDCWD, path.front() == '/' ? "/" : ".");
  if (!folder) return failed();
  int hops = 0;
  struct stat st {};
  std::string name;
  for (;;) {
    if (parts.empty()) return fail("it is a folder");
    name = std::move(parts.front());
    parts.pop_front();
    const bool last = parts.empty();
    if (name == "..") {
      folder = open_folder(folder->fd, "..");
      if (!folder) return failed();
      continue;
    }
    if (::fstatat(folder->fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT && last && !must_be_folder) break;  // a new file
      return failed();
    }
    if (S_ISLNK(st.st_mode)) {
      if (last && folder->proc) {
        // By its folder's own name: /dev/fd is /proc/self/fd, which is /proc/PID/fd.
        if (const int fd = own_descriptor(name_of_descriptor(folder->fd), name); fd >= 0) {
          const int flags = ::fcntl(fd, F_GETFL);
          if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return fail(std::strerror(EBADF));
          auto node = std::make_shared<Node>();
          node->fd = fd;
          t.node_ = std::move(node);
          t.way_ = Way::kDup;
          t.exists_ = ::fstat(fd, &t.st_) == 0;
          return t;
        }
        // Another program's descriptor: only a device or a FIFO is written there.
        if (::fstatat(folder->fd, name.c_str(), &st, 0) != 0) return failed();
        if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) {
          return fail("it is another program's open file");
        }
        auto node = std::make_shared<Node>();
        node->fd = ::openat(folder->fd, name.c_str(), O_PATH | O_CLOEXEC);
        node->owned = true;
        if (node->fd < 0) return failed();
        if (::access(("/proc/self/fd/" + std::to_string(node->fd)).c_str(), W_OK) != 0) {
          return failed();
        }
        t.node_ = std::move(node);
        t.way_ = Way::kStraight;
        t.exists_ = true;
        t.st_ = st;
        return t;
      }
      if (!may_follow_link(folder->st, st, ::geteuid())) {
        return fail("a link of another user in a shared folder is not followed");
      }
      if (++hops > 40) return fail(std::strerror(ELOOP));
      std::string next(PATH_MAX, '\0');
      const ssize_t n = ::readlinkat(folder->fd, name.c_str(), next.data(), next.size());
      if (n < 0 || static_cast<size_t>(n) >= next.size()) {
        return fail(std::strerror(n < 0 ? errno : ENAMETOOLONG));
      }
      next.resize(static_cast<size_t>(n));
      if (next.empty()) return fail(std::strerror(ENOENT));
      if (last && next.back() == '/') must_be_folder = true;
      std::deque<std::string> more = components(next);
      parts.insert(parts.begin(), more.begin(), more.end());
      if (next.front() == '/') {
        folder = open_folder(AT_FDCWD, "/");
        if (!folder) return failed();
      }
      continue;
    }
    if (!last) {
      if (!S_ISDIR(st.st_mode)) return fail(std::strerror(ENOTDIR));
      folder = open_folder(folder->fd, name.c_str());
      if (!folder) return failed();
      continue;
    }
    t.exists_ = true;
    t.st_ = st;
    break;
  }

  const mode_t m = st.st_mode;
  if (t.exists_) {
    if (S_ISDIR(m)) return fail("it is a folder");
    if (must_be_folder) return fail(std::strerror(ENOTDIR));
    if (S_ISCHR(m) || S_ISFIFO(m)) {
      // Opening a FIFO would wait for its reader, and closing it would end the reader's input:
      // it is held by a descriptor that opens nothing, and opened when the output is.
      if (::faccessat(folder->fd, name.c_str(), W_OK, 0) != 0) return failed();
      auto node = std::make_shared<Node>();
      node->fd = ::openat(folder->fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
      node->owned = true;
      struct stat held {};
      if (node->fd < 0 || ::fstat(node->fd, &held) != 0) return failed();
      if (!same_file(held, st)) return fail("it changed while it was looked at");
      t.node_ = std::move(node);
      t.way_ = Way::kStraight;
      t.folder_ = shared_folder(std::move(folder));
      t.name_ = std::move(name);
      return t;
    }
    if (!S_ISREG(m)) return fail("it is neither a file nor a character device nor a FIFO");
    // Read-only: not even root overwrites it.
    if ((m & 0222) == 0) return fail("the file is read-only");
    if (::geteuid() != 0 && ::faccessat(folder->fd, name.c_str(), W_OK, 0) != 0) return failed();
  }
  t.way_ = t.exists_ && st.st_nlink > 1 ? Way::kCopyInto : Way::kReplace;
  // The folder must take the file under construction.
  int fd = make_unnamed(folder->fd);
  if (fd < 0 && has_no_unnamed_files(errno)) {
    std::string temp;
    fd = make_temp(folder->fd, name, temp);
    if (fd >= 0) ::unlinkat(folder->fd, temp.c_str(), 0);
  }
  if (fd < 0) return failed();
  ::close(fd);
  t.folder_ = shared_folder(std::move(folder));
  t.name_ = std::move(name);
  return t;
}

std::optional<OutputTarget::Place> OutputTarget::place() const {
  if (exists_) {
    if (S_ISCHR(st_.st_mode) && st_.st_rdev == makedev(1, 3)) return std::nullopt;  // /dev/null
    return Place{true, st_.st_dev, st_.st_ino, ""};
  }
  return Place{false, folder_->st.st_dev, folder_->st.st_ino, name_};
}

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
  target_.reset();
}

void set_reader_wait(ReaderWait wait) {
  g_reader_wait = wait;
}

void remove_unfinished_outputs() {
  for (TempSlot& t : g_temps) {
    if (t.used) ::unlinkat(t.folder, t.name, 0);
  }
}

std::string check_writable(const std::string& path) {
  std::string error;
  return OutputTarget::find(path, error) ? "" : error;
}

}  // namespace host
