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
  // the capture, e.g. "intro: run.mp4".
  CaptureProgress(std::FILE* out, std::string what, bool terminal);
  CaptureProgress(std::FILE* out, std::string what);

  // After each frame: `frames` displayed so far, `emulated_ps` of the run. The line appears once
  // the capture has taken a second and changes at most a few times a second.
  void update(uint64_t frames, int64_t emulated_ps, Clock::time_point now = Clock::now());
  // The last figures, and the end of the line, if one was shown.
  void finish(Clock::time_point now = Clock::now());

  // "1234 frames, 0:20.6 of the run in 0:03.1 (6.6x real time)"
  static std::string describe(uint64_t frames, int64_t emulated_ps, Clock::duration wall);

 private:
  void show(Clock::time_point now);

  std::FILE* out_;
  std::string what_;
  bool terminal_;
  Clock::time_point started_{}, shown_{};
  bool began_ = false, showing_ = false;
  uint64_t frames_ = 0;
  int64_t emulated_ps_ = 0;
};

}  // namespace host
