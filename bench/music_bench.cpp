// Sound synthesis on the emulated OPL2 as a multiple of real time: the intro's module played by
// AdPlug's HSC player into the chip one timer tick at a time, each register write at its own
// emulated moment, the sound taken once per displayed frame as a frontend does.
#include <adplug/hsc.h>
#include <adplug/opl.h>
#include <benchmark/benchmark.h>

#include <vector>

#include "intro/VUX.h"
#include "pc/cost.h"
#include "pc/opl2.h"
#include "tests/module_in_memory.h"

namespace {

constexpr int64_t kSecond = pc::cost::kPicosecondsPerSecond;
constexpr int64_t kTick = 65536 * kSecond / 1193182;
constexpr int64_t kFrame = kSecond / 60;
constexpr int64_t kWrite = 29 * kSecond / 1'000'000;  // a write with its delay reads

class IntoChip : public Copl {
 public:
  IntoChip(pc::Opl2& chip, int64_t& now) : chip_(chip), now_(now) {}
  void write(int reg, int val) override {
    chip_.write_port(0x388, static_cast<uint8_t>(reg), now_);
    chip_.write_port(0x389, static_cast<uint8_t>(val), now_);
    now_ += kWrite;
  }
  void init() override {
    for (int r = 1; r <= 0xF5; ++r) write(r, 0);
  }

 private:
  pc::Opl2& chip_;
  int64_t& now_;
};

void BM_Opl2_PlayModule(benchmark::State& state) {
  const auto rate = static_cast<uint32_t>(state.range(0));
  pc::Opl2 chip(rate);
  int64_t now = 0;
  IntoChip opl(chip, now);
  ChscPlayer player(&opl);
  if (!player.load("music.hsc", testing_pc::ModuleInMemory(intro::music, intro::music_size))) {
    state.SkipWithError("module does not load");
    return;
  }
  std::vector<int16_t> out;
  out.reserve(2 * rate);
  int64_t next_tick = kTick, next_frame = kFrame;
  for (auto _ : state) {
    // One emulated second.
    const int64_t end = now + kSecond;
    while (now < end) {
      if (next_tick <= next_frame) {
        now = next_tick;
        player.update();
        next_tick += kTick;
      } else {
        now = next_frame;
        out.clear();
        chip.take(out, now);
        benchmark::DoNotOptimize(out.data());
        next_frame += kFrame;
      }
    }
  }
  // Emulated seconds of sound per second of host time.
  state.counters["x_realtime"] =
      benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Opl2_PlayModule)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond);

// The empty socket of a machine without a chip: silence of the right length.
void BM_Opl2_EmptySocket(benchmark::State& state) {
  auto socket = pc::Opl2::empty_socket(44100);
  std::vector<int16_t> out;
  int64_t now = 0;
  for (auto _ : state) {
    const int64_t end = now + kSecond;
    while (now < end) {
      now += kFrame;
      out.clear();
      socket->take(out, now);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.counters["x_realtime"] =
      benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Opl2_EmptySocket);

}  // namespace
