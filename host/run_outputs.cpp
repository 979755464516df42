#include "host/run_outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <utility>

#include "host/exit_codes.h"
#include "host/run_sink.h"
#include "host/screenshot.h"
#include "host/text.h"
#include "host/text_screen.h"

namespace host {

namespace {

// Where an output goes: "-" is the standard output.
std::string output_path(const std::string& path) {
  return path == kStandardStream ? "/dev/stdout" : path;
}

// An output as messages name it.
std::string shown_output(const std::string& path) {
  return path == kStandardStream ? "the standard output" : shown_path(path);
}

}  // namespace

std::optional<RunOutputs::Refusal> RunOutputs::find(uint32_t sample_rate) {
  for (const ScriptEvent& e : script_.events) {
    if (e.screenshot() && options_.frames && e.frame > *options_.frames) {
      return Refusal{script_name(options_.input) + ":" + std::to_string(e.line) +
                         ": the screenshot of frame " + std::to_string(e.frame) +
                         " comes after the last frame (--frames " +
                         std::to_string(*options_.frames) + ")",
                     kExitUsage};
    }
  }
  // The video encoder is loaded before any output is touched: a module that is missing or
  // damaged is one line and leaves nothing behind.
  std::string error;
  if (!options_.video.empty() &&
      !VideoRecorder::can_record(options_.video, video_settings(sample_rate), error)) {
    return Refusal{error, kExitOutput};
  }
  // Pictures, sound and video are no text for a terminal to show.
  const std::pair<const char*, const std::string*> binary[] = {
      {"--screenshot", &options_.screenshot},
      {"--wav", &options_.wav},
      {"--video", &options_.video}};
  for (const auto& [option, path] : binary) {
    if (*path == kStandardStream && ::isatty(STDOUT_FILENO) == 1) {
      return Refusal{std::string(option) +
                         " -: the standard output is a terminal; send it into a file or a pipe",
                     kExitUsage};
    }
  }
  auto find = [&](const std::string& path, std::optional<OutputTarget>& target) {
    if (!path.empty()) target = OutputTarget::find(output_path(path), error);
    return path.empty() || target;
  };
  if (!find(options_.screenshot, screenshot_file_) || !find(options_.text_dump, text_file_) ||
      !find(options_.wav, wav_file_) || !find(options_.video, video_file_)) {
    return Refusal{error, kExitOutput};
  }
  if (options_.screenshot_size && options_.headless && options_.screenshot.empty() &&
      std::none_of(script_.events.begin(), script_.events.end(),
                   [](const ScriptEvent& e) { return e.screenshot() != nullptr; })) {
    return Refusal{"--screenshot-size goes with --screenshot or an input script's screenshots",
                   kExitUsage};
  }
  event_files_.resize(script_.events.size());
  for (size_t i = 0; i < script_.events.size(); ++i) {
    const Screenshot* shot = script_.events[i].screenshot();
    if (shot && !find(shot->file, event_files_[i])) return Refusal{error, kExitOutput};
  }
  return refuse_clashes();
}

// No two outputs may write one file (through links, hard links or /dev/fd aliases alike): one
// would be lost under the other. Only the script's screenshots may name one file again, each
// replacing the last.
std::optional<RunOutputs::Refusal> RunOutputs::refuse_clashes() const {
  struct Claim {
    std::string by;  // the option or the script's line
    bool script;
  };
  std::map<OutputTarget::Place, Claim> places;
  std::optional<Refusal> refusal;
  auto claim = [&](const std::optional<OutputTarget>& target, const Claim& c) {
    if (!target) return true;
    const std::optional<OutputTarget::Place> place = target->place();
    if (!place) return true;
    const auto [it, fresh] = places.emplace(*place, c);
    if (fresh || (c.script && it->second.script)) return true;
    refusal = Refusal{it->second.by + " and " + c.by + " name the same file (" +
                          quoted(target->path(), kShownPath) + ")",
                      kExitUsage};
    return false;
  };
  if (!claim(screenshot_file_, {"--screenshot", false}) ||
      !claim(text_file_, {"--text-dump", false}) || !claim(wav_file_, {"--wav", false}) ||
      !claim(video_file_, {"--video", false})) {
    return refusal;
  }
  for (size_t i = 0; i < script_.events.size(); ++i) {
    const std::string line =
        script_name(options_.input) + ":" + std::to_string(script_.events[i].line);
    if (!claim(event_files_[i], {line, true})) return refusal;
  }
  return std::nullopt;
}

VideoSettings RunOutputs::video_settings(uint32_t sample_rate) const {
  VideoSettings s;
  s.format = *options_.video_format;
  s.size = options_.video_size.value_or(VideoSize{});
  s.sample_rate = sample_rate;
  s.inside = options_.video_inside;
  s.quality = options_.video_quality;
  // From power-on, with the sound of the whole run, or the part the trim keeps.
  const Trim trim(options_.from, options_.to, sample_rate);
  s.start_ps = trim.start_ps();
  s.end_ps = trim.end_ps();
  return s;
}

bool RunOutputs::writes_standard_output() const {
  struct stat out {};
  if (::fstat(STDOUT_FILENO, &out) != 0) return false;
  for (const auto* target : {&screenshot_file_, &text_file_, &wav_file_, &video_file_}) {
    if (!*target) continue;
    const std::optional<OutputTarget::Place> place = (*target)->place();
    if (place && place->exists && place->dev == out.st_dev && place->ino == out.st_ino) return true;
  }
  return false;
}

bool RunOutputs::any() const {
  if (screenshot_file_ || text_file_ || wav_file_ || video_file_) return true;
  for (const auto& e : event_files_) {
    if (e) return true;
  }
  return false;
}

bool RunOutputs::open(uint32_t sample_rate, const std::string& program, std::string& error) {
  if (wav_file_ && !wav_.open(*wav_file_, sample_rate, error)) return false;
  if (video_file_ && !video_.open(*video_file_, video_settings(sample_rate), error)) return false;
  // A long headless capture tells how far it has got, on a terminal.
  if (video_.is_open() && options_.headless) {
    progress_.emplace(stderr, program + ": " + shown_output(options_.video));
  }
  return true;
}

void RunOutputs::finish(const pc::Machine& machine, const RunSink& sink,
                        const std::function<void(const std::string&)>& failed) {
  if (progress_) progress_->finish();
  for (const std::string& error : sink.errors()) failed(error);
  // Nothing kept: the trim's part of the run was not reached, or there is none.
  const Trim& trim = sink.trim();
  auto not_kept = [&](const std::string& path) {
    const std::string from = options_.from ? options_.from->text : "";
    const std::string why = trim.ended() && options_.to ? "nothing lies between --from " + from +
                                                              " and --to " + options_.to->text
                                                        : "the run ended before --from " + from;
    failed(why + "; " + shown_output(path) + " not written");
  };
  const bool none_kept = trim.active() && !trim.started();
  std::string error;
  // The sound and the video, written as the run went: completed, or removed.
  auto complete = [&](auto& capture, const std::string& path) {
    if (!capture.is_open()) return;
    if (none_kept) {
      capture.discard();
      not_kept(path);
    } else if (!capture.finish(error)) {
      failed(error);
    }
  };
  complete(wav_, options_.wav);
  complete(video_, options_.video);
  if (screenshot_file_) {
    const pc::Frame* shown = sink.screenshot_frame();
    if (none_kept) {
      not_kept(options_.screenshot);
    } else if (!shown) {
      failed("no frame was displayed; " + shown_output(options_.screenshot) + " not written");
    } else if (!write_screenshot(*screenshot_file_, *shown, options_.screenshot_size, error)) {
      failed(error);
    }
  }
  if (text_file_) {
    if (!machine.text_mode()) {
      failed("the run ended in a graphics mode; " + shown_output(options_.text_dump) +
             " not written");
    } else if (!write_text_screen(*text_file_, machine, error)) {
      failed(error);
    }
  }
  for (const ScriptEvent& e : sink.events_not_reached()) {
    if (const Screenshot* shot = e.screenshot()) {
      failed("the run ended before frame " + std::to_string(e.frame) + "; " +
             shown_path(shot->file) + " not written");
    }
  }
}

}  // namespace host
