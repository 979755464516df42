// The files a run writes, as its options and its input script ask: each path followed and tried
// once before the machine starts, opened before it runs, written as it goes and finished at its
// end.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/options.h"
#include "host/output_file.h"
#include "host/progress.h"
#include "host/script.h"
#include "host/video.h"
#include "host/wav.h"
#include "pc/machine.h"

namespace host {

class RunSink;

class RunOutputs {
 public:
  // Why the run cannot start: the line that says so and the exit code.
  struct Refusal {
    std::string message;
    int exit_code;
  };

  RunOutputs(const Options& options, const Script& script) : options_(options), script_(script) {}

  // Every output path followed and tried, before any output is opened: what the run writes goes
  // where this found, whatever the paths' links say by then. Every screenshot must fall inside
  // the run, the video encoder must load and have the memory it needs, and no two outputs may
  // write one file. `sample_rate` is the machine's, of the sound the outputs take.
  std::optional<Refusal> find(uint32_t sample_rate);
  // Opens the sound and the video, which are written as the run goes; `program` names the
  // capture's progress on a terminal.
  bool open(uint32_t sample_rate, const std::string& program, std::string& error);

  // While the run goes.
  WavWriter* wav() { return wav_.is_open() ? &wav_ : nullptr; }
  VideoRecorder* video() { return video_.is_open() ? &video_ : nullptr; }
  CaptureProgress* progress() { return progress_ ? &*progress_ : nullptr; }
  // Whether an output goes to the standard output (by "-", /dev/stdout or another of its names).
  bool writes_standard_output() const;
  // Whether the run writes anything at all.
  bool any() const;
  // The file of the script's event `index`, when it is a screenshot.
  const std::optional<OutputTarget>& event_file(size_t index) const { return event_files_[index]; }

  // At the end: finishes the sound and the video and writes the screenshot and the text dump.
  // What could not be written, or was asked for and not written, is told to `failed`, with what
  // the sink could not write during the run.
  void finish(const pc::Machine& machine, const RunSink& sink,
              const std::function<void(const std::string&)>& failed);

 private:
  std::optional<Refusal> refuse_clashes() const;
  // What --video asks for, of sound at `sample_rate`.
  VideoSettings video_settings(uint32_t sample_rate) const;

  const Options& options_;
  const Script& script_;
  std::optional<OutputTarget> screenshot_file_, text_file_, wav_file_, video_file_;
  std::vector<std::optional<OutputTarget>> event_files_;  // by the script's events
  WavWriter wav_;
  VideoRecorder video_;
  std::optional<CaptureProgress> progress_;
};

}  // namespace host
