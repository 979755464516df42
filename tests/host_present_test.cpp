// The window's presenters without a graphics processor: whatever path each frame takes (only the
// changed pixels, a new palette, a frame whose DAC changed as it was drawn), the window ends up
// holding the frame scaled afresh, between black bars.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#if defined(VUX_HAVE_X11)
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

#include "host/picture/colour.h"
#include "host/picture/layout.h"
#include "host/picture/overlay.h"
#include "host/picture/scaler.h"
#include "host/window/sdl_present.h"
#include "pc/frame.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
using LeaksIgnored = __lsan::ScopedDisabler;
#else
struct LeaksIgnored {
  LeaksIgnored() {}  // nothing to do, but a variable of it is not unused
};
#endif

// A presenter and the window it draws into: the CPU path in SDL's offscreen video driver, or on
// the display in DISPLAY (run under Xvfb by x11_present_xvfb.sh) the X server's scaling or SDL's
// OpenGL renderer, chosen through SDL_RENDER_DRIVER as a user would, on Mesa's software OpenGL.
struct Target {
  const char* name;
  const char* driver;
  const char* kind;  // the presenter's
  bool shared_memory;
  int w, h;
  bool x_server() const { return std::strcmp(driver, "x11") == 0; }
  bool renderer() const { return std::strcmp(kind, "renderer") == 0; }
};
// Listed and reported by its name and window size.
void PrintTo(const Target& t, std::ostream* os) {
  *os << t.name << " (" << t.driver << ", " << t.w << "x" << t.h << ")";
}

class Presenting : public testing::TestWithParam<Target> {
 protected:
  void SetUp() override {
    const Target& s = GetParam();
    // The video driver and the OpenGL it may try keep some allocations until the process ends.
    LeaksIgnored ignored;
    if (s.x_server() && !SDL_getenv("DISPLAY")) {
      GTEST_SKIP() << "needs an X display of its own: script.x11_present_xvfb runs it";
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, s.driver);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
    video_ = true;
    window_ = SDL_CreateWindow("test", 0, 0, s.w, s.h,
                               s.x_server() ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    if (s.renderer()) SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    presenter_ = s.x_server() && !s.renderer() ? host::make_x11_presenter(window_, s.shared_memory)
                                               : host::make_presenter(window_);
    SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
    ASSERT_NE(presenter_, nullptr) << SDL_GetError();
    // On the display nothing may differ from what was asked for (x11_present_xvfb.sh sees to
    // it that nothing there is skipped); off it SDL may have no window surface to give.
    if (std::strcmp(presenter_->kind(), s.kind) != 0) {
      if (s.x_server()) FAIL() << "SDL gave a " << presenter_->kind();
      GTEST_SKIP() << "SDL gave a " << presenter_->kind();
    }
  }
  void TearDown() override {
    LeaksIgnored ignored;
    presenter_.reset();
    if (window_) SDL_DestroyWindow(window_);
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // The window's pixels `r` as 0x00RRGGBB.
  std::vector<uint32_t> pixels(const host::Rect& r) {
    std::vector<uint32_t> out;
    if (GetParam().x_server()) {
#if defined(VUX_HAVE_X11)
      SDL_SysWMinfo info;
      SDL_VERSION(&info.version);
      if (!SDL_GetWindowWMInfo(window_, &info)) return out;
      XImage* image =
          XGetImage(info.info.x11.display, info.info.x11.window, r.x, r.y,
                    static_cast<unsigned>(r.w), static_cast<unsigned>(r.h), AllPlanes, ZPixmap);
      if (!image) return out;
      for (int y = 0; y < r.h; ++y) {
        for (int x = 0; x < r.w; ++x) out.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
      }
      XDestroyImage(image);
#endif
      return out;
    }
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (!s || s->format->BytesPerPixel != 4) return out;
    for (int y = r.y; y < r.y + r.h; ++y) {
      const auto* row =
          reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
      for (int x = r.x; x < r.x + r.w; ++x) out.push_back(row[x] & 0xFFFFFF);
    }
    return out;
  }

  // Everything of a w x h window around `picture` black; a window that cannot be read back
  // has no black bars. Returns how many bars there are.
  int expect_black_bars(int w, int h, const host::Rect& picture) {
    const host::Rect bars[] = {{0, 0, picture.x, h},
                               {picture.x + picture.w, 0, w - picture.x - picture.w, h},
                               {0, 0, w, picture.y},
                               {0, picture.y + picture.h, w, h - picture.y - picture.h}};
    int n = 0;
    for (const host::Rect& bar : bars) {
      if (bar.w <= 0 || bar.h <= 0) continue;
      ++n;
      const std::vector<uint32_t> black = pixels(bar);
      EXPECT_EQ(black.size(), static_cast<size_t>(bar.w) * static_cast<size_t>(bar.h))
          << "the bar at " << bar.x << "," << bar.y << " was not read back";
      EXPECT_EQ(std::count(black.begin(), black.end(), 0u),
                static_cast<std::ptrdiff_t>(black.size()))
          << "in the bar at " << bar.x << "," << bar.y;
    }
    return n;
  }

  SDL_Window* window_ = nullptr;
  bool video_ = false;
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

// The largest difference in any colour channel between two pictures of the same size.
int largest_difference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int most = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    for (int shift = 0; shift < 24; shift += 8) {
      const int d =
          static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF);
      most = std::max(most, std::abs(d));
    }
  }
  return most;
}

