// The runner's own costs: the window's CPU scaler and change detection, PNG capture, and a whole
// headless run of the intro through the runner.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "host/picture/frame_changes.h"
#include "host/picture/layout.h"
#include "host/picture/scaler.h"
#include "host/png.h"
#include "host/runner.h"
#include "intro/VUX.h"

namespace {

std::vector<uint32_t> test_picture(int w, int h, uint32_t seed) {
  std::vector<uint32_t> p(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint32_t>((i * 2654435761u) ^ seed);
  return p;
}

// Args: window width, height, frame width, height, percent of each row that changes.
void BM_SharpScaler(benchmark::State& state) {
  const int ww = static_cast<int>(state.range(0)), wh = static_cast<int>(state.range(1));
  const int fw = static_cast<int>(state.range(2)), fh = static_cast<int>(state.range(3));
  const int percent = static_cast<int>(state.range(4));
  const host::PictureLayout l = host::layout_picture(ww, wh, fw, fh);
  host::SharpScaler scaler;
  scaler.configure(fw, fh, l.picture.w, l.picture.h, l.scale_x, l.scale_y);
  const auto src = test_picture(fw, fh, 1);
  std::vector<uint8_t> indices(src.size());
  for (size_t i = 0; i < src.size(); ++i) indices[i] = static_cast<uint8_t>(src[i]);
  const auto palette = test_picture(256, 1, 2);
  const std::vector<const uint32_t*> rows(static_cast<size_t>(fh), palette.data());
  std::vector<uint32_t> dst(static_cast<size_t>(ww) * static_cast<size_t>(wh));
  host::SharpScaler::Changes spans;
  for (int y = 0; y < fh; ++y) {
    spans.row_start.push_back(static_cast<uint32_t>(y));
    spans.runs.push_back({fw / 4, fw / 4 + fw * percent / 100});
  }
  spans.row_start.push_back(static_cast<uint32_t>(fh));
  auto scale = [&](const host::SharpScaler::Changes* changed) {
    return scaler.scale(indices.data(), rows, dst.data(), ww, changed);
  };
  scale(nullptr);
  for (auto _ : state) {
    auto rects = scale(percent == 100 ? nullptr : &spans);
    benchmark::DoNotOptimize(rects);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SharpScaler)
    ->ArgNames({"ww", "wh", "fw", "fh", "percent"})
    ->Args({1280, 960, 320, 240, 100})
    ->Args({1280, 960, 320, 240, 25})
    ->Args({1000, 750, 320, 240, 100})
    ->Args({1280, 960, 720, 400, 100})
    ->Args({1280, 960, 320, 200, 100})
    ->Unit(benchmark::kMicrosecond);

// The window's change detection, with the changed pixels put into colour in the same pass, from
// one frame to the next of two that alternate. Arg 0: a 320x240 frame with a changed pixel every
// other row. Arg 1: a fade step over a text screen (720x400) of black background with a few lit
// pixels, every palette entry but black given a new colour.
void BM_FrameChanges(benchmark::State& state) {
  pc::Frame a;
  if (state.range(0) == 0) {
    a.width = 320;
    a.height = 240;
    const auto colours = test_picture(320, 240, 1);
    for (const uint32_t c : colours) a.pixels.push_back(static_cast<uint8_t>(c));
  } else {
    a.width = 720;
    a.height = 400;
    a.pixels.assign(720 * 400, 0);
    for (int y = 0; y < 400; y += 16) {
      for (int x = 0; x < 720; x += 9) a.pixels[static_cast<size_t>(y + 5) * 720 + x + 3] = 7;
    }
    for (size_t i = 3; i < a.dac.size(); ++i) a.dac[i] = 40;
  }
  pc::Frame b = a;
  if (state.range(0) == 0) {
    for (int y = 0; y < 240; y += 2) b.pixels[static_cast<size_t>(y) * 320 + 100] ^= 1;
  } else {
    for (size_t i = 3; i < b.dac.size(); ++i) b.dac[i] = 39;
  }
  host::FrameChanges changes;
  std::vector<uint32_t> colours(a.pixels.size());
  changes.take(a, false, {colours.data(), a.width});
  bool odd = false;
  for (auto _ : state) {
    changes.take(odd ? a : b, false, {colours.data(), a.width});
    odd = !odd;
    benchmark::DoNotOptimize(changes.changes().runs.data());
  }
}
BENCHMARK(BM_FrameChanges)->ArgName("fade")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_WriteIndexedPng(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i / 7) % 32);
  std::array<uint8_t, 768> dac{};
  const std::string path = "/tmp/vux_bench_" + std::to_string(::getpid()) + ".png";
  for (auto _ : state) {
    std::string error;
    benchmark::DoNotOptimize(host::write_indexed_png(path, w, h, pixels, dac, error));
  }
  ::unlink(path.c_str());
}
BENCHMARK(BM_WriteIndexedPng)->Args({320, 240})->Args({720, 400})->Unit(benchmark::kMillisecond);

// The intro headless through the whole runner for one minute of emulated time (about 3580
// frames), with a screenshot at the end. The counter is the speed as a multiple of real time.
void BM_RunnerHeadlessIntro(benchmark::State& state) {
  const std::string shot = "/tmp/vux_bench_run_" + std::to_string(::getpid()) + ".png";
  std::vector<std::string> args = {"intro",  "--headless", "--no-sound",   "--frames", "3583",
                                   "--time", "0",          "--screenshot", shot};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  for (auto _ : state) {
    benchmark::DoNotOptimize(host::run_program(static_cast<int>(argv.size()), argv.data(),
                                               {"intro", "INTRO", &intro::Program}));
  }
  state.counters["x_real_time"] = benchmark::Counter(60.0 * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
  ::unlink(shot.c_str());
}
BENCHMARK(BM_RunnerHeadlessIntro)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
