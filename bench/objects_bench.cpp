// One frame of the dot object (Rot3d) on the emulated PC: host time per call, the arithmetic for
// 57 dots plus the two copies of page onto the virtual screen, and the emulated time it costs.
#include <benchmark/benchmark.h>

#include "intro/VUX.h"
#include "intro/platform/modex.h"
#include "pc/machine.h"
#include "tests/harness.h"

namespace {

// `morphing`: the schedule kept in a morph, so every call also steps all 171 coordinates.
void run_rot3d(benchmark::State& state, bool morphing) {
  pc::Machine m({.time_of_day = 0});
  int64_t emulated_ps = 0;
  testing_pc::run_on(m, [&] {
    intro::ResetObjects();
    intro::SET_VGA_MODEX(4, 1092, 240, 1);
    intro::MakeSphere();
    intro::RandObj();
    const int64_t start = m.now_ps();
    for (auto _ : state) {
      if (morphing) intro::NextObj = 1;
      intro::Rot3d();
    }
    emulated_ps = m.now_ps() - start;
    return 0;
  });
  // Emulated milliseconds per call on the reference PC, against a 16.7 ms frame.
  state.counters["emulated_ms"] = benchmark::Counter(static_cast<double>(emulated_ps) / 1e9 /
                                                     static_cast<double>(state.iterations()));
}

void BM_Rot3d_Holding(benchmark::State& state) {
  run_rot3d(state, false);
}
void BM_Rot3d_Morphing(benchmark::State& state) {
  run_rot3d(state, true);
}
BENCHMARK(BM_Rot3d_Holding);
BENCHMARK(BM_Rot3d_Morphing);

}  // namespace