TEST_P(Presenting, EveryFrameLeavesTheWindowHoldingThatFrame) {
  const Target& target = GetParam();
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
        {"a frame the DAC changed in as it was drawn",
         [](pc::Frame& f) {
           pc::DacTable before = f.dac;
           before[3 * f.pixels[static_cast<size_t>(f.width) * 10 + 10]] ^= 0x15;
           f.dac_bands = {{11, before}};
         }},
        {"one DAC again", [](pc::Frame& f) { f.dac_bands.clear(); }},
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
      const host::PictureLayout l = host::layout_picture(target.w, target.h, w, h);
      host::SharpScaler fresh;
      fresh.configure(w, h, l.picture.w, l.picture.h, l.scale_x, l.scale_y);
      std::vector<uint32_t> expected(static_cast<size_t>(l.picture.w) *
                                     static_cast<size_t>(l.picture.h));
      host::FramePalettes palettes;
      palettes.take(frame);
      fresh.scale(frame.pixels.data(), palettes.rows(), expected.data(), l.picture.w);
      const std::vector<uint32_t> shown = pixels(l.picture);
      ASSERT_EQ(shown.size(), expected.size()) << "the window was not read back";
      if (l.exact || !target.x_server()) {
        EXPECT_EQ(shown, expected);
      } else {
        // The server's or the OpenGL's linear step rounds its positions and weights in its own
        // way (the server's weights in 1/128), a few steps of a channel at most; a pixel out of
        // place or not redrawn differs by far more in this picture of neighbours unlike each
        // other.
        EXPECT_LE(largest_difference(shown, expected), 8);
      }
      expect_black_bars(target.w, target.h, l.picture);
    }
  }
}

