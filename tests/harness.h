// Runs a piece of program code on a fresh machine, headless, for tests.
#pragma once

#include <functional>
#include <vector>

#include "pc/impl.h"
#include "pc/machine.h"

namespace testing_pc {

// Collects the frames a test asks for.
class Recorder : public pc::FrameSink {
 public:
  // Frames to keep: all of them, or those for which `keep` says yes.
  std::function<bool(uint64_t)> keep = [](uint64_t) { return false; };
  bool colour = false;
  uint64_t power_off_at = 0;  // 0: never
  std::vector<pc::Frame> frames;
  std::function<void(pc::Machine&, uint64_t)> on_retrace;  // input for that frame

  bool wants_frame(uint64_t number, bool& c) override {
    c = colour;
    return keep(number);
  }
  void on_frame(pc::Machine& m, const pc::Frame& f) override {
    if (keep(f.number)) frames.push_back(f);
    if (on_retrace) on_retrace(m, f.number);
    if (power_off_at && f.number >= power_off_at) m.power_off();
  }
};

// The body runs as the program; the return value is the run's result.
inline thread_local std::function<int()> g_body;
inline int body_entry() {
  return g_body ? g_body() : 0;
}

inline int run_on(pc::Machine& machine, std::function<int()> body, pc::FrameSink* sink = nullptr) {
  g_body = std::move(body);
  const int r = machine.run(&body_entry, sink);
  g_body = nullptr;
  return r;
}

}  // namespace testing_pc
