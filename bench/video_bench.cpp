// Video capture of the intro with its sound, as a multiple of real time, for each format at its
// default size: the machine, the scaling and the encoders together, as a headless capture runs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/video.h"
#include "intro/VUX.h"
#include "pc/machine.h"

namespace {

// Every frame and all the sound into the recorder, for `frames` frames.
class CaptureSink : public pc::FrameSink {
 public:
  // `after` is told each frame's number once it is recorded.
  CaptureSink(host::VideoRecorder& recorder, uint64_t frames,
              std::function<void(uint64_t)> after = {})
      : recorder_(recorder), frames_(frames), after_(std::move(after)) {}
  bool wants_frame(uint64_t) override { return true; }
  void on_frame(pc::Machine& machine, const pc::Frame& frame) override {
    samples_.clear();
    machine.take_samples(samples_);
    recorder_.add_sound(samples_, sample_frames_);
    sample_frames_ += samples_.size() / 2;
    recorder_.add_frame(frame, host::frame_rate_of(machine));
    emulated_ps_ = machine.now_ps();
    if (after_) after_(frame.number);
    if (frame.number >= frames_) machine.power_off();
  }
  int64_t emulated_ps() const { return emulated_ps_; }

 private:
  host::VideoRecorder& recorder_;
  uint64_t frames_;
  std::function<void(uint64_t)> after_;
  uint64_t sample_frames_ = 0;
  std::vector<int16_t> samples_;
  int64_t emulated_ps_ = 0;
};

// Records `frames` frames of the intro from power-on with all its sound in `format` at `size`
// (0x0: the format's default) into `path`; `after` is told each frame's number. The emulated time
// it took, or nullopt with the benchmark stopped on the error.
std::optional<int64_t> capture(benchmark::State& state, const std::string& path,
                               host::VideoFormat format, host::VideoSize size, uint64_t frames,
                               std::function<void(uint64_t)> after = {}) {
  host::VideoRecorder recorder;
  std::string error;
  host::VideoSettings settings;
  settings.format = format;
  settings.size = size;
  settings.sample_rate = 44100;
  settings.start_ps = 0;
  if (!recorder.open(path, settings, error)) {
    state.SkipWithError(error.c_str());
    return std::nullopt;
  }
  pc::MachineConfig config;
  config.time_of_day = 0;
  pc::Machine machine(config);
  CaptureSink sink(recorder, frames, std::move(after));
  machine.run(&intro::Program, &sink);
  if (!recorder.finish(error)) {
    state.SkipWithError(error.c_str());
    return std::nullopt;
  }
  return sink.emulated_ps();
}

// Arg: the format. Ten seconds of the intro from power-on (its text screen fading, then the
// logo, the object and the writer).
void BM_VideoCapture(benchmark::State& state) {
  const auto format = static_cast<host::VideoFormat>(state.range(0));
  const char* ext = format == host::VideoFormat::kH264       ? ".mp4"
                    : format == host::VideoFormat::kLossless ? ".mkv"
                                                             : ".gif";
  const std::string path = "/tmp/vux_bench_video_" + std::to_string(::getpid()) + ext;
  double emulated_s = 0;
  for (auto _ : state) {
    const std::optional<int64_t> ps = capture(state, path, format, {}, 600);
    if (!ps) break;
    emulated_s += static_cast<double>(*ps) * 1e-12;
  }
  state.counters["x_real_time"] = benchmark::Counter(emulated_s, benchmark::Counter::kIsRate);
  ::unlink(path.c_str());
}
BENCHMARK(BM_VideoCapture)
    ->ArgName("format")
    ->Arg(static_cast<int>(host::VideoFormat::kH264))
    ->Arg(static_cast<int>(host::VideoFormat::kLossless))
    ->Arg(static_cast<int>(host::VideoFormat::kGif))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// The process's resident memory now, in bytes.
double resident_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) * 1024;
  }
  return 0;
}

// Arg: the format. Ten minutes of the intro at 320x240: the memory the capture holds after ten
// seconds and at the end, and what it grew by in each frame between, which stays near nothing
// however long a capture goes.
void BM_VideoCaptureMemory(benchmark::State& state) {
  const auto format = static_cast<host::VideoFormat>(state.range(0));
  const std::string path = "/tmp/vux_bench_memory_" + std::to_string(::getpid()) +
                           (format == host::VideoFormat::kH264 ? ".mp4" : ".mkv");
  constexpr uint64_t kFrames = 36000, kEarly = 600;
  double early = 0, late = 0;
  for (auto _ : state) {
    const auto ps = capture(state, path, format, {320, 240}, kFrames, [&](uint64_t frame) {
      if (frame == kEarly) early = resident_bytes();
      if (frame == kFrames) late = resident_bytes();
    });
    if (!ps) break;
  }
  state.counters["rss_mib_at_10s"] = early / (1 << 20);
  state.counters["rss_mib_at_10min"] = late / (1 << 20);
  state.counters["growth_bytes_per_frame"] = (late - early) / (kFrames - kEarly);
  ::unlink(path.c_str());
}
BENCHMARK(BM_VideoCaptureMemory)
    ->ArgName("format")
    ->Arg(static_cast<int>(host::VideoFormat::kH264))
    ->Arg(static_cast<int>(host::VideoFormat::kLossless))
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
