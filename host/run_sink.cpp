#include "host/run_sink.h"

#include "host/input.h"
#include "host/png.h"
#include "host/stop_signals.h"

namespace host {

namespace {

// The longest a run goes: 100 days of emulated time, inside the 106 days that signed 64-bit
// picoseconds count. --frames stays inside it; a run without an end is powered off there.
constexpr int64_t kLongestRunPs = int64_t{100} * 86400 * 1'000'000'000'000;

}  // namespace

RunSink::RunSink(const Options& options, const Script& script, RunOutputs& outputs,
                 Frontend* frontend, std::span<const Rect> drawn)
    : options_(options), script_(script), outputs_(outputs), frontend_(frontend) {
  if (options_.video_inside) inside_.emplace(drawn);
  for (const ScriptEvent& e : script_.events) {
    if (e.screenshot()) screenshot_frames_.insert(e.frame);
  }
}

bool RunSink::wants_frame(uint64_t number) {
  // Stopped: the run ends with the next frame, drawn in full for the screenshot.
  if (stop_signal() && !stop_frame_) stop_frame_ = number;
  if (frontend_ || outputs_.video() || stop_frame_) return true;
  // Headless: only the frames something is taken from.
  return (options_.frames && number == *options_.frames) || screenshot_frames_.count(number);
}

void RunSink::on_frame(pc::Machine& machine, const pc::Frame& frame) {
  // The machine keeps the frame it last handed over; when run() returns, that is the last frame
  // displayed, drawn in full (the machine draws the closing frames itself).
  last_ = &frame;
  const auto& events = script_.events;
  while (next_event_ < events.size() && events[next_event_].frame <= frame.number) {
    take(machine, frame, next_event_);
    ++next_event_;
  }
  collect_sound(machine);
  if (VideoRecorder* video = outputs_.video()) {
    if (inside_) {
      inside_->draw(machine, frame);
      const SidePicture side = inside_->changes();
      video->add_frame(frame, frame_rate_of(machine), &side);
    } else {
      video->add_frame(frame, frame_rate_of(machine));
    }
    if (CaptureProgress* progress = outputs_.progress()) {
      progress->update(frame.number, machine.now_ps());
    }
  }
  if (frontend_) frontend_->on_frame(machine, frame);
  if (options_.frames && frame.number >= *options_.frames) machine.power_off();
  if (stop_frame_ && frame.number >= stop_frame_) machine.power_off();
  if (machine.now_ps() >= kLongestRunPs && !clock_ran_out_) {
    clock_ran_out_ = true;
    errors_.emplace_back("the emulated clock reached 100 days, the longest a run can go");
    machine.power_off();
  }
}

void RunSink::collect_sound(pc::Machine& machine) {
  samples_.clear();
  machine.take_samples(samples_);
  if (samples_.empty()) return;
  if (WavWriter* wav = outputs_.wav()) wav->append(samples_);
  if (VideoRecorder* video = outputs_.video()) video->add_sound(samples_, sample_frames_);
  sample_frames_ += samples_.size() / 2;
  if (frontend_) frontend_->on_sound(samples_);
}

// The script's input goes to the machine, its screenshots into their files.
void RunSink::take(pc::Machine& machine, const pc::Frame& frame, size_t index) {
  if (const Input* input = script_.events[index].input()) return apply(machine, *input);
  std::string error;
  const std::optional<OutputTarget>& target = outputs_.event_file(index);
  if (target &&
      !write_indexed_png(*target, frame.width, frame.height, frame.pixels, frame.dac, error)) {
    errors_.push_back(error);
  }
}

}  // namespace host
