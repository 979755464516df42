#include "pc/scheduler.h"

#include <algorithm>

namespace pc {

void Scheduler::reschedule() {
  // With interrupts off (inside a handler) a tick that falls due waits until they are on again.
  const int64_t retrace = vga_.next_retrace_start();
  next_event_ = in_interrupt_ ? retrace : std::min(retrace, pit_.next_tick());
}

void Scheduler::run_events() {
  for (;;) {
    const int64_t retrace = vga_.next_retrace_start();
    const bool tick_due = !in_interrupt_ && now_ >= pit_.next_tick();
    const bool retrace_due = now_ >= retrace;
    if (!tick_due && !retrace_due) break;
    if (retrace_due && (!tick_due || retrace <= pit_.next_tick())) {
      events_.retrace();
    } else {
      pit_.take_tick(now_);
      in_interrupt_ = true;
      reschedule();
      events_.timer_interrupt();
      in_interrupt_ = false;
      // After IRET the program gets on with at least one more access before the next request.
      break;
    }
  }
  reschedule();
}

}  // namespace pc
