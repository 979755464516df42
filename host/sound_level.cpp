#include "host/sound_level.h"

#include <algorithm>
#include <cmath>

namespace host {

namespace {

int16_t scaled(int16_t v, double gain) {
  return static_cast<int16_t>(std::clamp(std::lround(v * gain), -32768L, 32767L));
}

}  // namespace

SoundLevel::SoundLevel(uint32_t sample_rate)
    : step_(1.0 / std::max(1.0, sample_rate * (kRampMs / 1000.0))) {}

void SoundLevel::louder() {
  volume_ = std::min(volume_ + kStep, 100);
  muted_ = false;
}

void SoundLevel::quieter() {
  volume_ = std::max(volume_ - kStep, 0);
}

void SoundLevel::toggle_mute() {
  muted_ = !muted_;
}

// Loudness follows the square of the percentage roughly as the ear hears it: half the volume
// is a quarter of the amplitude, 12 dB down.
double SoundLevel::target() const {
  if (muted_) return 0;
  const double v = volume_ / 100.0;
  return v * v;
}

void SoundLevel::apply(std::span<int16_t> samples) {
  const double to = target();
  if (gain_ == to) {
    if (to == 1.0) return;
    for (int16_t& s : samples) s = scaled(s, to);
    return;
  }
  for (size_t i = 0; i + 1 < samples.size(); i += 2) {
    gain_ = gain_ < to ? std::min(gain_ + step_, to) : std::max(gain_ - step_, to);
    samples[i] = scaled(samples[i], gain_);
    samples[i + 1] = scaled(samples[i + 1], gain_);
  }
}

void SoundLevel::fade_out(std::span<int16_t> samples) {
  const size_t frames = samples.size() / 2;
  for (size_t f = 0; f < frames; ++f) {
    const double gain =
        frames > 1 ? static_cast<double>(frames - 1 - f) / static_cast<double>(frames - 1) : 0.0;
    samples[2 * f] = scaled(samples[2 * f], gain);
    samples[2 * f + 1] = scaled(samples[2 * f + 1], gain);
  }
}

}  // namespace host
