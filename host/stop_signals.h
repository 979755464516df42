// Ctrl+C, a kill, a hang-up, a broken pipe: while a run goes, every signal that would end the
// process is caught, and the machine is powered off at the next frame, so that the run's files
// are still written whole. A second one (but SIGPIPE) ends the process at once, removing the
// files under construction, and says so. A signal the caller ignores (nohup) stays ignored. The
// file size limit's SIGXFSZ is no stop: the write it comes with fails, as on a full disk.
#pragma once

#include <signal.h>

#include <string>
#include <utility>
#include <vector>

namespace host {

// Catches the signals while it lives, and puts back what was there before. A second signal's line
// names `program` and says which files were kept and which, unfinished, were removed.
class StopSignals {
 public:
  explicit StopSignals(const std::string& program);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  std::vector<std::pair<int, struct sigaction>> old_;
};

// The signal that asked the run to stop, or 0.
int stop_signal();

// A signal as kill -l names it.
std::string signal_name(int n);
// The line a run stopped by signal `n` ends with: "stopped by Ctrl+C" or "stopped by a signal
// (SIGTERM)".
std::string stopped_by(int n);

}  // namespace host
