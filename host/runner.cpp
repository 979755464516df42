#include "host/runner.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/about.h"
#include "host/capture_folder.h"
#include "host/exit_codes.h"
#include "host/frontend.h"
#include "host/options.h"
#include "host/output_file.h"
#include "host/run_outputs.h"
#include "host/run_sink.h"
#include "host/script.h"
#include "host/stop_signals.h"
#include "host/text.h"
#include "host/window/sdl_frontend.h"

namespace host {

namespace {

// A headless run's clock starts at the epoch unless told otherwise, so that two runs with the
// same options give the same show.
constexpr int64_t kHeadlessTimeOfDay = 0;

// One run of a program, step by step. Each step but the last gives an exit code when the run
// ends there.
// The name it was started by (vux-intro where it is installed), as users know it; the program's
// own name where it was given none.
std::string invoked_name(int argc, char** argv, const char* own) {
  std::string name = argc > 0 && argv[0] ? argv[0] : "";
  if (const size_t slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  return name.empty() ? own : name;
}

class Run {
 public:
  Run(const ProgramInfo& program, std::string name) : program_(program), name_(std::move(name)) {}

  // The options and the input script; --help and --version end the run here.
  std::optional<int> read(int argc, char** argv);
  // Every output followed and tried, before anything is opened.
  std::optional<int> check_outputs();
  // The window, unless headless, and the files written as the run goes.
  std::optional<int> open();
  // The machine runs the program, and the outputs are finished: the exit code.
  int go();

  // The end of a run that a signal stopped: says so, and gives 128 + the signal.
  int stopped() const;
  void complain(const std::string& message) const {
    std::fprintf(stderr, "%s: %s\n", name_.c_str(), message.c_str());
  }

 private:
  int print(const std::string& text) const;
  std::optional<int> open_window();
  int finish();

  const ProgramInfo& program_;
  const std::string name_;
  Options options_;
  Script script_;
  pc::MachineConfig config_;
  RunOutputs outputs_{options_, script_};
  CapturePlaces places_ = CapturePlaces::of_process();
  CaptureFolders captures_;  // the window's
  std::unique_ptr<Frontend> window_;
  std::optional<pc::Machine> machine_;
  std::optional<RunSink> sink_;
  bool finished_ = false;
};

std::optional<int> Run::read(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto parsed = parse_options(args);
  if (auto* e = std::get_if<OptionError>(&parsed)) {
    complain(e->message);
    return kExitUsage;
  }
  options_ = std::move(std::get<Options>(parsed));
  if (options_.help) return print(usage(name_));
  if (options_.version) return print(version_text(name_));
  if (!options_.input.empty()) {
    auto loaded = load_script(options_.input);
    if (auto* e = std::get_if<ScriptError>(&loaded)) {
      complain(e->message);
      return kExitUsage;
    }
    script_ = std::move(std::get<Script>(loaded));
  }
  config_.command = program_.command;
  config_.time_of_day = options_.time;
  if (!config_.time_of_day && options_.headless) config_.time_of_day = kHeadlessTimeOfDay;
  config_.opl2 = options_.sound;
  return std::nullopt;
}

// What --help and --version print, with the exit code: 1 when it could not be written (a full
// disk, a closed standard output).
int Run::print(const std::string& text) const {
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    complain(std::string("cannot write to the standard output: ") + std::strerror(errno));
    return kExitOutput;
  }
  return 0;
}

std::optional<int> Run::check_outputs() {
  if (const auto refusal = outputs_.find(config_.sample_rate)) {
    complain(refusal->message);
    return refusal->exit_code;
  }
  if (!options_.headless) {
    std::string error;
    const std::optional<CaptureFolders> folders =
        choose_capture_folders(options_.capture_dir, places_, error);
    if (!folders) {
      complain(error);
      return kExitOutput;
    }
    captures_ = *folders;
  }
  return std::nullopt;
}

std::optional<int> Run::open() {
  if (!options_.headless) {
    if (const auto end = open_window()) return end;
  } else if (!options_.frames && !outputs_.any() && ::isatty(STDERR_FILENO) == 1) {
    // Nothing would show that it runs, nor for how long.
    complain("no --frames and no output: running headless until the program ends or Ctrl+C " +
             std::string("stops it"));
  }
  std::string error;
  if (!outputs_.open(config_.sample_rate, name_, error)) {
    if (stop_signal()) return stopped();
    complain(error);
    return kExitOutput;
  }
  return std::nullopt;
}

std::optional<int> Run::open_window() {
  WindowSettings settings;
  settings.program = name_;
  if (program_.installed) settings.class_name = program_.installed;
  settings.scale = options_.scale;
  settings.fullscreen = options_.fullscreen;
  settings.sound = options_.sound;
  settings.sample_rate = config_.sample_rate;
  settings.video_format = options_.video_format.value_or(VideoFormat::kH264);
  if (options_.video_size) settings.video_size = *options_.video_size;
  settings.drawn = program_.drawn;
  settings.video_quality = options_.video_quality;
  settings.captures = captures_;
  settings.places = places_;
  settings.lines_to_stderr = outputs_.writes_standard_output();
  settings.stopped = [] { return stop_signal() != 0; };
  // The X server gone, the connection killed, the window destroyed by another program: the
  // window can do nothing more, not even close. The run ends here with its files written.
  settings.lost = [this](const std::string& why) {
    complain(why);
    const int code = finish();
    std::fflush(nullptr);
    std::_Exit(code == 0 ? kExitOutput : code);
  };
  std::string error;
  window_ = host::open_window(settings, error);
  if (!window_) {
    complain(error);
    return kExitOutput;
  }
  return std::nullopt;
}

int Run::go() {
  // Sound nobody hears or writes need not be synthesised: a headless run without a WAV file or
  // a video that has sound (a GIF has none), a window without an audio device until its key
  // starts a recording.
  config_.sound_output = outputs_.wav() || (outputs_.video() && outputs_.video()->takes_sound()) ||
                         (window_ && window_->plays_sound());
  machine_.emplace(config_);
  sink_.emplace(*machine_, options_, script_, outputs_, window_.get(), program_.drawn);
  const int result = machine_->run(program_.entry, &*sink_);
  window_.reset();
  const int code = finish();
  // Powered off (by --frames or by closing the window) counts as a normal end.
  if (code != 0) return code;
  return result < 0 ? 0 : result;
}

// Writes what the run was asked for and gives the exit code. Before the machine is built (a
// display lost while the files open) there is nothing to finish.
int Run::finish() {
  if (finished_ || !sink_) return kExitOutput;
  finished_ = true;
  sink_->collect_sound(*machine_);
  bool output_failed = false;
  outputs_.finish(*machine_, *sink_, [&](const std::string& error) {
    complain(error);
    output_failed = true;
  });
  if (stop_signal()) return stopped();
  return output_failed ? kExitOutput : 0;
}

int Run::stopped() const {
  complain(stopped_by(stop_signal()));
  return exit_for_signal(stop_signal());
}

// While it lives, an output that waits for a FIFO's reader says so, and gives up at a signal.
class ReaderWaitForRun {
 public:
  explicit ReaderWaitForRun(const Run& run) {
    set_reader_wait({[] { return stop_signal() != 0; },
                     [&run](const std::string& path) {
                       run.complain("waiting for a reader of " + quoted(path, kShownPath) + "...");
                     }});
  }
  ~ReaderWaitForRun() { set_reader_wait({}); }
  ReaderWaitForRun(const ReaderWaitForRun&) = delete;
  ReaderWaitForRun& operator=(const ReaderWaitForRun&) = delete;
};

}  // namespace

int run_program(int argc, char** argv, const ProgramInfo& program) {
  const std::string name = invoked_name(argc, argv, program.name);
  Run run(program, name);
  if (const auto end = run.read(argc, argv)) return *end;
  if (const auto end = run.check_outputs()) return *end;
  // From here on a signal ends the run cleanly, also while an output waits for a FIFO's reader.
  const StopSignals stop_signals(name);
  const ReaderWaitForRun reader_wait(run);
  if (const auto end = run.open()) return *end;
  return run.go();
}

}  // namespace host
