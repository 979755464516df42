#include "pc/machine.h"

#include <chrono>

#include "pc/impl.h"

namespace pc {

namespace {
// Sets the calling thread's machine for the length of a run.
class CurrentMachine {
 public:
  explicit CurrentMachine(Machine* m) : previous_(t_running) { t_running = &m->impl(); }
  ~CurrentMachine() { t_running = previous_; }
  CurrentMachine(const CurrentMachine&) = delete;
  CurrentMachine& operator=(const CurrentMachine&) = delete;

 private:
  Machine::Impl* previous_;
};
}  // namespace

Machine* Machine::current() {
  return t_running ? &t_running->machine : nullptr;
}

Machine::Machine(MachineConfig config)
    : config_(std::move(config)), impl_(std::make_unique<Impl>(*this)) {}

Machine::~Machine() = default;

Machine::Impl::Impl(Machine& owner) : machine(owner) {
  // Without a chip the socket stays empty: its ports read FFh, and the sound output is silence
  // that keeps pace with the clock all the same.
  opl2 = owner.config_.opl2 ? std::make_unique<Opl2>(owner.config_.sample_rate)
                            : Opl2::empty_socket(owner.config_.sample_rate);
  opl2->set_listened(owner.config_.sound_output);
  epoch_at_power_on = owner.config_.time_of_day
                          ? *owner.config_.time_of_day
                          : std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
}

Vga& Machine::vga() {
  return impl_->vga;
}
Keyboard& Machine::keyboard() {
  return impl_->keyboard;
}
Mouse& Machine::mouse() {
  return impl_->mouse;
}
int64_t Machine::now_ps() const {
  return impl_->now;
}
uint64_t Machine::frames_displayed() const {
  return impl_->frame.number;
}

void Machine::key(uint16_t bios_word) {
  impl_->keyboard.push(bios_word);
}
void Machine::mouse_move(int x, int y) {
  impl_->mouse.move(x, y);
}
void Machine::mouse_button(int button, bool down) {
  impl_->mouse.button(button, down);
}

void Machine::take_samples(std::vector<int16_t>& out) {
  impl_->opl2->take(out, impl_->now);
}

int64_t Machine::Impl::tick_time(uint64_t n) const {
  return static_cast<int64_t>(static_cast<i128>(n) * 65536 * cost::kPicosecondsPerSecond / kPitHz);
}

void Machine::Impl::update_next_event() {
  // With interrupts off (inside a handler) a tick that falls due waits until they are on again.
  next_event =
      in_interrupt ? vga.next_retrace_start() : std::min(vga.next_retrace_start(), next_tick);
}

void Machine::Impl::run_events() {
  for (;;) {
    const int64_t retrace = vga.next_retrace_start();
    const bool tick_due = !in_interrupt && now >= next_tick;
    const bool retrace_due = now >= retrace;
    if (!tick_due && !retrace_due) break;
    if (retrace_due && (!tick_due || retrace <= next_tick)) {
      bool colour = false;
      const uint64_t number = frame.number + 1;
      bool want_next = want_all_frames;
      if (sink) {
        bool c = false;
        want_next = sink->wants_frame(number + 1, c) || want_all_frames;
        colour = c;
      }
      vga.begin_retrace(frame, want_next, colour);
      if (sink) sink->on_frame(machine, frame);
      if (machine.power_off_requested_) {
        machine.powered_off_ = true;
        throw PowerOff{};
      }
    } else {
      // IRQ 0: the BIOS counts the tick and calls int 1Ch. The interrupt controller holds one
      // request: ticks that fall due while one already waits are lost.
      ticks = static_cast<uint64_t>(static_cast<i128>(now) * kPitHz /
                                    (static_cast<i128>(65536) * cost::kPicosecondsPerSecond));
      next_tick = tick_time(ticks + 1);
      in_interrupt = true;
      update_next_event();
      charge(cost::kTimerIrq);
      if (tick_handler) tick_handler();
      in_interrupt = false;
      // After IRET the program gets on with at least one more access before the next request.
      break;
    }
  }
  update_next_event();
}

void Machine::Impl::idle_until_next_event() {
  if (next_event > now) now = next_event;
  sync();
}

int Machine::run(ProgramEntry entry, FrameSink* sink) {
  CurrentMachine current(this);
  Impl& m = *impl_;
  m.sink = sink;
  powered_off_ = false;
  power_off_requested_ = false;
  int code = -1;
  try {
    // Power-on: the BIOS sets text mode 3, the raster starts, DOS shows its prompt and runs the
    // program that was typed there.
    m.next_tick = m.tick_time(1);
    m.set_mode(3);
    m.vga.reset_raster(m.now);
    {
      // Frame 1 starts at power-on: tell the VGA whether to draw it.
      bool colour = false;
      const bool want = sink ? sink->wants_frame(1, colour) : false;
      m.vga.set_frame_wanted(want, colour);
    }
    m.update_next_event();
    m.print("C:\\VUX>");
    m.print(config_.command.c_str());
    m.print("\r\n");
    m.running_program = true;
    try {
      code = entry();
    } catch (const ProgramExit& e) {
      code = e.code;
    }
    m.running_program = false;
    m.tick_handler = nullptr;
    // COMMAND.COM's prompt comes back; the run ends once a whole frame with it has been shown.
    m.print("\r\nC:\\VUX>");
    m.want_all_frames = true;
    const uint64_t shown = m.frame.number;
    // The frame being drawn now began before the prompt: wait for the one after it.
    while (m.frame.number < shown + 2) m.idle_until_next_event();
  } catch (const PowerOff&) {
    m.running_program = false;
  }
  m.sink = nullptr;
  return powered_off_ ? -1 : code;
}

}  // namespace pc
