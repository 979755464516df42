// The window's CPU presenter, in SDL's offscreen video driver: whatever path each frame takes
// (only the changed pixels, a new palette, a frame in colour), the window ends up holding exactly
// the frame scaled afresh.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "host/layout.h"
#include "host/scaler.h"
#include "host/sdl_present.h"
#include "pc/machine.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
using LeaksIgnored = __lsan::ScopedDisabler;
#else
struct LeaksIgnored {
  LeaksIgnored() {}  // nothing to do, but a variable of it is not unused
};
#endif

class OffscreenWindow : public testing::Test {
 protected:
  void SetUp() override {
    // The video driver and the OpenGL it may try keep some allocations until the process ends.
    LeaksIgnored ignored;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
    window_ = SDL_CreateWindow("test", 0, 0, kW, kH, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    presenter_ = host::make_presenter(window_);
    ASSERT_NE(presenter_, nullptr);
    if (std::strcmp(presenter_->kind(), "window surface") != 0) {
      GTEST_SKIP() << "SDL gave a " << presenter_->kind();
    }
  }
  void TearDown() override {
    LeaksIgnored ignored;
    presenter_.reset();
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // The picture area of the window as 0x00RRGGBB.
  std::vector<uint32_t> picture(const host::Rect& r) {
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    std::vector<uint32_t> out;
    if (!s || s->format->BytesPerPixel != 4) return out;
    for (int y = r.y; y < r.y + r.h; ++y) {
      const auto* row =
          reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
      for (int x = r.x; x < r.x + r.w; ++x) out.push_back(row[x] & 0xFFFFFF);
    }
    return out;
  }

  static constexpr int kW = 1000, kH = 750;  // a linear step after whole multiples
  SDL_Window* window_ = nullptr;
  std::unique_ptr<host::Presenter> presenter_;
};

pc::Frame frame_of(int w, int h) {
  pc::Frame f;
  f.width = w;
  f.height = h;
  f.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (size_t i = 0; i < f.pixels.size(); ++i) f.pixels[i] = static_cast<uint8_t>(i % 7);
  for (size_t i = 0; i < f.dac.size(); ++i) f.dac[i] = static_cast<uint8_t>((i * 5) & 0x3F);
  return f;
}

// The frame's colours: its own when it has them, otherwise the indices through the DAC.
std::vector<uint32_t> colours_of(const pc::Frame& f) {
  if (!f.rgb.empty()) return f.rgb;
  std::array<uint32_t, 256> palette{};
  pc::dac_colours(f.dac, palette);
  std::vector<uint32_t> c(f.pixels.size());
  for (size_t i = 0; i < c.size(); ++i) c[i] = palette[f.pixels[i]];
  return c;
}

TEST_F(OffscreenWindow, EveryFrameLeavesTheWindowHoldingThatFrame) {
  for (const auto& [w, h] : {std::pair{320, 240}, std::pair{720, 400}, std::pair{320, 200}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    pc::Frame frame = frame_of(w, h);
    struct Step {
      const char* what;
      void (*change)(pc::Frame&);
    };
    const Step steps[] = {
        {"the first frame", [](pc::Frame&) {}},
        {"the same again", [](pc::Frame&) {}},
        {"a few pixels",
         [](pc::Frame& f) {
           f.pixels[5] = 200;
           f.pixels[static_cast<size_t>(f.width) * 3 + 100] = 201;
           f.pixels[static_cast<size_t>(f.width) * 3 + 250] = 202;
           f.pixels.back() = 203;
         }},
        {"a new palette", [](pc::Frame& f) { f.dac[3 * 200] = 63; }},
        {"a colour many pixels show", [](pc::Frame& f) { f.dac[3 * 3 + 1] ^= 1; }},
        {"a colour no pixel shows", [](pc::Frame& f) { f.dac[3 * 250] ^= 1; }},
        {"an index for another of the same colour",
         [](pc::Frame& f) {
           std::copy_n(f.dac.begin() + 3 * 4, 3, f.dac.begin() + 3 * 240);
           f.pixels[static_cast<size_t>(f.width) * 7 + 9] = 240;
         }},
        {"a frame in colour",
         [](pc::Frame& f) {
           f.rgb = colours_of(f);
           f.rgb[static_cast<size_t>(f.width) * 10 + 10] = 0x123456;
         }},
        {"indices after colour", [](pc::Frame& f) { f.rgb.clear(); }},
        {"pixels put back",
         [](pc::Frame& f) {
           f.pixels[5] = 5;
           f.pixels[static_cast<size_t>(f.width) * 3 + 100] = 0;
         }},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      step.change(frame);
      ASSERT_TRUE(presenter_->present(frame, false));
      const host::PictureLayout l = host::layout_picture(kW, kH, w, h);
      host::SharpScaler fresh;
      fresh.configure(w, h, l.picture.w, l.picture.h, l.scale_x, l.scale_y);
      std::vector<uint32_t> expected(static_cast<size_t>(l.picture.w) *
                                     static_cast<size_t>(l.picture.h));
      fresh.scale(colours_of(frame).data(), expected.data(), l.picture.w);
      EXPECT_EQ(picture(l.picture), expected);
    }
  }
}

}  // namespace
