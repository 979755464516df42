// How far a long headless capture has got, on one line of a terminal that is rewritten in place.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace host {

class CaptureProgress {
 public:
  using Clock = std::chrono::steady_clock;

  // Writes to `out` only when `terminal` (by default: when `out` is a terminal). `what` names
  // the capture, e.g. "intro: run.mp4". The line is fitted to `columns` characters, by default
  // to the terminal's width as it is at each update.
  CaptureProgress(std::FILE* out, std::string what, bool terminal, int columns = 0);
  CaptureProgress(std::FILE* out, std::string what);

  // After each frame: `frames` displayed so far, `emulated_ps` of the run. The line appears once
  // the capture has taken a second and changes at most a few times a second.
  void update(uint64_t frames, int64_t emulated_ps, Clock::time_point now = Clock::now());
  // The last figures, and the end of the line, if one was shown.
  void finish(Clock::time_point now = Clock::now());

  // "1234 frames, 0:20.6 of the run in 0:03.1 (6.6x real time)"; `brief`: "1234 frames, 0:20.6
  // in 0:03.1, 6.6x".
  static std::string describe(uint64_t frames, int64_t emulated_ps, Clock::duration wall,
                              bool brief = false);
  // "WHAT: FIGURES" in at most `columns` - 1 characters, so that a terminal never wraps it onto a
  // second line: the figures told briefly where the whole line does not fit, then the name cut
  // short from its start, then the figures cut at the end.
  static std::string fit(const std::string& what, uint64_t frames, int64_t emulated_ps,
                         Clock::duration wall, int columns);

 private:
  void show(Clock::time_point now);

  std::FILE* out_;
  std::string what_;
  bool terminal_;
  int columns_;
  Clock::time_point started_{}, shown_{};
  bool began_ = false, showing_ = false;
  uint64_t frames_ = 0;
  int64_t emulated_ps_ = 0;
};

}  // namespace host
