/*
 * Turns the window's capture requests into files and reports each outcome as a Told. A screenshot
 * is written within one call, while a recording stays open in video_ across calls:
 * toggle_recording opens it, frame and sound feed it, and stop_recording finishes it. Both reserve
 * a name first, then resolve it to an output target, and call keep() only after the write has
 * succeeded.
 */
#include "host/window_captures.h"

#include "host/output_target.h"
#include "host/picture/overlay.h"
#include "host/png.h"
#include "pc/opl2.h"

namespace host {

namespace {

const char* extension_of(VideoFormat format) {
  switch (format) {
    case VideoFormat::kH264:
      return "mp4";
    case VideoFormat::kLossless:
      return "mkv";
    case VideoFormat::kGif:
      return "gif";
  }
  // Reached only for a value outside the enumerators; with no default case, a compiler can still
  // warn about an unhandled format.
  return "mp4";
}

}  // namespace

WindowCaptures::WindowCaptures(Settings settings) : settings_(std::move(settings)) {}

// Finishes a recording still open at teardown; its Told is dropped, so a failure here goes
// unreported.
WindowCaptures::~WindowCaptures() {
  stop_recording();
}

WindowCaptures::Told WindowCaptures::failed(const std::string& what,
                                            const std::string& error) const {
  return {error, "Cannot " + what + ": " + error, true};
}

WindowCaptures::Told WindowCaptures::screenshot(const pc::Frame& frame) {
  std::string error;
  std::optional<ReservedName> name =
      ReservedName::take(settings_.folders.pictures, settings_.program, "png", error);
  if (!name) return failed("save a screenshot", error);
  const std::optional<OutputTarget> target = OutputTarget::find(name->path(), error);
  if (!target ||
      !write_indexed_png(*target, frame.width, frame.height, frame.pixels, frame.dac, error)) {
    return failed("save a screenshot", error);
  }
  name->keep();
  const std::string shown = shown_capture_path(name->path(), settings_.places);
  return {"saved " + shown, "Screenshot saved: " + shown};
}

WindowCaptures::Told WindowCaptures::toggle_recording(pc::Machine& machine) {
  if (video_.is_open()) return stop_recording();
  std::string error;
  std::optional<ReservedName> name = ReservedName::take(
      settings_.folders.videos, settings_.program, extension_of(settings_.video.format), error);
  if (!name) return failed("record", error);
  const std::optional<OutputTarget> target = OutputTarget::find(name->path(), error);
  if (!target || !video_.open(*target, settings_.video, error)) return failed("record", error);
  // Without an audio device the machine makes no sound until the first recording asks for it;
  // from then on it does, starting from the FM chip's registers as they stand, and the sound
  // taken from here on starts at the machine's sample, whether or not it was made before.
  machine.set_sound_output(true);
  // Nothing from here on can fail, so a failed start leaves the previous recording's name and
  // times untouched.
  sample_frames_ = static_cast<uint64_t>(machine.opl2().frames());
  started_ps_ = machine.now_ps();
  last_ms_ = 0;
  video_name_ = std::move(name);
  shown_ = shown_capture_path(video_name_->path(), settings_.places);
  // The recording's light names it on screen.
  return {"recording " + shown_ + " (Shift+F12 stops)", ""};
}

WindowCaptures::Told WindowCaptures::stop_recording() {
  if (!video_.is_open()) return {};
  // Measured to the start of the last frame added, not to the moment of the stop.
  const int64_t length_ms = last_ms_;
  std::string error;
  if (!video_.finish(error)) {
    video_name_.reset();
    return failed("save the recording", error);
  }
  video_name_->keep();
  video_name_.reset();
  return {"saved " + shown_,
          "Recording saved: " + shown_ + " (" + recording_length(length_ms) + ")"};
}

int64_t WindowCaptures::recording_ms(const pc::Machine& machine) const {
  if (!video_.is_open()) return 0;
  // Picoseconds to whole milliseconds, rounded down: 1,500,000,000 ps gives 1.
  return (machine.now_ps() - started_ps_) / 1'000'000'000;
}

void WindowCaptures::frame(const pc::Frame& frame, FrameRate rate) {
  if (!video_.is_open()) return;
  video_.add_frame(frame, rate);
  last_ms_ = (frame.start_ps - started_ps_) / 1'000'000'000;
}

void WindowCaptures::sound(std::span<const int16_t> samples) {
  // The count is passed before it advances, so it is the position of this block's first sample.
  if (video_.is_open()) video_.add_sound(samples, sample_frames_);
  // Counted even when nothing records. Two values make one sample frame: a span of 1024 advances
  // the count by 512.
  sample_frames_ += samples.size() / 2;
}

}  // namespace host
