// Video capture of the intro with its sound, as a multiple of real time, for each format at its
// default size: the machine, the scaling and the encoders together, as a headless capture runs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/video.h"
#include "intro/VUX.h"
#include "pc/machine.h"

namespace {

// Every frame and all the sound into the recorder, for `frames` frames.
class CaptureSink : public pc::FrameSink {
 public:
  CaptureSink(host::VideoRecorder& recorder, uint64_t frames)
      : recorder_(recorder), frames_(frames) {}
  bool wants_frame(uint64_t) override { return true; }
  void on_frame(pc::Machine& machine, const pc::Frame& frame) override {
    samples_.clear();
    machine.take_samples(samples_);
    recorder_.add_sound(samples_, sample_frames_);
    sample_frames_ += samples_.size() / 2;
    recorder_.add_frame(frame, host::frame_rate_of(machine));
    emulated_ps_ = machine.now_ps();
    if (frame.number >= frames_) machine.power_off();
  }
  int64_t emulated_ps() const { return emulated_ps_; }

 private:
  host::VideoRecorder& recorder_;
  uint64_t frames_;
  uint64_t sample_frames_ = 0;
  std::vector<int16_t> samples_;
  int64_t emulated_ps_ = 0;
};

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
    host::VideoRecorder recorder;
    std::string error;
    host::VideoSettings settings;
    settings.format = format;
    settings.sample_rate = 44100;
    settings.start_ps = 0;
    if (!recorder.open(path, settings, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    pc::MachineConfig config;
    config.time_of_day = 0;
    pc::Machine machine(config);
    CaptureSink sink(recorder, 600);
    machine.run(&intro::Program, &sink);
    if (!recorder.finish(error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    emulated_s += static_cast<double>(sink.emulated_ps()) * 1e-12;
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

}  // namespace
