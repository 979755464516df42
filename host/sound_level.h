// The window's sound as the listener sets it: a volume and a mute applied to the machine's sound
// on its way to the audio device (never to the WAV file or a video), moving from one level to
// the next over a few milliseconds, so that no change clicks.
#pragma once

#include <cstdint>
#include <span>

namespace host {

class SoundLevel {
 public:
  static constexpr int kStep = 10;  // percent, for louder() and quieter()
  // How long a change of level takes, and a start from silence.
  static constexpr int kRampMs = 10;

  // For interleaved 16-bit stereo at `sample_rate`.
  explicit SoundLevel(uint32_t sample_rate);

  int volume() const { return volume_; }  // percent, 0 to 100
  bool muted() const { return muted_; }
  void louder();
  void quieter();
  void toggle_mute();

  // The samples at the level, in place. At 100% and not muted they stay as they are.
  void apply(std::span<int16_t> samples);
  // The next sound starts from silence and rises to the level: after a pause, where what came
  // before has faded out.
  void start_from_silence() { gain_ = 0; }

  // Sound that fades from its first sample to silence at its end, in place: what stops a sound
  // without a click.
  static void fade_out(std::span<int16_t> samples);

 private:
  double target() const;

  int volume_ = 100;
  bool muted_ = false;
  double gain_ = 1.0;  // now, moving towards target() by step_ a sample frame
  double step_;
};

}  // namespace host
