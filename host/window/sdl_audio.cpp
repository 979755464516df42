#include "host/window/sdl_audio.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "host/pacing.h"

namespace host {

namespace {

// Sound: the queue is kept near kAudioTarget and never above kAudioLimit, which with the device's
// own buffer keeps the delay under 100 ms; below kAudioLow it is topped up with silence.
constexpr size_t kAudioTargetMs = 45, kAudioLimitMs = 60, kAudioLowMs = 12;
constexpr Uint16 kAudioDeviceFrames = 512;  // 11.6 ms at 44100 Hz

}  // namespace

// Like the display: the drivers that play into nothing or into a file do not count. ALSA is only
// asked when there is sound hardware, and sndio and OSS (which go through it or through devices
// of their own) only when SDL_AUDIODRIVER names them: they report their failures on stderr
// themselves.
bool SdlAudio::init_driver() {
  if (SDL_getenv("SDL_AUDIODRIVER")) return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
    const std::string name = SDL_GetAudioDriver(i);
    if (name == "dummy" || name == "disk" || name == "sndio" || name == "dsp") continue;
    if (name == "alsa" && ::access("/dev/snd", F_OK) != 0) continue;
    SDL_SetHint(SDL_HINT_AUDIODRIVER, name.c_str());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) return true;
  }
  return false;
}

void SdlAudio::init(const std::string& program, uint32_t rate) {
  program_ = program;
  init_ = init_driver();
  if (!init_) say_without_sound("no audio device found");
  rate_ = rate;
  level_ = SoundLevel(rate);
}

void SdlAudio::say_without_sound(const std::string& why) const {
  std::fprintf(stderr, "%s: %s; running without sound\n", program_.c_str(), why.c_str());
}

// The device, opened with the first sound that is not silence: a program that makes none
// (pattern never touches the FM chip) keeps none open, and no audio thread wakes for it.
bool SdlAudio::open_device(std::span<const int16_t> samples) {
  if (!init_ || failed_) return false;
  if (std::all_of(samples.begin(), samples.end(), [](int16_t v) { return v == 0; })) return false;
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(rate_);
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = kAudioDeviceFrames;
  // SDL converts if the device wants another format or rate.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (!device_) {
    say_without_sound(std::string("cannot open the audio device (") + SDL_GetError() + ")");
    failed_ = true;
    return false;
  }
  return true;
}

void SdlAudio::play(std::span<const int16_t> samples) {
  if (!device_ && !open_device(samples)) return;
  levelled_.assign(samples.begin(), samples.end());
  level_.apply(levelled_);
  const size_t per_ms = rate_ * 4 / 1000;
  const size_t bytes = levelled_.size() * sizeof(int16_t);
  const AudioFeed feed =
      plan_audio(SDL_GetQueuedAudioSize(device_), bytes,
                 {kAudioLowMs * per_ms, kAudioTargetMs * per_ms, kAudioLimitMs * per_ms});
  if (feed.silence_bytes) {
    // Starting, or the device ran dry: a cushion of silence first.
    silence_.assign(feed.silence_bytes, 0);
    SDL_QueueAudio(device_, silence_.data(), static_cast<Uint32>(feed.silence_bytes));
    queued_.insert(queued_.end(), feed.silence_bytes / sizeof(int16_t), 0);
  }
  // More than the queue may hold (the host's sound clock runs slow): the oldest part goes.
  SDL_QueueAudio(device_, reinterpret_cast<const uint8_t*>(levelled_.data()) + feed.skip_bytes,
                 static_cast<Uint32>(bytes - feed.skip_bytes));
  queued_.insert(queued_.end(), levelled_.begin() + feed.skip_bytes / sizeof(int16_t),
                 levelled_.end());
  const size_t keep = kAudioLimitMs * per_ms / sizeof(int16_t) + levelled_.size();
  if (queued_.size() > keep) {
    queued_.erase(queued_.begin(), queued_.begin() + static_cast<ptrdiff_t>(queued_.size() - keep));
  }
  if (!started_) {
    SDL_PauseAudioDevice(device_, 0);
    started_ = true;
  }
}

void SdlAudio::stop() {
  level_.start_from_silence();
  if (!device_) return;
  // The device takes nothing from the queue meanwhile, so what is cleared and queued again
  // follows on from what it played last.
  SDL_LockAudioDevice(device_);
  const size_t waiting =
      std::min<size_t>(SDL_GetQueuedAudioSize(device_) / sizeof(int16_t), queued_.size()) / 2 * 2;
  SDL_ClearQueuedAudio(device_);
  const size_t fade = std::min<size_t>(waiting, rate_ * SoundLevel::kRampMs / 1000 * 2);
  std::vector<int16_t> ending(queued_.end() - static_cast<ptrdiff_t>(waiting),
                              queued_.end() - static_cast<ptrdiff_t>(waiting - fade));
  SoundLevel::fade_out(ending);
  SDL_QueueAudio(device_, ending.data(), static_cast<Uint32>(ending.size() * sizeof(int16_t)));
  SDL_UnlockAudioDevice(device_);
  queued_.clear();
}

void SdlAudio::close() {
  if (device_) SDL_CloseAudioDevice(device_);
  device_ = 0;
  if (init_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  init_ = false;
}

}  // namespace host
