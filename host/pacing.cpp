#include "host/pacing.h"

namespace host {

Pacer::Clock::time_point Pacer::due(Clock::time_point now, int64_t emulated_ps) {
  const auto emulated = std::chrono::nanoseconds(emulated_ps / 1000);
  if (!anchored_) {
    anchor_ = now - emulated;
    anchored_ = true;
  } else if (now - (anchor_ + emulated) > stall_limit_) {
    anchor_ = now - emulated;
    ++restarts_;
  }
  return anchor_ + emulated;
}

AudioFeed plan_audio(size_t queued, size_t incoming, const AudioQueueLimits& limits) {
  constexpr size_t kFrame = 4;  // one 16-bit stereo frame
  AudioFeed f;
  if (queued < limits.low_bytes && queued + incoming < limits.target_bytes) {
    // With the sound, the queue holds the target: the same room above and below it for the
    // device taking its blocks and the frames coming a little early or late.
    f.silence_bytes = (limits.target_bytes - queued - incoming) / kFrame * kFrame;
    queued += f.silence_bytes;
  }
  const size_t room =
      queued < limits.limit_bytes ? (limits.limit_bytes - queued) / kFrame * kFrame : 0;
  f.skip_bytes = incoming > room ? (incoming - room + kFrame - 1) / kFrame * kFrame : 0;
  if (f.skip_bytes > incoming) f.skip_bytes = incoming;
  return f;
}

}  // namespace host