// The window's messages go over the picture where they are and nowhere else: a message that
// fades, moves or goes leaves the picture as it is under it, and the picture changing under a
// message shows through it.
TEST_P(Presenting, TheOverlayGoesOverThePictureAndLeavesNoTrace) {
  const Target& target = GetParam();
  pc::Frame frame = frame_of(320, 240);
  const host::PictureLayout l = host::layout_picture(target.w, target.h, 320, 240);
  const host::Rect pic = l.picture;
  auto sprite = [](const char* text, int x, int y, uint8_t opacity, uint64_t id) {
    host::OverlaySprite s = host::text_box(text, 2, host::MessageTone::kInfo, id == 3);
    s.at.x = x;
    s.at.y = y;
    s.opacity = opacity;
    s.id = id;
    return s;
  };
  const host::OverlaySprite paused = sprite("Paused", pic.x + 20, pic.y + 30, 255, 1);
  const host::OverlaySprite fading = sprite("Paused", pic.x + 20, pic.y + 30, 100, 1);
  const host::OverlaySprite volume = sprite("Volume 80%", pic.x + 200, pic.y + 300, 255, 2);
  // Half off the picture's right edge: only the picture's part shows.
  const host::OverlaySprite edge = sprite("0:05", pic.x + pic.w - 40, pic.y + 8, 255, 3);
  struct Step {
    const char* what;
    void (*change)(pc::Frame&);
    host::Overlay overlay;
  };
  const Step steps[] = {
      {"a message", [](pc::Frame&) {}, {paused}},
      {"the same again", [](pc::Frame&) {}, {paused}},
      {"fading", [](pc::Frame&) {}, {fading}},
      {"the picture changing under it",
       [](pc::Frame& f) {
         for (int x = 0; x < 80; ++x) f.pixels[static_cast<size_t>(f.width) * 12 + 5 + x] = 201;
       },
       {fading}},
      {"a new palette under it", [](pc::Frame& f) { f.dac[3 * 201] = 63; }, {fading}},
      {"another message, and one at the edge", [](pc::Frame&) {}, {volume, edge}},
      {"none", [](pc::Frame&) {}, {}},
      {"none, and a change", [](pc::Frame& f) { f.pixels[7] = 100; }, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(frame);
    ASSERT_TRUE(presenter_->present(frame, false, nullptr, step.overlay));
    host::SharpScaler fresh;
    fresh.configure(320, 240, pic.w, pic.h, l.scale_x, l.scale_y);
    std::vector<uint32_t> expected(static_cast<size_t>(pic.w) * static_cast<size_t>(pic.h));
    host::FramePalettes palettes;
    palettes.take(frame);
    fresh.scale(frame.pixels.data(), palettes.rows(), expected.data(), pic.w);
    for (const host::OverlaySprite& s : step.overlay) {
      host::blend_sprite(s, expected.data(), pic.w, pic.x, pic.y, pic);
    }
    const std::vector<uint32_t> shown = pixels(pic);
    ASSERT_EQ(shown.size(), expected.size());
    if (!target.x_server()) {
      EXPECT_EQ(shown, expected);
    } else {
      // The server blends premultiplied and rounds in its own way: a step or two of a channel,
      // with its linear step's own few; a message left behind or missing differs by far more.
      EXPECT_LE(largest_difference(shown, expected), l.exact ? 3 : 10);
    }
    expect_black_bars(target.w, target.h, pic);
  }
}

TEST_P(Presenting, AWiderWindowHasBlackBarsWhereThePictureWas) {
  const Target& target = GetParam();
  const pc::Frame frame = frame_of(320, 240);
  ASSERT_TRUE(presenter_->present(frame, false));
  // Lower, so wider than 4:3 (and still on the virtual display).
  const int h = target.h - 250;
  SDL_SetWindowSize(window_, target.w, h);
  int ow = 0, oh = 0;
  for (int tries = 0; tries < 100 && oh != h; ++tries) {
    SDL_PumpEvents();
    presenter_->output_size(ow, oh);
    if (oh != h) SDL_Delay(10);
  }
  ASSERT_EQ(oh, h);
  // As the window does after a resize: all of it again.
  ASSERT_TRUE(presenter_->present(frame, true));
  const host::PictureLayout l = host::layout_picture(target.w, h, 320, 240);
  EXPECT_EQ(expect_black_bars(target.w, h, l.picture), 2) << "bars left and right";
}

TEST_P(Presenting, AViewBesideThePictureIsShownAtItsWholeMultipleAndGoesAgain) {
  const Target& target = GetParam();
  const pc::Frame frame = frame_of(320, 240);
  // A view of 200 x 150: three times in 1000x750, four times in 1280x960.
  constexpr int kW = 200, kH = 150;
  std::vector<uint32_t> view(kW * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x)
      view[y * kW + x] = static_cast<uint32_t>((x * 7 + y * 13) * 0x10305) & 0xFFFFFF;
  }
  std::vector<host::Rect> changed = {{0, 0, kW, kH}};
  auto check = [&](const char* what) {
    SCOPED_TRACE(what);
    const host::SideBySide a = host::split_window(target.w, target.h, kW, kH);
    ASSERT_EQ(a.side_scale, target.w == 1000 ? 3 : 4);
    const std::vector<uint32_t> shown = pixels(a.side);
    std::vector<uint32_t> want;
    for (int y = 0; y < a.side.h; ++y) {
      for (int x = 0; x < a.side.w; ++x) {
        want.push_back(view[(y / a.side_scale) * kW + x / a.side_scale]);
      }
    }
    EXPECT_EQ(shown, want);
    // The picture in what is left, black around it and above and below the view.
    const host::PictureLayout l = host::layout_picture(a.picture, 320, 240);
    EXPECT_EQ(l.picture.x + l.picture.w, a.side.x);
    const std::vector<uint32_t> picture = pixels(l.picture);
    EXPECT_EQ(std::count(picture.begin(), picture.end(), 0u), 0);
    const host::Rect black[] = {
        {0, 0, a.side.x, l.picture.y},
        {0, l.picture.y + l.picture.h, a.side.x, target.h - l.picture.y - l.picture.h},
        {a.side.x, 0, a.side.w, a.side.y},
        {a.side.x, a.side.y + a.side.h, a.side.w, target.h - a.side.y - a.side.h}};
    for (const host::Rect& r : black) {
      if (r.w <= 0 || r.h <= 0) continue;
      const std::vector<uint32_t> bar = pixels(r);
      EXPECT_EQ(std::count(bar.begin(), bar.end(), 0u), static_cast<std::ptrdiff_t>(bar.size()))
          << "at " << r.x << "," << r.y;
    }
  };
  host::SideView side{view, kW, kH, changed};
  ASSERT_TRUE(presenter_->present(frame, false, &side));
  check("shown");
  // A few pixels change: only they are given, and the window holds the new view.
  for (int y = 40; y < 52; ++y) {
    for (int x = 30; x < 90; ++x) view[y * kW + x] ^= 0x804020;
  }
  view[149 * kW + 199] ^= 0xFFFFFF;
  changed = {{30, 40, 60, 12}, {199, 149, 1, 1}};
  side.changed = changed;
  ASSERT_TRUE(presenter_->present(frame, false, &side));
  check("pixels changed");
  changed.clear();
  side.changed = changed;
  ASSERT_TRUE(presenter_->present(frame, false, &side));
  check("nothing changed");
  // Gone: the picture has the whole window again.
  ASSERT_TRUE(presenter_->present(frame, false));
  expect_black_bars(target.w, target.h, host::layout_picture(target.w, target.h, 320, 240).picture);
}

// 1000x750 needs a linear step after whole multiples for every mode; 1280x960 holds 320x240 at
// exactly four times.
INSTANTIATE_TEST_SUITE_P(
    Windows, Presenting,
    testing::Values(Target{"CpuLinear", "offscreen", "window surface", false, 1000, 750},
                    Target{"CpuWhole", "offscreen", "window surface", false, 1280, 960},
                    Target{"XServerLinear", "x11", "X server", true, 1000, 750},
                    Target{"XServerWhole", "x11", "X server", true, 1280, 960},
                    Target{"XServerOverTheConnection", "x11", "X server", false, 1000, 750},
                    Target{"OpenGLLinear", "x11", "renderer", false, 1000, 750},
                    Target{"OpenGLWhole", "x11", "renderer", false, 1280, 960}),
    [](const testing::TestParamInfo<Target>& p) { return std::string(p.param.name); });

}  // namespace
