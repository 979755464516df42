#include "host/run_sink.h"

#include "host/input.h"
#include "host/screenshot.h"
#include "host/stop_signals.h"

namespace host {

RunSink::RunSink(const pc::Machine& machine, const Options& options, const Script& script,
                 RunOutputs& outputs, Frontend* frontend, std::span<const Rect> drawn)
    : machine_(machine),
      options_(options),
      script_(script),
      outputs_(outputs),
      frontend_(frontend),
      trim_(options.from, options.to, machine.config().sample_rate) {
  if (options_.video_inside) inside_.emplace(drawn);
  for (const ScriptEvent& e : script_.events) {
    if (e.screenshot()) screenshot_frames_.insert(e.frame);
  }
}

bool RunSink::wants_frame(uint64_t number) {
  // Stopped, or an output failed: the run ends with the next frame, drawn in full for the
  // screenshot.
  if ((stop_signal() || output_failed_) && !stop_frame_) stop_frame_ = number;
  if (frontend_ || stop_frame_) return true;
  // Headless: only the frames something is taken from.
  const int64_t now = machine_.now_ps();
  if (outputs_.video() && trim_.may_keep(number, now)) return true;
  if (screenshot_at_end() && trim_.may_be_last(number, now)) return true;
  return (options_.frames && number == *options_.frames) || screenshot_frames_.count(number);
}

void RunSink::on_frame(pc::Machine& machine, const pc::Frame& frame) {
  // The machine keeps the frame it last handed over; when run() returns, that is the last frame
  // displayed, drawn in full (the machine draws the closing frames itself).
  last_ = &frame;
  // First of all: this frame's start may be a moment of the trim, which the sound is cut at.
  const Trim::Place place = trim_.on_frame(frame.number, frame.start_ps);
  const auto& events = script_.events;
  while (next_event_ < events.size() && events[next_event_].frame <= frame.number) {
    take(machine, frame, next_event_);
    ++next_event_;
  }
  collect_sound(machine);
  keep(machine, frame, place);
  if (outputs_.video()) {
    if (CaptureProgress* progress = outputs_.progress()) {
      progress->update(frame.number, machine.now_ps());
    }
  }
  if (frontend_) frontend_->on_frame(machine, frame);
  check_outputs();
  // The captures are complete at the trim's end, and so is the run.
  if (trim_.ended()) machine.power_off();
  if (options_.frames && frame.number >= *options_.frames) machine.power_off();
  if (stop_frame_ && frame.number >= stop_frame_) machine.power_off();
  if (machine.now_ps() >= kLongestRunPs && !clock_ran_out_) {
    clock_ran_out_ = true;
    errors_.emplace_back("the emulated clock reached 100 days, the longest a run can go");
    machine.power_off();
  }
}

void RunSink::keep(const pc::Machine& machine, const pc::Frame& frame, Trim::Place place) {
  VideoRecorder* video = outputs_.video();
  if (place == Trim::Place::kHeld) {
    // Kept aside only where it may be drawn: from shortly before the start.
    if ((video || screenshot_at_end()) && trim_.may_keep(frame.number, machine.now_ps())) {
      held_.emplace(Held{frame, frame_rate_of(machine), std::nullopt});
      if (video && inside_) {
        inside_->draw(machine, frame);
        const auto pixels = inside_->pixels();
        held_->side = SidePicture{InsideView::kWidth,
                                  InsideView::kHeight,
                                  {Rect{0, 0, InsideView::kWidth, InsideView::kHeight}},
                                  {pixels.begin(), pixels.end()}};
      }
    }
    return;
  }
  if (trim_.held_is_first() && held_) {
    if (video) video->add_frame(held_->frame, held_->rate, held_->side ? &*held_->side : nullptr);
    if (screenshot_at_end()) last_kept_ = held_->frame;
  }
  if (place == Trim::Place::kBefore) return;
  held_.reset();
  if (place == Trim::Place::kAfter) return;
  if (video) add_to_video(machine, frame);
  if (screenshot_at_end() && trim_.may_be_last(frame.number, machine.now_ps())) last_kept_ = frame;
}

void RunSink::add_to_video(const pc::Machine& machine, const pc::Frame& frame) {
  VideoRecorder* video = outputs_.video();
  if (!inside_) return video->add_frame(frame, frame_rate_of(machine));
  inside_->draw(machine, frame);
  const SidePicture changes = inside_->changes();
  video->add_frame(frame, frame_rate_of(machine), &changes);
}

const pc::Frame* RunSink::screenshot_frame() const {
  if (!trim_.active()) return last_;
  if (!trim_.started()) return nullptr;
  // Ended at the trim's end: the last frame before it, which the machine has displayed over.
  if (trim_.ended() && last_kept_) return &*last_kept_;
  return last_;
}

void RunSink::check_outputs() {
  const WavWriter* wav = outputs_.wav();
  const VideoRecorder* video = outputs_.video();
  if ((wav && wav->failed()) || (video && video->failed()) || !errors_.empty()) {
    output_failed_ = true;
  }
}

void RunSink::collect_sound(pc::Machine& machine) {
  samples_.clear();
  machine.take_samples(samples_);
  if (samples_.empty()) return;
  const auto [skip, count] = trim_.kept_samples(sample_frames_, samples_.size() / 2);
  if (count) {
    const auto kept = std::span(samples_).subspan(2 * skip, 2 * count);
    if (WavWriter* wav = outputs_.wav()) wav->append(kept);
    if (VideoRecorder* video = outputs_.video()) video->add_sound(kept, sample_frames_ + skip);
  }
  sample_frames_ += samples_.size() / 2;
  if (frontend_) frontend_->on_sound(samples_);
}

// The script's input goes to the machine, its screenshots into their files.
void RunSink::take(pc::Machine& machine, const pc::Frame& frame, size_t index) {
  if (const Input* input = script_.events[index].input()) return apply(machine, *input);
  std::string error;
  const std::optional<OutputTarget>& target = outputs_.event_file(index);
  if (target && !write_screenshot(*target, frame, options_.screenshot_size, error)) {
    errors_.push_back(error);
  }
}

}  // namespace host
