// The machine's frame sink for a whole run: the script's input and screenshots, the sound and the
// video as they come, the frame limit, a stop signal, and the frontend when there is one.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "host/frontend.h"
#include "host/options.h"
#include "host/picture/inside_view.h"
#include "host/run_outputs.h"
#include "host/script.h"
#include "pc/machine.h"

namespace host {

class RunSink : public pc::FrameSink {
 public:
  // `drawn`: where the program draws on its virtual screen, for the inside view of a video.
  RunSink(const Options& options, const Script& script, RunOutputs& outputs, Frontend* frontend,
          std::span<const Rect> drawn = {});

  bool wants_frame(uint64_t number) override;
  void on_frame(pc::Machine& machine, const pc::Frame& frame) override;

  // The sound up to now: into the WAV file and the video, and to the frontend.
  void collect_sound(pc::Machine& machine);

  // The last frame displayed: when the machine's run has returned, drawn in full.
  const pc::Frame* last_frame() const { return last_; }
  // What went wrong during the run, one line each.
  const std::vector<std::string>& errors() const { return errors_; }
  // The script's events that the run ended before.
  std::span<const ScriptEvent> events_not_reached() const {
    return std::span(script_.events).subspan(next_event_);
  }

 private:
  void take(pc::Machine& machine, const pc::Frame& frame, size_t index);

  const Options& options_;
  const Script& script_;
  RunOutputs& outputs_;
  Frontend* frontend_;
  uint64_t sample_frames_ = 0;  // of sound, since power-on
  std::set<uint64_t> screenshot_frames_;
  size_t next_event_ = 0;
  uint64_t stop_frame_ = 0;  // after a stop signal: the frame the run ends with
  bool clock_ran_out_ = false;
  std::vector<int16_t> samples_;
  const pc::Frame* last_ = nullptr;
  std::vector<std::string> errors_;
  std::optional<InsideView> inside_;  // beside the video's picture
};

}  // namespace host
