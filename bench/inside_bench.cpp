// The window's own work on the CPU for the intro's first ten seconds, with the inside view beside
// the picture and without: the machine with its sound made (as a window makes it), and each frame
// drawn by the presenter that puts it into the window's pixels by the CPU (the one a display
// without a graphics processor or X server scaling gets), in SDL's offscreen video driver. The
// counter is the share of one core that the window takes at real time.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <vector>

#include "host/picture/inside_view.h"
#include "host/picture/layout.h"
#include "host/programs.h"
#include "host/window/sdl_present.h"
#include "pc/machine.h"

namespace {

constexpr uint64_t kFrames = 600;

class WindowSink : public pc::FrameSink {
 public:
  WindowSink(host::Presenter& presenter, bool inside) : presenter_(presenter) {
    if (inside) view_.emplace(host::kIntro.drawn);
  }
  bool wants_frame(uint64_t) override { return true; }
  void on_frame(pc::Machine& m, const pc::Frame& f) override {
    samples_.clear();
    m.take_samples(samples_);
    if (view_) {
      view_->draw(m, f);
      const host::SideView side{view_->pixels(), host::InsideView::kWidth,
                                host::InsideView::kHeight, view_->changed()};
      presenter_.present(f, f.number == 1, &side);
    } else {
      presenter_.present(f, f.number == 1);
    }
    if (f.number >= kFrames) m.power_off();
  }

 private:
  host::Presenter& presenter_;
  std::optional<host::InsideView> view_;
  std::vector<int16_t> samples_;
};

// Arg: whether the view is shown. The window is 1280x960, the intro's picture at four times; with
// the view it is as wide again as the view, the picture keeping its size.
void BM_WindowIntro(benchmark::State& state) {
  const bool inside = state.range(0) != 0;
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  const int width = 1280 + (inside ? host::InsideView::kWidth : 0);
  SDL_Window* window = SDL_CreateWindow("bench", 0, 0, width, 960, SDL_WINDOW_HIDDEN);
  std::unique_ptr<host::Presenter> presenter = window ? host::make_presenter(window) : nullptr;
  if (!presenter) {
    state.SkipWithError("no window");
  } else {
    state.SetLabel(presenter->kind());
    int64_t emulated_ps = 0;
    for (auto _ : state) {
      pc::MachineConfig config;
      config.command = host::kIntro.command;
      config.time_of_day = 0;
      pc::Machine machine(config);
      WindowSink sink(*presenter, inside);
      machine.run(host::kIntro.entry, &sink);
      emulated_ps += machine.now_ps();
    }
    // CPU seconds per emulated second, as a share of a core: the inverse of a rate of emulated
    // hundredths of a second per CPU second.
    const double emulated_s = static_cast<double>(emulated_ps) * 1e-12;
    state.counters["core_percent"] = benchmark::Counter(
        emulated_s / static_cast<double>(state.iterations()) / 100,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  }
  presenter.reset();
  if (window) SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_WindowIntro)->ArgName("inside")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
