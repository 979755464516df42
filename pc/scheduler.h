// The machine's clock and the events it drives: the start of each vertical retrace (the VGA's)
// and each tick of the PIT. Every access of the program to the machine first runs the events that
// have fallen due, so they happen "between two instructions", as interrupts do.
#pragma once

#include <cstdint>

#include "pc/pit.h"
#include "pc/vga.h"

namespace pc {

class Scheduler {
 public:
  // What the machine does at the events.
  class Events {
   public:
    virtual void retrace() = 0;          // a vertical retrace starts
    virtual void timer_interrupt() = 0;  // IRQ 0, with interrupts off until it returns

   protected:
    ~Events() = default;
  };

  Scheduler(const Vga& vga, Pit& pit, Events& events) : vga_(vga), pit_(pit), events_(events) {}

  // Emulated picoseconds since power-on.
  int64_t now() const { return now_; }
  void charge(int64_t ps) { now_ += ps; }
  // Runs what has fallen due by now.
  void sync() {
    if (now_ >= next_event_) run_events();
  }
  // The program waits (for a key, DOS at its prompt): time passes up to the next event.
  void idle() {
    if (next_event_ > now_) now_ = next_event_;
    sync();
  }
  // The earlier of the next retrace and, with interrupts on, the next tick.
  int64_t next_event() const { return next_event_; }
  // A device may have moved its next event (the VGA's timing registers move the next retrace).
  void reschedule();

 private:
  void run_events();

  const Vga& vga_;
  Pit& pit_;
  Events& events_;
  int64_t now_ = 0;
  int64_t next_event_ = 0;
  bool in_interrupt_ = false;
};

}  // namespace pc
