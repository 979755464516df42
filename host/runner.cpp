#include "host/runner.h"

#include <signal.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/capture.h"
#include "host/frontend.h"
#include "host/options.h"
#include "host/progress.h"
#include "host/script.h"
#include "host/sdl_frontend.h"
#include "host/video.h"
#include "pc/vga.h"

namespace host {

namespace {

constexpr uint32_t kSampleRate = 44100;
// A headless run's clock starts at the epoch unless told otherwise, so that two runs with the
// same options give the same show.
constexpr int64_t kHeadlessTimeOfDay = 0;

constexpr int kExitOutput = 1;  // an output cannot be written, no display
constexpr int kExitUsage = 2;   // a bad option, a bad input script

// Ctrl+C or a kill: the machine is powered off at the next frame, so that the run's files are
// still written whole.
volatile std::sig_atomic_t g_stop_signal = 0;
extern "C" void on_stop_signal(int signal_number) {
  g_stop_signal = signal_number;
}

class StopSignals {
 public:
  StopSignals() {
    g_stop_signal = 0;
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &old_int_);
    sigaction(SIGTERM, &sa, &old_term_);
  }
  ~StopSignals() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
};

// The machine's frame sink for a whole run: scripted input, screenshots, sound and video
// capture, the frame limit, and the frontend when there is one.
class RunSink : public pc::FrameSink {
 public:
  RunSink(const Options& options, const Script& script, Frontend* frontend, WavWriter* wav,
          VideoRecorder* video, CaptureProgress* progress)
      : options_(options),
        script_(script),
        frontend_(frontend),
        wav_(wav),
        video_(video),
        progress_(progress) {
    for (const ScriptEvent& e : script_.events) {
      if (e.kind == ScriptEvent::Kind::kScreenshot) screenshot_frames_.insert(e.frame);
    }
  }

  bool wants_frame(uint64_t number, bool& colour) override {
    // The indices and the DAC are enough: the machine adds colour itself to a frame whose
    // palette changed while the beam drew it.
    colour = false;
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
      apply(machine, frame, events[next_event_++]);
    }
    collect_sound(machine);
    if (video_) {
      video_->add_frame(frame, frame_rate_of(machine));
      if (progress_) progress_->update(frame.number, machine.now_ps());
    }
    if (frontend_) frontend_->on_frame(machine, frame);
    if (options_.frames && frame.number >= *options_.frames) machine.power_off();
    if (stop_frame_ && frame.number >= stop_frame_) machine.power_off();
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
  void apply(pc::Machine& machine, const pc::Frame& frame, const ScriptEvent& e) {
    switch (e.kind) {
      case ScriptEvent::Kind::kKey:
        machine.key(e.key);
        break;
      case ScriptEvent::Kind::kMouse:
        machine.mouse_move(e.x, e.y);
        break;
      case ScriptEvent::Kind::kButton:
        machine.mouse_button(e.button, e.down);
        break;
      case ScriptEvent::Kind::kScreenshot: {
        std::string error;
        if (!write_indexed_png(e.file, frame.width, frame.height, frame.pixels, frame.dac, error)) {
          errors_.push_back(error);
        }
        break;
      }
    }
  }

  const Options& options_;
  const Script& script_;
  Frontend* frontend_;
  WavWriter* wav_;
  VideoRecorder* video_;
  CaptureProgress* progress_;
  uint64_t sample_frames_ = 0;  // of sound, since power-on
  std::set<uint64_t> screenshot_frames_;
  size_t next_event_ = 0;
  uint64_t stop_frame_ = 0;  // after a stop signal: the frame the run ends with
  std::vector<int16_t> samples_;
  const pc::Frame* last_ = nullptr;
  std::vector<std::string> errors_;
};

std::string text_screen(pc::Machine& machine) {
  std::array<uint8_t, 80 * 25> chars{};
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      chars[static_cast<size_t>(row * 80 + col)] = machine.vga().text_cell_char(row, col);
    }
  }
  return text_screen_utf8(chars);
}

