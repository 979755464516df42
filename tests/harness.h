// Runs a piece of program code on a fresh machine, headless, for tests; keys for it to read.
#pragma once

#include <functional>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "pc/api.h"
#include "pc/keys.h"
#include "pc/machine.h"

namespace testing_pc {

// Collects the frames a test asks for.
class Recorder : public pc::FrameSink {
 public:
  // Frames to keep: all of them, or those for which `keep` says yes.
  std::function<bool(uint64_t)> keep = [](uint64_t) { return false; };
  uint64_t power_off_at = 0;  // 0: never
  std::vector<pc::Frame> frames;
  std::function<void(pc::Machine&, uint64_t)> on_retrace;  // input for that frame

  bool wants_frame(uint64_t number) override { return keep(number); }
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

// A user tick handler that counts its calls, and a look at the handler installed.
inline int sentinel_calls = 0;
inline void Sentinel() {
  ++sentinel_calls;
}
inline pc::TickHandler current_handler() {
  const pc::TickHandler h = pc::set_tick_handler(nullptr);
  pc::set_tick_handler(h);
  return h;
}

// Keys pressed in order and let go in the opposite order: {LeftShift, A} types a capital A.
inline void press(pc::Machine& m, std::initializer_list<pc::Key> keys) {
  for (const pc::Key k : keys) m.key({k, true});
  for (auto k = std::rbegin(keys); k != std::rend(keys); ++k) m.key({*k, false});
}

inline void strokes(pc::Machine& m, const std::vector<pc::KeyStroke>& strokes) {
  for (const pc::KeyStroke& s : strokes) m.key(s);
}

// The words the BIOS stores for what `keys` does on a fresh machine, as the enhanced keyboard
// functions read them (int 16h AH=11h, AH=10h).
inline std::vector<uint16_t> stored_words(const std::function<void(pc::Machine&)>& keys) {
  pc::Machine m({.command = "TEST", .time_of_day = 0, .opl2 = false});
  std::vector<uint16_t> words;
  run_on(m, [&] {
    keys(m);
    for (;;) {
      pc::Regs r;
      r.set_ah(0x11);
      pc::intr(0x16, r);
      if (r.zero()) break;
      r.set_ah(0x10);
      pc::intr(0x16, r);
      words.push_back(r.ax);
    }
    return 0;
  });
  return words;
}

}  // namespace testing_pc
