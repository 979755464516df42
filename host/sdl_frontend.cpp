#include "host/sdl_frontend.h"

#include <SDL.h>

#include <chrono>
#include <thread>

#include "host/keys.h"
#include "host/layout.h"

namespace host {

namespace {

using WallClock = std::chrono::steady_clock;

class SdlWindow : public Frontend {
 public:
  ~SdlWindow() override {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  bool open(const WindowSettings& s, std::string& error) {
    if (!init_video()) {
      error = "no display available; run with --headless to go without a window";
      return false;
    }
    int scale = s.scale;
    if (scale == 0) {
      SDL_Rect usable{0, 0, kBaseWidth, kBaseHeight};
      SDL_GetDisplayUsableBounds(0, &usable);
      scale = default_scale(usable.w, usable.h);
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (s.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(s.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               kBaseWidth * scale, kBaseHeight * scale, flags);
    if (!window_) {
      error = std::string("cannot open a window (") + SDL_GetError() + ")";
      return false;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) {
      error = std::string("cannot draw in the window (") + SDL_GetError() + ")";
      return false;
    }
    return true;
  }

  void on_frame(pc::Machine& machine, const pc::Frame& frame) override {
    pump_events(machine);
    pace(machine);
    show(frame);
  }

  void on_sound(std::span<const int16_t>) override {}

 private:
  // SDL falls back on drivers that draw into memory when it finds no display; a window there
  // would show nothing, so only real displays count. SDL_VIDEODRIVER, when set, decides alone.
  static bool init_video() {
    if (SDL_getenv("SDL_VIDEODRIVER")) return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
      const std::string name = SDL_GetVideoDriver(i);
      if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
      if (name == "x11" && !SDL_getenv("DISPLAY")) continue;
      if (name == "wayland" && !SDL_getenv("WAYLAND_DISPLAY")) continue;
      SDL_SetHint(SDL_HINT_VIDEODRIVER, name.c_str());
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    }
    return false;
  }

  void pump_events(pc::Machine& machine) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT) machine.power_off();
      if (e.type == SDL_KEYDOWN) {
        const SDL_Keycode k = e.key.keysym.sym;
        const char* name = nullptr;
        if (k == SDLK_ESCAPE) name = "Esc";
        if (k == SDLK_RETURN) name = "Enter";
        if (k == SDLK_SPACE) name = "Space";
        if (name) machine.key(*key_word_for_name(name));
      }
    }
  }

  // The emulated clock runs with the wall clock from the first frame on.
  void pace(pc::Machine& machine) {
    const auto now = WallClock::now();
    const std::chrono::nanoseconds emulated(machine.now_ps() / 1000);
    if (!anchored_) {
      anchor_ = now - emulated;
      anchored_ = true;
    }
    const auto due = anchor_ + emulated;
    if (due > now) std::this_thread::sleep_until(due);
  }

  void show(const pc::Frame& frame) {
    if (frame.rgb.empty()) return;
    if (!texture_ || tex_w_ != frame.width || tex_h_ != frame.height) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                   frame.width, frame.height);
      tex_w_ = frame.width;
      tex_h_ = frame.height;
    }
    SDL_UpdateTexture(texture_, nullptr, frame.rgb.data(), frame.width * 4);
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    const PictureLayout l = layout_picture(ow, oh, frame.width, frame.height);
    const SDL_Rect dst{l.picture.x, l.picture.y, l.picture.w, l.picture.h};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    SDL_RenderPresent(renderer_);
  }

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int tex_w_ = 0, tex_h_ = 0;
  bool anchored_ = false;
  WallClock::time_point anchor_;
};

}  // namespace

std::unique_ptr<Frontend> open_window(const WindowSettings& settings, std::string& error) {
  auto w = std::make_unique<SdlWindow>();
  if (!w->open(settings, error)) return nullptr;
  return w;
}

}  // namespace host
