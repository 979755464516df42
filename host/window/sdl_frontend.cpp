#include "host/window/sdl_frontend.h"

#include <SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "host/pacing.h"
#include "host/picture/inside_view.h"
#include "host/picture/layout.h"
#include "host/png.h"
#include "host/video.h"
#include "host/window/icon.h"
#include "host/window/sdl_audio.h"
#include "host/window/sdl_keys.h"
#include "host/window/sdl_present.h"
#include "pc/opl2.h"

#if defined(VUX_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#endif

namespace host {

namespace {

// What ends the run when the window's display is gone, while a window is open.
std::function<void(const std::string&)> g_lost;

[[noreturn]] void window_lost(const std::string& why) {
  if (g_lost) g_lost(why);
  std::fprintf(stderr, "%s\n", why.c_str());
  std::_Exit(1);
}

#if defined(VUX_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
// Xlib's own handlers print their text and end the process; these end the run through the
// runner instead. Neither may make requests on the display, and neither returns.
int on_x_error(Display* d, XErrorEvent* e) {
  char text[160] = {};
  XGetErrorText(d, e->error_code, text, sizeof text);
  window_lost(std::string("lost the window (X error ") + text + ")");
}
[[noreturn]] void x_connection_lost() {
  window_lost("lost the display: the connection to the X server broke");
}
int on_x_io_error(Display*) {
  x_connection_lost();
}
#ifdef VUX_HAVE_X_IO_EXIT_HANDLER
// Since libX11 1.7 Xlib calls this one should the handler above return (it does not): the
// same end, in case another library put its own handler in place of ours.
void on_x_io_exit(Display*, void*) {
  x_connection_lost();
}
#endif

void watch_x11(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  XSetErrorHandler(on_x_error);
  XSetIOErrorHandler(on_x_io_error);
#ifdef VUX_HAVE_X_IO_EXIT_HANDLER
  XSetIOErrorExitHandler(info.info.x11.display, on_x_io_exit, nullptr);
#endif
}
#else
void watch_x11(SDL_Window*) {}
#endif

class SdlWindow : public Frontend {
 public:
  ~SdlWindow() override {
    // A recording under way ends with the window, complete.
    stop_recording();
    audio_.close();
    presenter_.reset();
    if (window_) SDL_DestroyWindow(window_);
    if (video_init_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // Also lets go of what SDL set up on the side (its D-Bus connection).
    SDL_Quit();
    g_lost = nullptr;
  }

  bool open(const WindowSettings& s, std::string& error) {
    program_ = s.program;
    drawn_.assign(s.drawn.begin(), s.drawn.end());
    video_settings_.size = s.video_size;
    video_settings_.quality = s.video_quality;
    video_settings_.sample_rate = s.sample_rate;
    video_init_ = init_video();
    if (!video_init_) {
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
      error = std::string("cannot open a window: ") + SDL_GetError();
      return false;
    }
    set_window_icon(window_);
    // A recording under way is completed before the run ends with the display.
    g_lost = [this, lost = s.lost](const std::string& why) {
      stop_recording();
      if (lost) lost(why);
    };
    watch_x11(window_);
    // Keys arrive as key events; no input method composes text over the picture.
    SDL_StopTextInput();
    presenter_ = make_presenter(window_);
    if (!presenter_) {
      error = std::string("cannot draw in the window: ") + SDL_GetError();
      return false;
    }
    if (s.sound) audio_.init(program_, s.sample_rate);
    return true;
  }

  void on_frame(pc::Machine& machine, const pc::Frame& frame) override {
    // The frame goes into a recording before the key that starts one is seen, so a recording
    // begins with the frame after the key and ends with the frame of the key that stops it.
    if (recording_.is_open()) recording_.add_frame(frame, frame_rate_of(machine));
    pace(machine);
    pump_events(machine, frame);
    update_cursor(frame);
    show(machine, frame);
  }

  bool plays_sound() const override { return audio_.plays(); }

  void on_sound(std::span<const int16_t> samples) override {
    if (recording_.is_open()) recording_.add_sound(samples, sample_frames_);
    sample_frames_ += samples.size() / 2;
    audio_.play(samples);
  }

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

  void pace(pc::Machine& machine) {
    const auto due = pacer_.due(Pacer::Clock::now(), machine.now_ps());
    if (due > Pacer::Clock::now()) std::this_thread::sleep_until(due);
  }

  void pump_events(pc::Machine& machine, const pc::Frame& frame) {
    // The buttons let go late in the last pump go up now that the machine has seen them down.
    for (int b = 0; b < 2; ++b) {
      if (late_release_[b]) machine.mouse_button(b, false);
      late_release_[b] = false;
      pressed_now_[b] = false;
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT:
          machine.power_off();
          break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_CLOSE) machine.power_off();
          if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
            pointer_in_ = false;
            view_pointer_.reset();
          }
          dirty_ = true;  // resized, exposed: draw again even if the frame is unchanged
          break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
          dirty_ = true;
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
          const SDL_Keysym& k = e.key.keysym;
          const bool down = e.type == SDL_KEYDOWN;
          const HostKey hk = down ? host_key(k.scancode, k.mod) : HostKey::kNone;
          if (hk == HostKey::kToggleFullscreen) {
            if (!e.key.repeat) toggle_fullscreen();
          } else if (hk == HostKey::kScreenshot) {
            if (!e.key.repeat) screenshot(frame);
          } else if (hk == HostKey::kRecord) {
            if (!e.key.repeat) toggle_recording(machine);
          } else if (hk == HostKey::kInsideView) {
            if (!e.key.repeat) toggle_inside();
          } else if (const auto key = pc_key(k.scancode, k.sym)) {
            machine.set_locks((k.mod & KMOD_CAPS) != 0, (k.mod & KMOD_NUM) != 0);
            machine.key({*key, down});
          }
          break;
        }
        case SDL_MOUSEMOTION:
          pointer(machine, frame, e.motion.x, e.motion.y);
          break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
          pointer(machine, frame, e.button.x, e.button.y);
          const int b = e.button.button == SDL_BUTTON_LEFT    ? 0
                        : e.button.button == SDL_BUTTON_RIGHT ? 1
                                                              : -1;
          // Over the inside view a button is the view's; one let go there still goes up.
          const bool down = e.type == SDL_MOUSEBUTTONDOWN;
          if (b >= 0 && (!down || !view_pointer_)) button(machine, b, down);
          break;
        }
        default:
          break;
      }
    }
  }

  // The events of one pump take effect at one retrace: a button let go in the same pump as it
  // went down (a quick tap) is let go at the next one, so that the program sees the click. A
  // second press before then keeps it down.
  void button(pc::Machine& machine, int b, bool down) {
    if (down) {
      pressed_now_[b] = true;
      if (late_release_[b]) {
        late_release_[b] = false;
        return;
      }
    } else if (pressed_now_[b]) {
      late_release_[b] = true;
      return;
    }
    machine.mouse_button(b, down);
  }

  // Where the picture and the inside view go in the window now.
  SideBySide areas(int ow, int oh) const {
    if (!inside_shown_) return window_areas(ow, oh, nullptr);
    return split_window(ow, oh, InsideView::kWidth, InsideView::kHeight);
  }

  // The host pointer over the picture is the mouse driver's pointer; in graphics modes the host
  // pointer is hidden there. Over the inside view it is the view's.
  void pointer(pc::Machine& machine, const pc::Frame& frame, int wx, int wy) {
    int ww = 1, wh = 1, ow = 1, oh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    presenter_->output_size(ow, oh);
    // Window coordinates to output pixels (they differ on high-density displays).
    pointer_x_ = wx * ow / std::max(ww, 1);
    pointer_y_ = wy * oh / std::max(wh, 1);
    pointer_in_ = true;
    const SideBySide a = areas(ow, oh);
    view_pointer_.reset();
    if (inside_shown_ && pointer_x_ >= a.side.x) {
      view_pointer_ =
          std::pair{(pointer_x_ - a.side.x) / a.side_scale, (pointer_y_ - a.side.y) / a.side_scale};
      return;
    }
    const Rect pic = layout_picture(a.picture, frame.width, frame.height).picture;
    const pc::MouseState mouse = machine.mouse();
    int x = 0, y = 0;
    picture_to_driver(pic, pointer_x_, pointer_y_, mouse.range_width, mouse.range_height, x, y);
    machine.mouse_move(x, y);
  }

  // Follows mode changes and resizes too, not only the pointer's moves.
  void update_cursor(const pc::Frame& frame) {
    int ow = 1, oh = 1;
    presenter_->output_size(ow, oh);
    const Rect pic = layout_picture(areas(ow, oh).picture, frame.width, frame.height).picture;
    set_cursor_hidden(pointer_in_ && !frame.text_mode && pic.contains(pointer_x_, pointer_y_));
  }

  // The inside view beside the picture, on or off. A window that is neither full screen nor
  // maximised grows by the view's width (and to its height, if it was lower), keeping the
  // picture's size, moves to stay on the display, and takes its size back when the view goes.
  void toggle_inside() {
    inside_shown_ = !inside_shown_;
    if (inside_shown_ && !inside_) inside_.emplace(drawn_);
    dirty_ = true;
    view_pointer_.reset();
    if (SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED)) return;
    int ww = 1, wh = 1, ow = 1, oh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    presenter_->output_size(ow, oh);
    if (!inside_shown_) {
      if (size_before_inside_) {
        SDL_SetWindowSize(window_, size_before_inside_->first, size_before_inside_->second);
      }
      size_before_inside_.reset();
      return;
    }
    size_before_inside_ = std::pair{ww, wh};
    // In output pixels, then in window coordinates (they differ on high-density displays).
    const int height = std::max(oh, InsideView::kHeight);
    const int scale = height / InsideView::kHeight;
    const int width = std::max(ow, height * 4 / 3) + InsideView::kWidth * scale;
    int new_w = width * ww / std::max(ow, 1), new_h = height * wh / std::max(oh, 1);
    const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
    SDL_Rect usable{0, 0, new_w, new_h};
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0) usable = {0, 0, new_w, new_h};
    new_w = std::min(new_w, usable.w);
    new_h = std::min(new_h, usable.h);
    SDL_SetWindowSize(window_, new_w, new_h);
    int x = 0, y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    x = std::clamp(x, usable.x, std::max(usable.x, usable.x + usable.w - new_w));
    y = std::clamp(y, usable.y, std::max(usable.y, usable.y + usable.h - new_h));
    SDL_SetWindowPosition(window_, x, y);
  }

  void set_cursor_hidden(bool hidden) {
    if (hidden == cursor_hidden_) return;
    SDL_ShowCursor(hidden ? SDL_DISABLE : SDL_ENABLE);
    cursor_hidden_ = hidden;
  }

  void toggle_fullscreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    dirty_ = true;
  }

  // The first name PROGRAM-NNNN.EXT not taken in the current folder, or "" when all are.
  std::string free_name(const char* ext) const {
    for (int n = 1; n < 10000; ++n) {
      char name[64];
      std::snprintf(name, sizeof name, "%s-%04d.%s", program_.c_str(), n, ext);
      // Taken by anything, a link leading nowhere included: a name planted in a shared folder
      // must not lead the capture elsewhere.
      struct stat st {};
      if (::lstat(name, &st) != 0) return name;
    }
    return "";
  }

  void say(const std::string& what) const {
    std::printf("%s: %s\n", program_.c_str(), what.c_str());
    std::fflush(stdout);
  }
  void complain(const std::string& what) const {
    std::fprintf(stderr, "%s: %s\n", program_.c_str(), what.c_str());
  }

  // An indexed PNG of the frame on screen, under the first free name in the current folder.
  void screenshot(const pc::Frame& frame) {
    const std::string name = free_name("png");
    if (name.empty()) return;
    std::string error;
    if (write_indexed_png(name, frame.width, frame.height, frame.pixels, frame.dac, error)) {
      say("saved " + name);
    } else {
      complain(error);
    }
  }

  // A video with its sound, under the first free name in the current folder. Without an audio
  // device the machine makes no sound until the first recording asks for it; from then on it
  // does, starting from the FM chip's registers as they stand.
  void toggle_recording(pc::Machine& machine) {
    if (recording_.is_open()) return stop_recording();
    const std::string name = free_name("mp4");
    if (name.empty()) return;
    std::string error;
    if (recording_.open(name, video_settings_, error)) {
      machine.set_sound_output(true);
      // The sound taken from here on starts at the machine's sample, whether or not it was
      // made before.
      sample_frames_ = static_cast<uint64_t>(machine.opl2().frames());
      say("recording " + name + " (Shift+F12 stops)");
    } else {
      complain(error);
    }
  }

  void stop_recording() {
    if (!recording_.is_open()) return;
    const std::string name = recording_.path();
    std::string error;
    if (recording_.finish(error)) {
      say("saved " + name);
    } else {
      complain(error);
    }
  }

  void show(const pc::Machine& machine, const pc::Frame& frame) {
    if (frame.pixels.size() != static_cast<size_t>(frame.width) * frame.height) return;
    if (!inside_shown_) {
      if (presenter_->present(frame, dirty_)) dirty_ = false;
      return;
    }
    inside_->set_pointer(view_pointer_);
    inside_->draw(machine, frame);
    const SideView side{inside_->pixels(), InsideView::kWidth, InsideView::kHeight,
                        inside_->changed()};
    if (presenter_->present(frame, dirty_, &side)) dirty_ = false;
  }

  std::string program_;
  bool video_init_ = false;
  SDL_Window* window_ = nullptr;
  std::unique_ptr<Presenter> presenter_;
  bool dirty_ = true;
  bool cursor_hidden_ = false;
  bool pressed_now_[2] = {}, late_release_[2] = {};  // by button, in this pump of events
  bool pointer_in_ = false;  // over the window, at pointer_x_, pointer_y_ in output pixels
  int pointer_x_ = 0, pointer_y_ = 0;

  // The inside view: made when first shown, drawn only while it is.
  std::vector<Rect> drawn_;
  std::optional<InsideView> inside_;
  bool inside_shown_ = false;
  std::optional<std::pair<int, int>> view_pointer_;        // over the view, in its own pixels
  std::optional<std::pair<int, int>> size_before_inside_;  // in window coordinates

  Pacer pacer_;

  VideoSettings video_settings_;
  VideoRecorder recording_;
  uint64_t sample_frames_ = 0;  // of sound, since power-on

  SdlAudio audio_;
};

}  // namespace

std::unique_ptr<Frontend> open_window(const WindowSettings& settings, std::string& error) {
  auto w = std::make_unique<SdlWindow>();
  if (!w->open(settings, error)) return nullptr;
  return w;
}

}  // namespace host
