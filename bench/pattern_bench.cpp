// The pattern program's work on the emulated PC: a generator's whole picture and one animator
// frame. Host time per call, and the emulated time the call costs on the reference PC, so the
// ratio says how much faster than the real machine a run can go.
#include <benchmark/benchmark.h>

#include <chrono>

#include "pattern/pattern.h"
#include "pc/api.h"
#include "pc/machine.h"
#include "tests/harness.h"

namespace {

// Draws every displayed frame, as a window or a capture would.
class DrawAll : public pc::FrameSink {
 public:
  bool wants_frame(uint64_t) override { return true; }
  void on_frame(pc::Machine&, const pc::Frame&) override {}
};

// Runs `call` once per iteration as a program in mode 13h; `draw`: scan the frames out too.
template <typename Call>
void run_in_mode13(benchmark::State& state, bool draw, Call call) {
  pc::Machine m({.command = "PATTERN", .time_of_day = 0});
  DrawAll sink;
  int64_t emulated_ps = 0;
  double host_s = 0;
  testing_pc::run_on(
      m,
      [&] {
        pc::Regs r;
        r.ax = 0x0013;
        pc::intr(0x10, r);
        m.mouse_move(100, 50);
        m.mouse_button(0, true);  // an animator returns after one frame
        const int64_t start = m.now_ps();
        const auto host_start = std::chrono::steady_clock::now();
        for (auto _ : state) call();
        host_s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - host_start).count();
        emulated_ps = m.now_ps() - start;
        return 0;
      },
      draw ? &sink : nullptr);
  const double n = static_cast<double>(state.iterations());
  const double emulated_s = static_cast<double>(emulated_ps) / 1e12;
  state.counters["emulated_ms"] = benchmark::Counter(emulated_s * 1e3 / n);
  // Host time per emulated time: below 1, a run keeps ahead of the real machine.
  state.counters["host_per_emulated"] = benchmark::Counter(host_s / emulated_s);
}

void BM_DrawProduct(benchmark::State& state) {
  run_in_mode13(state, state.range(0) != 0, [] { pattern::DrawProduct(pattern::ScreenSegment); });
}
void BM_DrawSquares(benchmark::State& state) {
  run_in_mode13(state, state.range(0) != 0, [] { pattern::DrawSquares(pattern::ScreenSegment); });
}
void BM_DrawAnd(benchmark::State& state) {
  run_in_mode13(state, state.range(0) != 0, [] { pattern::DrawAnd(pattern::ScreenSegment); });
}
void BM_AnimateBlue(benchmark::State& state) {
  run_in_mode13(state, state.range(0) != 0, [] { pattern::AnimateBlue(); });
}
void BM_AnimateReplaceChannel(benchmark::State& state) {
  run_in_mode13(state, state.range(0) != 0, [] { pattern::AnimateReplaceChannel(); });
}

// Argument: 0 headless with no frame drawn, 1 every frame drawn.
BENCHMARK(BM_DrawProduct)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawSquares)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawAnd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnimateBlue)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimateReplaceChannel)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
