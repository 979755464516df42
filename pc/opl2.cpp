#include "pc/opl2.h"

extern "C" {
#include <adplug/nukedopl.h>
}

#include <algorithm>

#include "pc/cost.h"

namespace pc {

struct Opl2::Core {
  opl3_chip chip;
};

namespace {
constexpr int64_t kMicrosecond = 1'000'000;  // picoseconds
// Status bits: IRQ (an unmasked timer has expired), timer 1 expired, timer 2 expired. An OPL2
// answers with bits 1 and 2 set as well (an OPL3 leaves them clear).
constexpr uint8_t kStatusIrq = 0x80, kStatusTimer1 = 0x40, kStatusTimer2 = 0x20;
constexpr uint8_t kStatusOpl2 = 0x06;
// Longest piece synthesised at once, in frames (the rest follows in further pieces).
constexpr int64_t kPiece = 4096;

// The fraction bits of the core's resampler counter.
constexpr int kResampleFraction = 10;

// Whether the core is at rest: it makes zeros and changes nothing but its counters until the next
// register write. Every operator's envelope is off at full attenuation, so its level is zero; its
// phase does not move (no F-number) and lies in the first quarter of the wave, where no waveform
// is negative (an operator at rest still gives -1 on the negative half of its wave, the sign of
// the chip's ones'-complement output); nothing is fed back or passed on; the rhythm section, whose
// phases come from the noise, is off; no write waits in the core's buffer; and the mix and the
// resampler hold silence.
bool at_rest(const opl3_chip& c) {
  constexpr uint8_t kEnvelopeOff = 0;
  if ((c.rhy & 0x20) || (c.writebuf[c.writebuf_cur].reg & 0x200)) return false;
  if (c.mixbuff[0] || c.mixbuff[1] || c.samples[0] || c.samples[1] || c.oldsamples[0] ||
      c.oldsamples[1]) {
    return false;
  }
  for (const opl3_slot& slot : c.slot) {
    if (slot.eg_gen != kEnvelopeOff || slot.eg_rout != 0x1FF || slot.channel->f_num != 0 ||
        ((slot.pg_phase >> 9) & 0x300) != 0 || slot.out || slot.prout || slot.fbmod) {
      return false;
    }
  }
  return true;
}

// `frames` output frames of a core at rest: the zeros it would write, and its counters moved on
// as its own sample loop moves them (the resampler, the timer with the tremolo and vibrato
// positions it steps, the noise generator, the write buffer's clock).
void rest(opl3_chip& c, int64_t frames, int16_t* out) {
  std::fill_n(out, 2 * frames, int16_t{0});
  int64_t samples = 0;
  for (int64_t i = 0; i < frames; ++i) {
    for (; c.samplecnt >= c.rateratio; c.samplecnt -= c.rateratio) ++samples;
    c.samplecnt += 1 << kResampleFraction;
  }
  if (samples == 0) return;
  for (int64_t i = 0; i < samples; ++i) {
    if (c.noise & 1) c.noise ^= 0x800302;
    c.noise >>= 1;
  }
  // The tremolo steps when the timer's low 6 bits are all ones, the vibrato at 10 bits.
  const int64_t from = c.timer, to = from + samples;
  c.tremolopos = static_cast<uint8_t>((c.tremolopos + (to >> 6) - (from >> 6)) % 210);
  c.tremolo = static_cast<uint8_t>((c.tremolopos < 105 ? c.tremolopos : 210 - c.tremolopos) >>
                                   c.tremoloshift);
  c.vibpos = static_cast<uint8_t>((c.vibpos + (to >> 10) - (from >> 10)) & 7);
  c.timer = static_cast<uint16_t>(to);
  c.writebuf_samplecnt += static_cast<uint64_t>(samples);
}
}  // namespace

Opl2::Opl2(uint32_t sample_rate) : rate_(sample_rate), chip_(std::make_unique<Core>()) {
  OPL3_Reset(&chip_->chip, sample_rate);
  timer1_.step_ps = 80 * kMicrosecond;
  timer2_.step_ps = 320 * kMicrosecond;
}

Opl2::Opl2(uint32_t sample_rate, Absent) : rate_(sample_rate) {}

std::unique_ptr<Opl2> Opl2::empty_socket(uint32_t sample_rate) {
  return std::unique_ptr<Opl2>(new Opl2(sample_rate, Absent{}));
}

Opl2::~Opl2() = default;

void Opl2::render_to(int64_t now) {
  const int64_t due =
      static_cast<int64_t>(static_cast<i128>(now) * rate_ / cost::kPicosecondsPerSecond);
  if (!listened_) {
    frames_ = std::max(frames_, due);
    return;
  }
  while (frames_ < due) {
    const int64_t n = std::min(due - frames_, kPiece);
    const size_t at = pending_.size();
    pending_.resize(at + static_cast<size_t>(2 * n));
    if (chip_ && at_rest(chip_->chip)) {
      rest(chip_->chip, n, pending_.data() + at);
    } else if (chip_) {
      OPL3_GenerateStream(&chip_->chip, pending_.data() + at, static_cast<uint32_t>(n));
      frames_computed_ += n;
    }
    frames_ += n;
  }
}

void Opl2::run_timers(int64_t now) {
  for (Timer* t : {&timer1_, &timer2_}) {
    if (!t->running || now < t->next) continue;
    // The count overflowed once or more since: it reloads its preset each time.
    const int64_t p = t->period();
    t->next += ((now - t->next) / p + 1) * p;
    if (!t->masked) t->expired = true;
  }
}

void Opl2::write_timer_control(uint8_t value, int64_t now) {
  run_timers(now);
  if (value & 0x80) {
    // Reset of the status flags; the other bits of this write are ignored.
    timer1_.expired = timer2_.expired = false;
    return;
  }
  timer1_.masked = (value & 0x40) != 0;
  timer2_.masked = (value & 0x20) != 0;
  const bool start[2] = {(value & 0x01) != 0, (value & 0x02) != 0};
  Timer* timers[2] = {&timer1_, &timer2_};
  for (int i = 0; i < 2; ++i) {
    Timer& t = *timers[i];
    if (start[i] && !t.running) {
      t.running = true;  // loads the preset and counts from there
      t.next = now + t.period();
    } else if (!start[i]) {
      t.running = false;
    }
  }
}

uint8_t Opl2::read_port(uint16_t port, int64_t now) {
  if (!chip_ || port != 0x388) return 0xFF;
  run_timers(now);
  uint8_t s = kStatusOpl2;
  if (timer1_.expired) s |= kStatusTimer1;
  if (timer2_.expired) s |= kStatusTimer2;
  if (timer1_.expired || timer2_.expired) s |= kStatusIrq;
  return s;
}

void Opl2::write_port(uint16_t port, uint8_t value, int64_t now) {
  if (!chip_) return;
  if (port == 0x388) {
    index_ = value;
    return;
  }
  if (port != 0x389) return;
  regs_[index_] = value;
  if (write_log_) write_log_(index_, value, now);
  switch (index_) {
    case 0x02:
      run_timers(now);
      timer1_.preset = value;
      return;
    case 0x03:
      run_timers(now);
      timer2_.preset = value;
      return;
    case 0x04:
      write_timer_control(value, now);
      return;
    default:
      break;
  }
  // Everything up to this moment sounds as the registers were; the change starts here. A core
  // that is not running takes it at once: its write buffer keeps time by the samples it makes.
  render_to(now);
  if (listened_) {
    OPL3_WriteRegBuffered(&chip_->chip, index_, value);
  } else {
    OPL3_WriteReg(&chip_->chip, index_, value);
  }
}

void Opl2::take(std::vector<int16_t>& out, int64_t now) {
  render_to(now);
  out.insert(out.end(), pending_.begin(), pending_.end());
  pending_.clear();
}

}  // namespace pc
