// The machine's trace of the beam and the timer, which the inside view draws: the retraces, the
// program's waits on input status 1 and its tick handler's runs, and the passes it counts.
#include <gtest/gtest.h>

#include <vector>

#include "pc/api.h"
#include "pc/cost.h"
#include "tests/harness.h"

namespace {

using Kind = pc::BeamActivity::Kind;
using testing_pc::run_on;

std::vector<pc::BeamActivity> of_kind(const std::vector<pc::BeamActivity>& all, Kind kind) {
  std::vector<pc::BeamActivity> out;
  for (const pc::BeamActivity& e : all) {
    if (e.kind == kind) out.push_back(e);
  }
  return out;
}

void wait_vertical() {
  pc::poll(0x3DA, 0x08, 0x00);
  pc::poll(0x3DA, 0x08, 0x08);
}

TEST(BeamActivity, WaitsEndAtTheRetraceAndCountAsPassesUntilTheNextModeSet) {
  pc::Machine m({.command = "TEST", .time_of_day = 0, .opl2 = false});
  testing_pc::Recorder sink;
  // What the trace holds at each retrace the program waits for.
  struct Seen {
    int64_t now;
    uint64_t passes;
    std::vector<pc::BeamActivity> events;
  };
  std::vector<Seen> seen;
  bool waiting = false;
  sink.on_retrace = [&](pc::Machine& mc, uint64_t) {
    if (!waiting) return;
    Seen s{mc.now_ps(), mc.passes(), {}};
    mc.beam_activity(0, s.events);
    seen.push_back(std::move(s));
  };
  uint64_t after_waits = 0, after_mode_set = 0;
  run_on(
      m,
      [&] {
        waiting = true;
        for (int i = 0; i < 4; ++i) {
          wait_vertical();
          pc::cpu(100'000);  // 1.5 ms of work in the pass
        }
        waiting = false;
        after_waits = m.passes();
        pc::Regs r;
        r.ax = 0x0013;
        pc::intr(0x10, r);
        after_mode_set = m.passes();
        return 0;
      },
      &sink);
  EXPECT_EQ(after_waits, 4u);
  EXPECT_EQ(after_mode_set, 0u);
  ASSERT_EQ(seen.size(), 4u);
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    const Seen& s = seen[i];
    // The wait that this retrace ends has not finished yet: it counts once it has.
    EXPECT_EQ(s.passes, i);
    const auto retraces = of_kind(s.events, Kind::kRetrace);
    ASSERT_FALSE(retraces.empty());
    EXPECT_EQ(retraces.back().start_ps, s.now);
    EXPECT_EQ(retraces.back().end_ps, s.now);
    const auto waits = of_kind(s.events, Kind::kRetraceWait);
    ASSERT_FALSE(waits.empty());
    EXPECT_EQ(waits.back().end_ps, -1);
    EXPECT_LT(waits.back().start_ps, s.now);
    // Two waits a pass: the last pass's wait for the retrace ended with the read that saw the
    // retrace before, and this pass's wait for its end found it over in one read (the pass's
    // work took longer than the pulse).
    ASSERT_EQ(waits.size(), 2 * i + 2);
    if (i > 0) {
      EXPECT_EQ(waits[waits.size() - 3].end_ps, seen[i - 1].now + pc::cost::kVgaPort);
      EXPECT_EQ(waits[waits.size() - 2].end_ps,
                waits[waits.size() - 2].start_ps + pc::cost::kVgaPort);
      EXPECT_GT(waits[waits.size() - 2].start_ps, seen[i - 1].now);
    }
  }
}

int g_tick_cycles = 0;
void charged_tick() {
  pc::cpu(static_cast<uint32_t>(g_tick_cycles));
}

TEST(BeamActivity, TheTickHandlerIsTracedFromItsIrqToItsReturnAndNotWithoutOne) {
  pc::Machine m({.command = "TEST", .time_of_day = 0, .opl2 = false});
  g_tick_cycles = 200'000;  // 3 ms
  std::vector<pc::BeamActivity> hooked, unhooked;
  run_on(m, [&] {
    const int64_t start = m.now_ps();
    while (m.now_ps() - start < 1'000'000'000'000) pc::inb(0x3DA);  // 1 s without a handler
    m.beam_activity(0, unhooked);
    pc::set_tick_handler(&charged_tick);
    const int64_t hooked_at = m.now_ps();
    while (m.now_ps() - hooked_at < 1'000'000'000'000) pc::inb(0x3DA);
    pc::set_tick_handler(nullptr);
    m.beam_activity(hooked_at, hooked);
    return 0;
  });
  EXPECT_TRUE(of_kind(unhooked, Kind::kTickHandler).empty());
  const auto ticks = of_kind(hooked, Kind::kTickHandler);
  ASSERT_GE(ticks.size(), 17u);  // 18.2 a second
  ASSERT_LE(ticks.size(), 19u);
  for (const pc::BeamActivity& t : ticks) {
    EXPECT_EQ(t.end_ps - t.start_ps, pc::cost::kTimerIrq + pc::cost::cycles(g_tick_cycles));
  }
  // One PIT period apart, give or take the port read that takes each.
  const int64_t period = 65536 * pc::cost::kPicosecondsPerSecond / 1'193'182;
  for (size_t i = 1; i < ticks.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(ticks[i].start_ps - ticks[i - 1].start_ps),
                static_cast<double>(period), static_cast<double>(pc::cost::kVgaPort));
  }
}

}  // namespace
