// The window's sound through SDL: an audio device found at the start and opened with the first
// sound that is not silence, its queue kept short but never dry.
#pragma once

#include <SDL_audio.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/sound_level.h"

namespace host {

class SdlAudio {
 public:
  SdlAudio() = default;
  ~SdlAudio() { close(); }
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // Looks for an audio device for 16-bit stereo at `rate`; without one the window runs silent,
  // and says so in a line that `program` begins.
  void init(const std::string& program, uint32_t rate);
  // Whether sound is played (there is a device, and it has not failed to open).
  bool plays() const { return init_ && !failed_; }
  // Queues interleaved 16-bit stereo samples, at the listener's level.
  void play(std::span<const int16_t> samples);
  // The listener's volume and mute, applied to what is played from now on.
  SoundLevel& level() { return level_; }
  // What is still queued fades out over a few milliseconds, and nothing more plays until the
  // next play(), which starts from silence: a pause without a click.
  void stop();
  // Closes the device and lets go of SDL's audio.
  void close();

 private:
  static bool init_driver();
  bool open_device(std::span<const int16_t> samples);
  void say_without_sound(const std::string& why) const;

  std::string program_;
  bool init_ = false, failed_ = false;
  SDL_AudioDeviceID device_ = 0;
  uint32_t rate_ = 0;
  bool started_ = false;
  std::vector<uint8_t> silence_;
  SoundLevel level_{44100};
  std::vector<int16_t> levelled_;  // the sound being queued, at the level
  // What was queued last, silence included, as long as the queue may be: the end of it is what
  // the device has yet to play.
  std::vector<int16_t> queued_;
};

}  // namespace host
