// The intro's main loop on the emulated PC: host time per displayed frame, with and without
// drawing the frames, and the speed of a headless run as a multiple of real time.
#include <benchmark/benchmark.h>

#include "intro/VUX.h"
#include "pc/machine.h"

namespace {

class Sink : public pc::FrameSink {
 public:
  Sink(bool draw, uint64_t frames) : draw_(draw), frames_(frames) {}
  bool wants_frame(uint64_t) override { return draw_; }
  void on_frame(pc::Machine& m, const pc::Frame& f) override {
    if (f.number >= frames_) m.power_off();
  }

 private:
  bool draw_;
  uint64_t frames_;
};

// Runs the intro for 1200 frames (start-up, fade-in, the writer and the dots) per iteration.
void run_intro(benchmark::State& state, bool draw) {
  constexpr uint64_t kFrames = 1200;
  double emulated = 0;
  for (auto _ : state) {
    pc::MachineConfig config{.command = "INTRO", .time_of_day = 0, .opl2 = true};
    config.sound_output = false;  // a headless run that writes no sound
    pc::Machine m(config);
    Sink sink(draw, kFrames);
    m.run(&intro::Program, &sink);
    emulated += static_cast<double>(m.now_ps()) / 1e12;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kFrames));
  // Emulated seconds per host second: the speed as a multiple of real time.
  state.counters["x_realtime"] = benchmark::Counter(emulated, benchmark::Counter::kIsRate);
}

void BM_IntroHeadless(benchmark::State& state) {
  run_intro(state, false);
}
void BM_IntroWithScanOut(benchmark::State& state) {
  run_intro(state, true);
}

BENCHMARK(BM_IntroHeadless)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntroWithScanOut)->Unit(benchmark::kMillisecond);

}  // namespace