bool write_text_file(const std::string& path, const std::string& text, std::string& error) {
  OutputFile out;
  if (!out.open(path, error)) return false;
  std::fwrite(text.data(), 1, text.size(), out.stream());
  return out.commit(error);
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
  if (options.help) {
    std::fputs(usage(name).c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("%s %s\n", name.c_str(), VUX_VERSION);
    return 0;
  }

  Script script;
  if (!options.input.empty()) {
    auto loaded = load_script(options.input);
    if (auto* e = std::get_if<ScriptError>(&loaded)) {
      complain(e->message);
      return kExitUsage;
    }
    script = std::move(std::get<Script>(loaded));
  }

  // Every output path is tried before the machine starts.
  std::vector<std::string> outputs = {options.screenshot, options.text_dump, options.wav,
                                      options.video};
  for (const ScriptEvent& e : script.events) {
    if (e.kind == ScriptEvent::Kind::kScreenshot) outputs.push_back(e.file);
  }
  for (const std::string& path : outputs) {
    if (path.empty()) continue;
    if (const std::string error = check_writable(path); !error.empty()) {
      complain(error);
      return kExitOutput;
    }
  }

  std::unique_ptr<Frontend> window;
  if (!options.headless) {
    WindowSettings settings;
    settings.title = name;
    settings.program = name;
    settings.scale = options.scale;
    settings.fullscreen = options.fullscreen;
    settings.sound = options.sound;
    settings.sample_rate = kSampleRate;
    if (options.video_size) settings.video_size = *options.video_size;
    std::string error;
    window = open_window(settings, error);
    if (!window) {
      complain(error);
      return kExitOutput;
    }
  }

  WavWriter wav;
  if (!options.wav.empty()) {
    std::string error;
    if (!wav.open(options.wav, kSampleRate, error)) {
      complain(error);
      return kExitOutput;
    }
  }

  VideoRecorder video;
  if (!options.video.empty()) {
    std::string error;
    // From power-on, with the sound of the whole run.
    if (!video.open(options.video,
                    {*video_format_for(options.video), options.video_size.value_or(VideoSize{}),
                     kSampleRate, 0},
                    error)) {
      complain(error);
      return kExitOutput;
    }
  }
  // A long headless capture tells how far it has got, on a terminal.
  std::optional<CaptureProgress> progress;
  if (video.is_open() && options.headless) progress.emplace(stderr, name + ": " + options.video);

  pc::MachineConfig config;
  config.command = program.command;
  config.time_of_day = options.time;
  if (!config.time_of_day && options.headless) config.time_of_day = kHeadlessTimeOfDay;
  config.opl2 = options.sound;
  config.sample_rate = kSampleRate;
  // Sound nobody hears or writes need not be synthesised: a headless run without a WAV file or
  // a video. A window always makes it, for the recordings its key starts.
  config.sound_output = !options.wav.empty() || video.is_open() || window;
  StopSignals stop_signals;
  pc::Machine machine(config);
  RunSink sink(options, script, window.get(), wav.is_open() ? &wav : nullptr,
               video.is_open() ? &video : nullptr, progress ? &*progress : nullptr);
  const int result = machine.run(program.entry, &sink);
  sink.collect_sound(machine);
  window.reset();
  if (progress) progress->finish();

  bool output_failed = false;
  for (const std::string& error : sink.errors()) {
    complain(error);
    output_failed = true;
  }
  auto check = [&](bool ok, const std::string& error) {
    if (!ok) {
      complain(error);
      output_failed = true;
    }
  };
  std::string error;
  if (wav.is_open()) check(wav.finish(error), error);
  if (video.is_open()) check(video.finish(error), error);
  if (!options.screenshot.empty()) {
    const pc::Frame* last = sink.last_frame();
    if (last) {
      check(write_indexed_png(options.screenshot, last->width, last->height, last->pixels,
                              last->dac, error),
            error);
    } else {
      complain("no frame was displayed; " + options.screenshot + " not written");
    }
  }
  if (!options.text_dump.empty()) {
    if (machine.vga().text_mode()) {
      check(write_text_file(options.text_dump, text_screen(machine), error), error);
    } else {
      complain("the run ended in a graphics mode; " + options.text_dump + " not written");
    }
  }
  for (const ScriptEvent& e : sink.events_not_reached()) {
    if (e.kind == ScriptEvent::Kind::kScreenshot) {
      complain("the run ended before frame " + std::to_string(e.frame) + "; " + e.file +
               " not written");
    }
  }
  if (output_failed) return kExitOutput;
  if (g_stop_signal) {
    complain(std::string("stopped by ") + (g_stop_signal == SIGINT ? "Ctrl+C" : "a signal"));
    return 128 + g_stop_signal;
  }
  // Powered off (by --frames or by closing the window) counts as a normal end.
  return result < 0 ? 0 : result;
}

}  // namespace host
