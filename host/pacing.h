// Holding the emulated clock to the wall clock, and keeping the sound queue short but never dry.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace host {

// Frame n is shown when as much wall time has passed since the first frame as emulated time has,
// so the show keeps the VGA's own rate with no drift. After a stall longer than `stall_limit`
// (a dragged window, a stopped process) it carries on from where it is at its normal speed
// instead of racing through the frames it missed.
class Pacer {
 public:
  using Clock = std::chrono::steady_clock;
  explicit Pacer(std::chrono::nanoseconds stall_limit = std::chrono::milliseconds(250))
      : stall_limit_(stall_limit) {}

  // The wall time at which the frame at emulated time `emulated_ps` is due, given the time now.
  Clock::time_point due(Clock::time_point now, int64_t emulated_ps);
  // The show starts again (a new machine, or one that was stopped on purpose): the next frame is
  // due at once, and that is no stall.
  void reset() { anchored_ = false; }
  // How often the show has been picked up after a stall.
  int restarts() const { return restarts_; }

 private:
  std::chrono::nanoseconds stall_limit_;
  bool anchored_ = false;
  Clock::time_point anchor_;  // the wall time of emulated time 0
  int restarts_ = 0;
};

// What to put into the audio device's queue with a frame's sound: silence first when the queue
// has run low, and the part of the sound that would make it longer than the limit left out.
struct AudioFeed {
  size_t silence_bytes = 0;  // to queue before the sound
  size_t skip_bytes = 0;     // to leave out from the start of the sound
};
struct AudioQueueLimits {
  size_t low_bytes;     // below this the queue gets a cushion of silence ...
  size_t target_bytes;  // ... that with the new sound fills it up to this
  size_t limit_bytes;   // the queue never holds more
};
// `queued`: bytes in the queue now; `incoming`: bytes of new sound. Whole 4-byte stereo frames.
AudioFeed plan_audio(size_t queued, size_t incoming, const AudioQueueLimits& limits);

}  // namespace host
