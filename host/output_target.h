// Where an output path leads, found once: the path followed a step at a time, every link judged
// before it is followed (as the kernel would allow it: not a link of another user in a shared
// sticky folder), and the folder it leads to held open, so that what is written later goes where
// the check found, whatever the path's links say by then. What is written there, and how, is
// host/output_file.h's.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>
#include <tuple>

namespace host {

// Whether a symbolic link in `folder` may be followed by the user `follower`: not when the folder
// is sticky and writable by everyone (such as /tmp) and the link belongs to neither the follower
// nor the folder's owner, which is the rule of Linux's fs.protected_symlinks, kept here whatever
// the system's setting, since another user's link there may lead anywhere.
bool may_follow_link(const struct stat& folder, const struct stat& link, uid_t follower);

struct OutputWalk;

// Where an output path leads and how it is written there, found once.
class OutputTarget {
 public:
  // How the target is written.
  enum class Way {
    kReplace,   // a new file, or a file of one link: a temporary file renamed over it
    kCopyInto,  // a file of several hard links: a temporary file copied into it
    kStraight,  // a character device or a FIFO, opened as it is
    kDup,       // an open descriptor of this process (/dev/stdout, /dev/fd/N): a copy of it
  };

  // Follows `path` and tries that its place can be written, without writing anything there: by
  // creating (and removing) a file beside it, or by looking at the device. nullopt with `error`
  // set when it cannot be written.
  static std::optional<OutputTarget> find(const std::string& path, std::string& error);

  const std::string& path() const { return path_; }
  Way way() const { return way_; }

  // Where the target leads, for telling two outputs of one file apart from two files: an existing
  // file (or device, FIFO, pipe) by its inode, a new file by its folder and name. nullopt for the
  // null device, which any number of outputs may share.
  struct Place {
    bool exists;
    dev_t dev;
    ino_t ino;
    std::string name;  // a new file's
    // In an order of their own, for a map (spelled out: not every C++ library orders strings
    // with <=> yet).
    friend bool operator<(const Place& a, const Place& b) {
      return std::tie(a.exists, a.dev, a.ino, a.name) < std::tie(b.exists, b.dev, b.ino, b.name);
    }
  };
  std::optional<Place> place() const;

  // What a target holds open: the folder it is in, the device or the descriptor.
  struct Folder;
  struct Node;

 private:
  friend class OutputFile;
  // The last steps of find(), from where the path's walk ended: "" or why it cannot be written.
  std::string from_proc(OutputWalk& w);
  std::string settle(OutputWalk& w);

  std::string path_;                      // as given, for messages
  std::shared_ptr<const Folder> folder_;  // kReplace, kCopyInto: the folder it is in
  std::string name_;                      // and its name there
  std::shared_ptr<const Node> node_;      // kStraight: the device or FIFO; kDup: the descriptor
  Way way_ = Way::kReplace;
  bool exists_ = false;
  struct stat st_ {};  // what was found there, when it exists
};

// What a target holds open.
struct OutputTarget::Folder {
  int fd = -1;  // O_PATH: for the folder's name's sake, not for reading it
  struct stat st {};
  bool proc = false;  // on /proc, whose links lead to open files rather than to names
  Folder() = default;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();
};
struct OutputTarget::Node {
  int fd = -1;  // a device or FIFO by an O_PATH descriptor, or a descriptor of the process's own
  bool owned = false;
  Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  ~Node();
};

// Whether `path` can be written, as OutputTarget::find() finds it. Returns "" or the reason it
// cannot.
std::string check_writable(const std::string& path);

// "cannot write 'PATH': WHY", the line an output's failure is told in.
std::string cannot_write(const std::string& path, const std::string& why);

}  // namespace host
