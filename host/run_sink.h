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
#include "host/trim.h"
#include "pc/machine.h"

namespace host {

class RunSink : public pc::FrameSink {
 public:
  // For a run of `machine`. `drawn`: where the program draws on its virtual screen, for the
  // inside view of a video.
  RunSink(const pc::Machine& machine, const Options& options, const Script& script,
          RunOutputs& outputs, Frontend* frontend, std::span<const Rect> drawn = {});

  bool wants_frame(uint64_t number) override;
  void on_frame(pc::Machine& machine, const pc::Frame& frame) override;

  // The sound up to now: into the WAV file and the video (the part the trim keeps), and to the
  // frontend.
  void collect_sound(pc::Machine& machine);

  // The part of the run the captures keep.
  const Trim& trim() const { return trim_; }
  // The frame the screenshot shows: the last displayed (when the machine's run has returned,
  // drawn in full), or the last the trim kept; nullptr when there is none.
  const pc::Frame* screenshot_frame() const;
  // What went wrong during the run, one line each.
  const std::vector<std::string>& errors() const { return errors_; }
  // The script's events that the run ended before.
  std::span<const ScriptEvent> events_not_reached() const {
    return std::span(script_.events).subspan(next_event_);
  }

  // Whether an output has failed during the run, which then ends at once.
  bool output_failed() const { return output_failed_; }

 private:
  void take(pc::Machine& machine, const pc::Frame& frame, size_t index);
  // The frame into the video and the screenshot, as the trim places it.
  void keep(const pc::Machine& machine, const pc::Frame& frame, Trim::Place place);
  void add_to_video(const pc::Machine& machine, const pc::Frame& frame);
  // Whether the screenshot is the last frame the trim keeps before its end.
  bool screenshot_at_end() const { return !options_.screenshot.empty() && trim_.has_end(); }
  // A failed output ends the run at once (with the next frame, drawn in full), keeping the others
  // whole.
  void check_outputs();

  const pc::Machine& machine_;
  const Options& options_;
  const Script& script_;
  RunOutputs& outputs_;
  Frontend* frontend_;
  uint64_t sample_frames_ = 0;  // of sound, since power-on
  std::set<uint64_t> screenshot_frames_;
  size_t next_event_ = 0;
  uint64_t stop_frame_ = 0;  // after a stop signal or a failed output: the frame the run ends with
  bool clock_ran_out_ = false;
  std::vector<int16_t> samples_;
  const pc::Frame* last_ = nullptr;
  std::vector<std::string> errors_;
  std::optional<InsideView> inside_;  // beside the video's picture
  Trim trim_;
  // A frame before the trim's start, which may be the one displayed at it.
  struct Held {
    pc::Frame frame;
    FrameRate rate;
    std::optional<SidePicture> side;  // the whole view at that frame
  };
  std::optional<Held> held_;
  std::optional<pc::Frame> last_kept_;  // for a screenshot at the trim's end
  bool output_failed_ = false;
};

}  // namespace host
