#include "pc/board.h"

#include <chrono>

#include "pc/cost.h"
#include "pc/machine.h"
#include "pc/vga_registers.h"

namespace pc {

namespace {

// Without a chip the socket stays empty: its ports read FFh, and the sound output is silence
// that keeps pace with the clock all the same.
std::unique_ptr<Opl2> socket(const MachineConfig& config) {
  auto chip = config.opl2 ? std::make_unique<Opl2>(config.sample_rate)
                          : Opl2::empty_socket(config.sample_rate);
  chip->set_listened(config.sound_output);
  return chip;
}

}  // namespace

Board::Board(Machine& owner, const MachineConfig& config)
    : machine(owner), opl2(socket(config)), command_(config.command) {
  epoch_at_power_on = config.time_of_day ? *config.time_of_day
                                         : std::chrono::duration_cast<std::chrono::seconds>(
                                               std::chrono::system_clock::now().time_since_epoch())
                                               .count();
  ports.attach(vga::kFirstPort, vga::kLastPort, vga, cost::kVgaPort);
  ports.attach(0x388, 0x389, *opl2, cost::kIsaPort);
}

void Board::retrace() {
  bool want_next = want_all_frames_;
  if (sink_) want_next = sink_->wants_frame(frame.number + 2) || want_all_frames_;
  vga.begin_retrace(frame, want_next);
  beam_log.mark(BeamActivity::Kind::kRetrace, clock.now());
  if (sink_) sink_->on_frame(machine, frame);
  if (power_off_requested) {
    powered_off = true;
    throw PowerOff{};
  }
}

void Board::timer_interrupt() {
  // IRQ 0: the BIOS counts the tick and calls int 1Ch.
  if (!bios.tick_hooked()) return bios.timer_interrupt();
  const uint64_t traced = beam_log.begin(BeamActivity::Kind::kTickHandler, clock.now());
  bios.timer_interrupt();
  beam_log.end(traced, clock.now());
}

void Board::intr(uint8_t vector, Regs& r) {
  clock.charge(cost::kIntCall);
  switch (vector) {
    case 0x10:
      if (r.ah() == 0x00) beam_log.mode_set();
      bios.video_service(r);
      break;
    case 0x16:
      bios.keyboard_service(r);
      break;
    case 0x21:
      dos.service(r);
      break;
    case 0x33:
      clock.charge(mouse.service(r, bios.video_mode()));
      break;
    default:
      break;
  }
}

int Board::run(int (*entry)(), FrameSink* sink) {
  sink_ = sink;
  int code = -1;
  try {
    // Power-on: the BIOS sets text mode 3, the raster starts, DOS shows its prompt and runs the
    // program that was typed there.
    bios.set_mode(3);
    vga.power_on(clock.now());
    // Frame 1 starts at power-on: tell the VGA whether to draw it.
    vga.set_frame_wanted(sink && sink->wants_frame(1));
    clock.reschedule();
    dos.print("C:\\VUX>");
    dos.print(command_.c_str());
    dos.print("\r\n");
    try {
      code = entry();
    } catch (const ProgramExit& e) {
      code = e.code;
    }
    // COMMAND.COM takes its vectors back and its prompt comes back; the run ends once a whole
    // frame with it has been shown.
    bios.set_tick_hook(nullptr);
    dos.print("\r\nC:\\VUX>");
    want_all_frames_ = true;
    const uint64_t shown = frame.number;
    // The frame being drawn now began before the prompt: wait for the one after it.
    while (frame.number < shown + 2) clock.idle();
  } catch (const PowerOff&) {
  }
  sink_ = nullptr;
  return powered_off ? -1 : code;
}

}  // namespace pc
