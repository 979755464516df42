// Output files written whole or not at all, at the place their path led to when it was checked
// (host/output_target.h).
//
// An output path may name a new or existing file, a symbolic link (followed to its target), a
// character device or a FIFO (/dev/null, /dev/stdout, a named pipe). A file is written whole or
// not at all: into a file without a name in its folder (or a hidden temporary file where the file
// system has none), which takes its name, or is renamed over the old file with its mode and
// owner, when it is complete; a file with other hard links keeps its links (the finished data is
// copied into it). A device or a FIFO is written straight. A folder, a read-only file, a socket
// and a block device are refused.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "host/output_target.h"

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
  int slot_ = -1;    // where the temporary file is listed for remove_unfinished_outputs()
  int report_ = -1;  // where it is listed for describe_outputs()
};

// How an output waits for a FIFO's reader: `stopped` tells when to give up (a signal has come
// since the wait began), `waiting` is told once that it waits. Unset, it waits until a reader
// comes.
struct ReaderWait {
  std::function<bool()> stopped;
  std::function<void(const std::string& path)> waiting;
};
void set_reader_wait(ReaderWait wait);

// Removes the temporary files of the outputs under construction. Safe in a signal handler.
void remove_unfinished_outputs();

// Whether a file can be built beside `name` in the folder `folder` (a descriptor): one is made
// and dropped. 0, or the errno that says why not.
int try_building_in(int folder, const std::string& name);

// Lists the file `name` in the folder held open by `folder` (a name kept for an output under
// construction) for remove_unfinished_outputs() to remove too, until it is unlisted. Returns the
// slot it is listed in, or -1 when no slot is free.
int list_unfinished(int folder, const std::string& name);
void unlist_unfinished(int& slot);

}  // namespace host
