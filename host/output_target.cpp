#include "host/output_target.h"

#include <fcntl.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "host/output_file.h"
#include "host/text.h"

namespace host {

OutputTarget::Folder::~Folder() {
  if (fd >= 0) ::close(fd);
}

OutputTarget::Node::~Node() {
  if (owned && fd >= 0) ::close(fd);
}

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

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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

// Where a path's walk ended: the folder and the name in it, and what is there.
struct OutputWalk {
  std::shared_ptr<OutputTarget::Folder> folder;
  std::string name;
  struct stat st {};
  bool exists = false;
  bool proc_link = false;       // a link of /proc, which leads to an open file, not to a name
  bool must_be_folder = false;  // the path ends in a slash
};

namespace {

std::string because_of_errno() {
  return std::strerror(errno);
}

// Follows `path` a step at a time, each folder held open, so that every link on the way is seen
// and judged before it is followed. "" or the reason it cannot be followed.
std::string walk(const std::string& path, OutputWalk& w) {
  std::deque<std::string> parts = components(path);
  w.must_be_folder = path.back() == '/';
  w.folder = open_folder(AT_FDCWD, path.front() == '/' ? "/" : ".");
  if (!w.folder) return because_of_errno();
  for (int hops = 0;;) {
    if (parts.empty()) return "it is a folder";
    w.name = std::move(parts.front());
    parts.pop_front();
    const bool last = parts.empty();
    if (w.name == "..") {
      w.folder = open_folder(w.folder->fd, "..");
      if (!w.folder) return because_of_errno();
      continue;
    }
    if (::fstatat(w.folder->fd, w.name.c_str(), &w.st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT && last && !w.must_be_folder) return "";  // a new file
      return because_of_errno();
    }
    if (S_ISLNK(w.st.st_mode) && last && w.folder->proc) {
      w.exists = w.proc_link = true;
      return "";
    }
    if (S_ISLNK(w.st.st_mode)) {
      if (!may_follow_link(w.folder->st, w.st, ::geteuid())) {
        return "a link of another user in a shared folder is not followed";
      }
      if (++hops > 40) return std::strerror(ELOOP);
      std::string next(PATH_MAX, '\0');
      const ssize_t n = ::readlinkat(w.folder->fd, w.name.c_str(), next.data(), next.size());
      if (n < 0 || static_cast<size_t>(n) >= next.size()) {
        return std::strerror(n < 0 ? errno : ENAMETOOLONG);
      }
      next.resize(static_cast<size_t>(n));
      if (next.empty()) return std::strerror(ENOENT);
      if (last && next.back() == '/') w.must_be_folder = true;
      std::deque<std::string> more = components(next);
      parts.insert(parts.begin(), more.begin(), more.end());
      if (next.front() == '/') {
        w.folder = open_folder(AT_FDCWD, "/");
        if (!w.folder) return because_of_errno();
      }
      continue;
    }
    if (last) {
      w.exists = true;
      return "";
    }
    if (!S_ISDIR(w.st.st_mode)) return std::strerror(ENOTDIR);
    w.folder = open_folder(w.folder->fd, w.name.c_str());
    if (!w.folder) return because_of_errno();
  }
}

}  // namespace

std::string OutputTarget::from_proc(OutputWalk& w) {
  // By its folder's own name: /dev/fd is /proc/self/fd, which is /proc/PID/fd.
  auto node = std::make_shared<Node>();
  if (const int fd = own_descriptor(name_of_descriptor(w.folder->fd), w.name); fd >= 0) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return std::strerror(EBADF);
    node->fd = fd;
    way_ = Way::kDup;
    exists_ = ::fstat(fd, &st_) == 0;
    node_ = std::move(node);
    return "";
  }
  // Another program's descriptor: only a device or a FIFO is written there.
  if (::fstatat(w.folder->fd, w.name.c_str(), &st_, 0) != 0) return because_of_errno();
  if (!S_ISCHR(st_.st_mode) && !S_ISFIFO(st_.st_mode)) return "it is another program's open file";
  node->fd = ::openat(w.folder->fd, w.name.c_str(), O_PATH | O_CLOEXEC);
  node->owned = true;
  if (node->fd < 0) return because_of_errno();
  if (::access(("/proc/self/fd/" + std::to_string(node->fd)).c_str(), W_OK) != 0) {
    return because_of_errno();
  }
  way_ = Way::kStraight;
  exists_ = true;
  node_ = std::move(node);
  return "";
}

std::string OutputTarget::settle(OutputWalk& w) {
  exists_ = w.exists;
  st_ = w.st;
  const mode_t m = w.st.st_mode;
  if (w.exists) {
    if (S_ISDIR(m)) return "it is a folder";
    if (w.must_be_folder) return std::strerror(ENOTDIR);
    if (S_ISCHR(m) || S_ISFIFO(m)) {
      // Opening a FIFO would wait for its reader, and closing it would end the reader's input:
      // it is held by a descriptor that opens nothing, and opened when the output is.
      if (::faccessat(w.folder->fd, w.name.c_str(), W_OK, 0) != 0) return because_of_errno();
      auto node = std::make_shared<Node>();
      node->fd = ::openat(w.folder->fd, w.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
      node->owned = true;
      struct stat held {};
      if (node->fd < 0 || ::fstat(node->fd, &held) != 0) return because_of_errno();
      if (!same_file(held, w.st)) return "it changed while it was looked at";
      node_ = std::move(node);
      way_ = Way::kStraight;
      return "";
    }
    if (!S_ISREG(m)) return "it is neither a file nor a character device nor a FIFO";
    // Read-only: not even root overwrites it.
    if ((m & 0222) == 0) return "the file is read-only";
    if (::geteuid() != 0 && ::faccessat(w.folder->fd, w.name.c_str(), W_OK, 0) != 0) {
      return because_of_errno();
    }
  }
  way_ = w.exists && w.st.st_nlink > 1 ? Way::kCopyInto : Way::kReplace;
  // The folder must take the file under construction.
  if (const int e = try_building_in(w.folder->fd, w.name); e != 0) return std::strerror(e);
  return "";
}

std::optional<OutputTarget> OutputTarget::find(const std::string& path, std::string& error) {
  OutputTarget t;
  t.path_ = path;
  OutputWalk w;
  std::string why = path.empty() ? "no file name" : walk(path, w);
  if (why.empty()) why = w.proc_link ? t.from_proc(w) : t.settle(w);
  if (!why.empty()) {
    error = cannot_write(path, why);
    return std::nullopt;
  }
  if (!w.proc_link) {
    t.folder_ = shared_folder(std::move(w.folder));
    t.name_ = std::move(w.name);
  }
  return t;
}

std::optional<OutputTarget::Place> OutputTarget::place() const {
  if (exists_) {
    if (S_ISCHR(st_.st_mode) && st_.st_rdev == makedev(1, 3)) return std::nullopt;  // /dev/null
    return Place{true, st_.st_dev, st_.st_ino, ""};
  }
  return Place{false, folder_->st.st_dev, folder_->st.st_ino, name_};
}

std::string check_writable(const std::string& path) {
  std::string error;
  return OutputTarget::find(path, error) ? "" : error;
}

}  // namespace host
