// The HSC player on the emulated PC, playing the intro's module: host time for each timer tick
// it plays, and the emulated time its tick handler takes (register writes with their delay reads:
// what the player costs the intro on the reference PC).
#include <benchmark/benchmark.h>

#include "intro/VUX.h"
#include "intro/platform/hscplayer.h"
#include "pc/api.h"
#include "pc/machine.h"

namespace {

benchmark::State* g_state = nullptr;
pc::TickHandler g_player = nullptr;
int64_t g_in_handler = 0;  // emulated picoseconds spent in the player's tick handler
int64_t g_longest = 0;

pc::Machine& machine() {
  return *pc::Machine::current();
}

void Timed() {
  const int64_t t0 = machine().now_ps();
  g_player();
  const int64_t spent = machine().now_ps() - t0;
  g_in_handler += spent;
  if (spent > g_longest) g_longest = spent;
}

int Play() {
  pc::Regs start;
  start.set_ah(0);
  start.data = intro::music;
  intro::HSCPLAYER(start);
  g_player = pc::set_tick_handler(&Timed);
  for (auto _ : *g_state) {
    // One tick, the program touching the machine once per emulated millisecond meanwhile.
    const uint64_t tick = machine().timer_ticks();
    while (machine().timer_ticks() == tick) {
      pc::cpu(66'667);
      pc::inb(0x61);
    }
  }
  pc::set_tick_handler(g_player);
  pc::Regs stop;
  stop.set_ah(2);
  intro::HSCPLAYER(stop);
  return 0;
}

void BM_HscPlayer_Tick(benchmark::State& state) {
  intro::ResetHSCPLAYER();
  g_state = &state;
  g_in_handler = g_longest = 0;
  pc::Machine m({.time_of_day = 0, .sound_output = false});
  m.run(&Play, nullptr);
  intro::ResetHSCPLAYER();
  const double ticks = static_cast<double>(state.iterations());
  state.counters["handler_us_per_tick"] = static_cast<double>(g_in_handler) / 1e6 / ticks;
  state.counters["longest_handler_us"] = static_cast<double>(g_longest) / 1e6;
}
BENCHMARK(BM_HscPlayer_Tick)->Unit(benchmark::kMicrosecond);

}  // namespace
