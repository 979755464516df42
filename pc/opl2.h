// The OPL2 FM chip (YM3812) at ports 388h (index, status) and 389h (data).
//
// The sound comes from Nuked OPL3 as AdPlug ships it, run in its OPL2-compatible mode and
// synthesised by sample count from the machine's clock: a register write at time t first renders
// every sample due before t, so a note starts on the sample where the program keyed it. The two
// timers and the status register, which the sound core does not model, are the YM3812's own, so
// the usual detection through the ports works. While the core is at rest (see opl2.cpp) its
// silence is written out without running it, sample for sample what it would have made.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "pc/port_device.h"

namespace pc {

class Opl2 final : public PortDevice {
 public:
  explicit Opl2(uint32_t sample_rate);
  // An empty socket: no chip. Reads give FFh, writes go nowhere, and the sound output is
  // silence that keeps pace with the clock all the same.
  static std::unique_ptr<Opl2> empty_socket(uint32_t sample_rate);
  ~Opl2();
  Opl2(const Opl2&) = delete;
  Opl2& operator=(const Opl2&) = delete;

  // Port access at emulated time `now` (picoseconds since power-on; never decreasing).
  uint8_t read_port(uint16_t port, int64_t now) override;
  void write_port(uint16_t port, uint8_t value, int64_t now) override;
  // Synthesises the sound up to `now` and appends everything not yet taken, as interleaved
  // 16-bit stereo frames at the configured rate.
  void take(std::vector<int16_t>& out, int64_t now);

  bool present() const { return chip_ != nullptr; }
  // Whether anybody listens: without a listener the register stream still reaches the chip, but
  // no samples are made (a headless run that writes no sound). A listener may come later: the
  // sound starts then from the registers as they stand, each note from where it was keyed.
  void set_listened(bool listened) { listened_ = listened; }
  // The value last written to a register (for tests and tools; the chip itself has no way to
  // read its registers back).
  uint8_t reg(uint8_t index) const { return regs_[index]; }
  // Frames synthesised since power-on, and how many of them the sound core computed (the rest
  // were silence it was known to make).
  int64_t frames() const { return frames_; }
  int64_t frames_computed() const { return frames_computed_; }
  // Called with every register write the chip takes, at the emulated time it takes it (for
  // tests and tools that follow the register stream).
  using WriteLog = std::function<void(uint8_t index, uint8_t value, int64_t now)>;
  void set_write_log(WriteLog log) { write_log_ = std::move(log); }

 private:
  struct Absent {};
  Opl2(uint32_t sample_rate, Absent);

  // Timer 1 counts in 80 us steps, timer 2 in 320 us steps, each from its preset up to 256.
  struct Timer {
    int64_t step_ps = 0;
    uint8_t preset = 0;
    bool running = false;
    bool masked = false;
    bool expired = false;  // the status flag; stays up until reset through register 04h
    int64_t next = 0;      // when the running count next overflows
    int64_t period() const { return (256 - preset) * step_ps; }
  };

  void render_to(int64_t now);
  void run_timers(int64_t now);
  void write_timer_control(uint8_t value, int64_t now);

  uint32_t rate_;
  struct Core;  // the sound core's state
  std::unique_ptr<Core> chip_;
  uint8_t index_ = 0;
  std::array<uint8_t, 256> regs_{};
  Timer timer1_, timer2_;
  int64_t frames_ = 0;
  int64_t frames_computed_ = 0;
  bool listened_ = true;
  WriteLog write_log_;
  std::vector<int16_t> pending_;  // synthesised, not yet taken
};

}  // namespace pc
