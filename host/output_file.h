// Output files written whole or not at all, at the place their path led to when it was checked.
//
// An output path may name a new or existing file, a symbolic link (followed to its target, as the
// kernel would allow it: not a link of another user in a shared sticky folder), a character
// device or a FIFO (/dev/null, /dev/stdout, a named pipe). A file is written whole or not at all:
// into a temporary file in its folder, then renamed into place with the old file's mode and owner;
// a file with other hard links keeps its links (the finished data is copied into it). A device or
// a FIFO is written straight. A folder, a read-only file, a socket and a block device are refused.
//
// The path is followed once, by OutputTarget::find(), which holds the folder it leads to open:
// what is written later goes where the check found, whatever the path's links say by then.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <functional>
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

  std::string path_;                      // as given, for messages
  std::shared_ptr<const Folder> folder_;  // kReplace, kCopyInto: the folder it is in
  std::string name_;                      // and its name there
  std::shared_ptr<const Node> node_;      // kStraight: the device or FIFO; kDup: the descriptor
  Way way_ = Way::kReplace;
  bool exists_ = false;
  struct stat st_ {};  // what was found there, when it exists
};

// An output file under construction. It takes its final name only in commit(); dropped without
// commit(), it leaves nothing behind (but what was already written into a device or a FIFO).
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens the temporary file, or the device. False with `error` set when that cannot be done.
  bool open(const OutputTarget& target, std::string& error);
  // The same for a path followed now.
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

 private:
  std::optional<OutputTarget> target_;
  std::string temp_name_;  // in the target's folder
  std::FILE* file_ = nullptr;
  bool seekable_ = false;
  long start_ = 0;
  int slot_ = -1;  // where the temporary file is listed for remove_unfinished_outputs()
};

// How an output waits for a FIFO's reader: `stopped` tells when to give up (a signal has come
// since the wait began), `waiting` is told once that it waits. Unset, it waits until a reader
// comes.
struct ReaderWait {
  std::function<bool()> stopped;
  std::function<void(const std::string& path)> waiting;
};
void set_reader_wait(ReaderWait wait);

// Whether `path` can be written, as OutputTarget::find() finds it. Returns "" or the reason it
// cannot.
std::string check_writable(const std::string& path);

// Removes the temporary files of the outputs under construction. Safe in a signal handler.
void remove_unfinished_outputs();

// "cannot write 'PATH': WHY", the line an output's failure is told in.
std::string cannot_write(const std::string& path, const std::string& why);

}  // namespace host
