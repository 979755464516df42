#include "host/runner.h"

#include <signal.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/capture.h"
#include "host/frontend.h"
#include "host/options.h"
#include "host/progress.h"
#include "host/script.h"
#include "host/text.h"
#include "host/video.h"
#include "host/window/sdl_frontend.h"

namespace host {

namespace {

// A headless run's clock starts at the epoch unless told otherwise, so that two runs with the
// same options give the same show.
constexpr int64_t kHeadlessTimeOfDay = 0;

constexpr int kExitOutput = 1;  // an output cannot be written, no display
constexpr int kExitUsage = 2;   // a bad option, a bad input script

// Ctrl+C, a kill, a hang-up, a broken pipe: every signal that would end the process is caught,
// and the machine is powered off at the next frame, so that the run's files are still written
// whole. A second one (but SIGPIPE) ends the process at once, removing the files under
// construction.
volatile std::sig_atomic_t g_stop_signal = 0;
extern "C" void on_stop_signal(int signal_number) {
  // Every write into a pipe without a reader raises SIGPIPE again: only the first one counts.
  if (g_stop_signal && signal_number != SIGPIPE) {
    remove_unfinished_outputs();
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
    return;
  }
  if (!g_stop_signal) g_stop_signal = signal_number;
}

// The signals whose default action ends the process and that a program may catch; the faults
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT) are left to their default.
std::vector<int> stop_signals() {
  std::vector<int> s = {SIGINT,    SIGTERM, SIGHUP,  SIGPIPE, SIGQUIT, SIGUSR1, SIGUSR2,  SIGALRM,
                        SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR,  SIGSTKFLT};
  for (int n = SIGRTMIN; n <= SIGRTMAX; ++n) s.push_back(n);
  return s;
}

// As kill -l names them.
std::string signal_name(int n) {
  if (n == SIGIO) return "SIGIO";
  if (n == SIGRTMIN) return "SIGRTMIN";
  if (n == SIGRTMAX) return "SIGRTMAX";
  if (n > SIGRTMIN && n < SIGRTMAX) {
    const int from_min = n - SIGRTMIN, from_max = SIGRTMAX - n;
    return from_min <= from_max ? "SIGRTMIN+" + std::to_string(from_min)
                                : "SIGRTMAX-" + std::to_string(from_max);
  }
  if (const char* abbrev = ::sigabbrev_np(n)) return std::string("SIG") + abbrev;
  return "signal " + std::to_string(n);
}

class StopSignals {
 public:
  StopSignals() {
    g_stop_signal = 0;
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    // Writes into a pipe go on after the signal (a FIFO's reader is waited for in a way that
    // looks at the signal).
    sa.sa_flags = SA_RESTART;
    for (const int n : stop_signals()) {
      struct sigaction old {};
      if (sigaction(n, nullptr, &old) != 0) continue;
      // What the caller ignores stays ignored (nohup, a background job's Ctrl+C).
      if (old.sa_handler == SIG_IGN) continue;
      if (sigaction(n, &sa, &old) == 0) old_.emplace_back(n, old);
    }
  }
  ~StopSignals() {
    for (const auto& [n, old] : old_) sigaction(n, &old, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  std::vector<std::pair<int, struct sigaction>> old_;
};

// The longest a run goes: 100 days of emulated time, inside the 106 days that signed 64-bit
// picoseconds count. --frames stays inside it; a run without an end is powered off there.
constexpr int64_t kLongestRunPs = int64_t{100} * 86400 * 1'000'000'000'000;

// The machine's frame sink for a whole run: scripted input, screenshots, sound and video
// capture, the frame limit, and the frontend when there is one.
class RunSink : public pc::FrameSink {
 public:
  RunSink(const Options& options, const Script& script,
          const std::vector<std::optional<OutputTarget>>& event_outputs, Frontend* frontend,
          WavWriter* wav, VideoRecorder* video, CaptureProgress* progress)
      : options_(options),
        script_(script),
        event_outputs_(event_outputs),
        frontend_(frontend),
        wav_(wav),
        video_(video),
        progress_(progress) {
    for (const ScriptEvent& e : script_.events) {
      if (e.screenshot()) screenshot_frames_.insert(e.frame);
    }
  }

  bool wants_frame(uint64_t number) override {
    // Stopped: the run ends with the next frame, drawn in full for the screenshot.
    if (g_stop_signal && !stop_frame_) stop_frame_ = number;
    if (frontend_ || video_ || stop_frame_) return true;
    // Headless: only the frames something is taken from.
    return (options_.frames && number == *options_.frames) || screenshot_frames_.count(number);
  }

  void on_frame(pc::Machine& machine, const pc::Frame& frame) override {
    // The machine keeps the frame it last handed over; when run() returns, that is the last
    // frame displayed, drawn in full (the machine draws the closing frames itself).
    last_ = &frame;
    const auto& events = script_.events;
    while (next_event_ < events.size() && events[next_event_].frame <= frame.number) {
      take(machine, frame, next_event_);
      ++next_event_;
    }
    collect_sound(machine);
    if (video_) {
      video_->add_frame(frame, frame_rate_of(machine));
      if (progress_) progress_->update(frame.number, machine.now_ps());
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

  // The sound up to now: into the WAV file and to the frontend.
  void collect_sound(pc::Machine& machine) {
    samples_.clear();
    machine.take_samples(samples_);
    if (samples_.empty()) return;
    if (wav_) wav_->append(samples_);
    if (video_) video_->add_sound(samples_, sample_frames_);
    sample_frames_ += samples_.size() / 2;
    if (frontend_) frontend_->on_sound(samples_);
  }

  const pc::Frame* last_frame() const { return last_; }
  const std::vector<std::string>& errors() const { return errors_; }
  // The script's events that the run ended before.
  std::span<const ScriptEvent> events_not_reached() const {
    return std::span(script_.events).subspan(next_event_);
  }

 private:
  // The script's input goes to the machine, its screenshots into their files.
  void take(pc::Machine& machine, const pc::Frame& frame, size_t index) {
    const ScriptEvent& e = script_.events[index];
    if (const Input* input = e.input()) return apply(machine, *input);
    std::string error;
    const std::optional<OutputTarget>& target = event_outputs_[index];
    if (target &&
        !write_indexed_png(*target, frame.width, frame.height, frame.pixels, frame.dac, error)) {
      errors_.push_back(error);
    }
  }

  const Options& options_;
  const Script& script_;
  const std::vector<std::optional<OutputTarget>>& event_outputs_;  // the screenshots' files
  Frontend* frontend_;
  WavWriter* wav_;
  VideoRecorder* video_;
  CaptureProgress* progress_;
  uint64_t sample_frames_ = 0;  // of sound, since power-on
  std::set<uint64_t> screenshot_frames_;
  size_t next_event_ = 0;
  uint64_t stop_frame_ = 0;  // after a stop signal: the frame the run ends with
  bool clock_ran_out_ = false;
  std::vector<int16_t> samples_;
  const pc::Frame* last_ = nullptr;
  std::vector<std::string> errors_;
};

std::string text_screen(pc::Machine& machine) {
  std::array<uint8_t, 80 * 25> chars{};
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      chars[static_cast<size_t>(row * 80 + col)] = machine.text_char(row, col);
    }
  }
  return text_screen_utf8(chars);
}

bool write_text_file(const OutputTarget& target, const std::string& text, std::string& error) {
  OutputFile out;
  if (!out.open(target, error)) return false;
  std::fwrite(text.data(), 1, text.size(), out.stream());
  return out.commit(error);
}

// What --help and --version print, with the exit code: 1 when it could not be written (a full
// disk, a closed standard output).
int print(const std::string& text, const std::function<void(const std::string&)>& complain) {
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    complain(std::string("cannot write to the standard output: ") + std::strerror(errno));
    return kExitOutput;
  }
  return 0;
}

}  // namespace

int run_program(int argc, char** argv, const ProgramInfo& program) {
  const std::string name = program.name;
  auto complain = [&](const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), message.c_str());
  };

  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto parsed = parse_options(args);
  if (auto* e = std::get_if<OptionError>(&parsed)) {
    complain(e->message);
    return kExitUsage;
  }
  const Options& options = std::get<Options>(parsed);
  if (options.help) return print(usage(name), complain);
  if (options.version) return print(name + " " + VUX_VERSION + "\n", complain);

  Script script;
  if (!options.input.empty()) {
    auto loaded = load_script(options.input);
    if (auto* e = std::get_if<ScriptError>(&loaded)) {
      complain(e->message);
      return kExitUsage;
    }
    script = std::move(std::get<Script>(loaded));
  }

  // Every screenshot must fall inside the run.
  for (const ScriptEvent& e : script.events) {
    if (!e.screenshot()) continue;
    if (options.frames && e.frame > *options.frames) {
      complain(shown_path(options.input) + ":" + std::to_string(e.line) +
               ": the screenshot of frame " + std::to_string(e.frame) +
               " comes after the last frame (--frames " + std::to_string(*options.frames) + ")");
      return kExitUsage;
    }
  }

  // The video encoder is loaded before any output is touched: a module that is missing or
  // damaged is one line and leaves nothing behind.
  if (!options.video.empty()) {
    std::string error;
    if (!VideoRecorder::can_record(options.video, error)) {
      complain(error);
      return kExitOutput;
    }
  }

  // Every output path is followed and tried before the machine starts, once: what the run
  // writes goes where this found, whatever the paths' links say by then.
  auto find_output = [&](const std::string& path, std::optional<OutputTarget>& target) {
    if (path.empty()) return true;
    std::string error;
    target = OutputTarget::find(path, error);
    if (!target) complain(error);
    return target.has_value();
  };
  std::optional<OutputTarget> screenshot_file, text_file, wav_file, video_file;
  std::vector<std::optional<OutputTarget>> event_files(script.events.size());
  if (!find_output(options.screenshot, screenshot_file) ||
      !find_output(options.text_dump, text_file) || !find_output(options.wav, wav_file) ||
      !find_output(options.video, video_file)) {
    return kExitOutput;
  }
  for (size_t i = 0; i < script.events.size(); ++i) {
    const ScriptEvent& e = script.events[i];
    if (e.screenshot() && !find_output(e.screenshot()->file, event_files[i])) {
      return kExitOutput;
    }
  }
  // No two outputs may write one file (through links, hard links or /dev/fd aliases alike): one
  // would be lost under the other. Only the script's screenshots may name one file again, each
  // replacing the last.
  struct Claim {
    std::string by;  // the option or the script's line
    bool script;
  };
  std::map<OutputTarget::Place, Claim> places;
  auto claim = [&](const std::optional<OutputTarget>& target, const Claim& c) {
    if (!target) return true;
    const std::optional<OutputTarget::Place> place = target->place();
    if (!place) return true;
    const auto [it, fresh] = places.emplace(*place, c);
    if (fresh || (c.script && it->second.script)) return true;
    complain(it->second.by + " and " + c.by + " name the same file (" +
             quoted(target->path(), kShownPath) + ")");
    return false;
  };
  if (!claim(screenshot_file, {"--screenshot", false}) ||
      !claim(text_file, {"--text-dump", false}) || !claim(wav_file, {"--wav", false}) ||
      !claim(video_file, {"--video", false})) {
    return kExitUsage;
  }
  for (size_t i = 0; i < script.events.size(); ++i) {
    const std::string line =
        shown_path(options.input) + ":" + std::to_string(script.events[i].line);
    if (!claim(event_files[i], {line, true})) return kExitUsage;
  }

  // From here on a signal ends the run cleanly, also while an output waits for a FIFO's reader.
  pc::MachineConfig config;
  config.command = program.command;
  config.time_of_day = options.time;
  if (!config.time_of_day && options.headless) config.time_of_day = kHeadlessTimeOfDay;
  config.opl2 = options.sound;

  StopSignals stop_signals;
  auto stopped = [&] {
    complain(g_stop_signal == SIGINT ? std::string("stopped by Ctrl+C")
                                     : "stopped by a signal (" + signal_name(g_stop_signal) + ")");
    return 128 + g_stop_signal;
  };
  struct ReaderWaitEnd {
    ~ReaderWaitEnd() { set_reader_wait({}); }
  } reader_wait_end;
  set_reader_wait({[] { return g_stop_signal != 0; },
                   [&](const std::string& path) {
                     complain("waiting for a reader of " + quoted(path, kShownPath) + "...");
                   }});
  // The run's end once the machine is built; until then a lost display has nothing to finish.
  std::function<int()> finish = [] { return kExitOutput; };
  std::unique_ptr<Frontend> window;
  if (!options.headless) {
    WindowSettings settings;
    settings.title = name;
    settings.program = name;
    settings.scale = options.scale;
    settings.fullscreen = options.fullscreen;
    settings.sound = options.sound;
    settings.sample_rate = config.sample_rate;
    if (options.video_size) settings.video_size = *options.video_size;
    // The X server gone, the connection killed, the window destroyed by another program: the
    // window can do nothing more, not even close. The run ends here with its files written.
    settings.lost = [&](const std::string& why) {
      complain(why);
      const int code = finish();
      std::fflush(nullptr);
      std::_Exit(code == 0 ? kExitOutput : code);
    };
    std::string error;
    window = open_window(settings, error);
    if (!window) {
      complain(error);
      return kExitOutput;
    }
  }

  WavWriter wav;
  if (wav_file) {
    std::string error;
    if (!wav.open(*wav_file, config.sample_rate, error)) {
      if (g_stop_signal) return stopped();
      complain(error);
      return kExitOutput;
    }
  }

  VideoRecorder video;
  if (video_file) {
    std::string error;
    // From power-on, with the sound of the whole run.
    if (!video.open(*video_file,
                    {*video_format_for(options.video), options.video_size.value_or(VideoSize{}),
                     config.sample_rate, 0},
                    error)) {
      if (g_stop_signal) return stopped();
      complain(error);
      return kExitOutput;
    }
  }
  // A long headless capture tells how far it has got, on a terminal.
  std::optional<CaptureProgress> progress;
  if (video.is_open() && options.headless) {
    progress.emplace(stderr, name + ": " + shown_path(options.video));
  }

  // Sound nobody hears or writes need not be synthesised: a headless run without a WAV file or
  // a video, a window without an audio device until its key starts a recording.
  config.sound_output =
      !options.wav.empty() || video.is_open() || (window && window->plays_sound());
  pc::Machine machine(config);
  RunSink sink(options, script, event_files, window.get(), wav.is_open() ? &wav : nullptr,
               video.is_open() ? &video : nullptr, progress ? &*progress : nullptr);

  // Writes what the run was asked for and gives the exit code.
  bool finished = false;
  finish = [&]() -> int {
    if (finished) return kExitOutput;
    finished = true;
    sink.collect_sound(machine);
    if (progress) progress->finish();
    bool output_failed = false;
    auto failed = [&](const std::string& error) {
      complain(error);
      output_failed = true;
    };
    for (const std::string& error : sink.errors()) failed(error);
    std::string error;
    if (wav.is_open() && !wav.finish(error)) failed(error);
    if (video.is_open() && !video.finish(error)) failed(error);
    if (screenshot_file) {
      const pc::Frame* last = sink.last_frame();
      if (!last) {
        failed("no frame was displayed; " + shown_path(options.screenshot) + " not written");
      } else if (!write_indexed_png(*screenshot_file, last->width, last->height, last->pixels,
                                    last->dac, error)) {
        failed(error);
      }
    }
    if (text_file) {
      if (!machine.text_mode()) {
        failed("the run ended in a graphics mode; " + shown_path(options.text_dump) +
               " not written");
      } else if (!write_text_file(*text_file, text_screen(machine), error)) {
        failed(error);
      }
    }
    for (const ScriptEvent& e : sink.events_not_reached()) {
      if (const Screenshot* shot = e.screenshot()) {
        failed("the run ended before frame " + std::to_string(e.frame) + "; " +
               shown_path(shot->file) + " not written");
      }
    }
    if (g_stop_signal) return stopped();
    return output_failed ? kExitOutput : 0;
  };

  const int result = machine.run(program.entry, &sink);
  window.reset();
  const int code = finish();
  // Powered off (by --frames or by closing the window) counts as a normal end.
  if (code != 0) return code;
  return result < 0 ? 0 : result;
}

}  // namespace host
