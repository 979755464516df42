// The part of a run that its captures keep (--from, --to): the programs still run from power-on,
// and the video, the WAV file and the screenshot take what lies between the two moments. The
// first frame kept is the one displayed at the start, shown from it; the sound is kept from the
// first sample at or after the start to the last before the end, so that picture and sound
// begin and end together.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace host {

// A moment of a run: a time on the emulated clock since power-on, or the start of a displayed
// frame (frame 1 begins at power-on).
struct Moment {
  enum class Kind { kTime, kFrame };
  Kind kind = Kind::kTime;
  int64_t ps = 0;      // a time
  uint64_t frame = 0;  // a frame
  std::string text;    // as it was given, for messages

  friend bool operator==(const Moment&, const Moment&) = default;
};

// "90", "12.5", "1:30", "1:02:03.25" (seconds, minutes and hours of emulated time, to the
// picosecond) up to `longest_ps`, or "600f" (frame 600) up to `max_frames`; nullopt for anything
// else.
std::optional<Moment> parse_moment(std::string_view text, int64_t longest_ps, uint64_t max_frames);

class Trim {
 public:
  // No moment: from power-on, to the end of the run. `sample_rate` is the sound's.
  Trim(std::optional<Moment> from, std::optional<Moment> to, uint32_t sample_rate);

  bool active() const { return from_ || to_; }
  bool has_end() const { return to_.has_value(); }
  const std::optional<Moment>& from() const { return from_; }

  // What a displayed frame is to the captures.
  enum class Place {
    kBefore,  // before the start: dropped, unless it turns out to be displayed at the start
    kHeld,    // before the start, but it may be the one displayed at it: kept aside
    kIn,      // kept
    kAfter,   // at or after the end: the captures are complete
  };
  // Frame `number` began at `start_ps`; frames come in order, each once. A frame's moments are
  // known from here on.
  Place on_frame(uint64_t number, int64_t start_ps);
  // Whether the frame held aside before the one just given (kIn) is the first kept: it was
  // displayed at the start.
  bool held_is_first() const { return held_first_; }

  // Whether the captures have begun, and whether they are complete.
  bool started() const { return started_; }
  bool ended() const { return ended_; }

  // Whether frame `number`, which begins after emulated time `now_ps`, may be kept, or may be
  // the last kept: what a headless run must draw.
  bool may_keep(uint64_t number, int64_t now_ps) const;
  bool may_be_last(uint64_t number, int64_t now_ps) const;

  // The kept part of `count` sample frames from the run's sample frame `first` on: the offset of
  // the first kept and how many are kept.
  std::pair<uint64_t, uint64_t> kept_samples(uint64_t first, uint64_t count) const;

  // The video's start and end on the emulated clock, as far as they are known before the run:
  // times given as times.
  std::optional<int64_t> start_ps() const;
  std::optional<int64_t> end_ps() const;

 private:
  // The run's first sample frame at or after `ps`.
  uint64_t sample_at(int64_t ps) const;

  std::optional<Moment> from_, to_;
  uint32_t sample_rate_;
  std::optional<int64_t> from_ps_, to_ps_;  // once known
  bool held_ = false, held_first_ = false;
  bool started_ = false, ended_ = false;
};

}  // namespace host
