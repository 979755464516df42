// Runs a piece of program code on a fresh machine, headless, for tests.
#pragma once

#include <array>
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

// The frame's colours: its own when it has them, otherwise the indices through the DAC.
inline std::vector<uint32_t> colours_of(const pc::Frame& f) {
  if (!f.rgb.empty()) return f.rgb;
  std::array<uint32_t, 256> palette{};
  pc::dac_colours(f.dac, palette);
  std::vector<uint32_t> c(f.pixels.size());
  for (size_t i = 0; i < c.size(); ++i) c[i] = palette[f.pixels[i]];
  return c;
}

}  // namespace testing_pc
