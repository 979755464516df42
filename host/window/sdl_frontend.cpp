#include "host/window/sdl_frontend.h"

#include <SDL.h>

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
#include "host/picture/overlay.h"
#include "host/video.h"
#include "host/window/icon.h"
#include "host/window/sdl_audio.h"
#include "host/window/sdl_keys.h"
#include "host/window/sdl_present.h"
#include "host/window_captures.h"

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
  using Clock = OnScreenMessages::Clock;

  explicit SdlWindow(const WindowSettings& s)
      : settings_(s),
        drawn_(s.drawn.begin(), s.drawn.end()),
        captures_({s.program, s.captures, s.places, recordings(s)}) {}

  // What the record key's recordings are made with.
  static VideoSettings recordings(const WindowSettings& s) {
    VideoSettings v;
    v.format = s.video_format;
    v.size = s.video_size;
    v.quality = s.video_quality;
    v.sample_rate = s.sample_rate;
    return v;
  }

  ~SdlWindow() override {
    // A recording under way ends with the window, complete.
    tell(captures_.stop_recording());
    audio_.close();
    presenter_.reset();
    if (window_) SDL_DestroyWindow(window_);
    if (video_init_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // Also lets go of what SDL set up on the side (its D-Bus connection).
    SDL_Quit();
    g_lost = nullptr;
  }

  bool open(std::string& error) {
    const WindowSettings& s = settings_;
    // The class the desktop matches the program's entry and icon by (WM_CLASS on X11, the app
    // id on Wayland), unless the user's environment names one.
    if (!s.class_name.empty()) {
      ::setenv("SDL_VIDEO_X11_WMCLASS", s.class_name.c_str(), 0);
      ::setenv("SDL_VIDEO_WAYLAND_WMCLASS", s.class_name.c_str(), 0);
    }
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
    window_ = SDL_CreateWindow(s.program.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               kBaseWidth * scale, kBaseHeight * scale, flags);
    if (!window_) {
      error = std::string("cannot open a window: ") + SDL_GetError();
      return false;
    }
    set_window_icon(window_);
    // A recording under way is completed before the run ends with the display.
    g_lost = [this, lost = s.lost](const std::string& why) {
      tell(captures_.stop_recording());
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
    if (s.sound) audio_.init(s.program, s.sample_rate);
    return true;
  }

  void on_frame(pc::Machine& machine, const pc::Frame& frame) override {
    // The frame goes into a recording before the key that starts one is seen, so a recording
    // begins with the frame after the key and ends with the frame of the key that stops it.
    captures_.frame(frame, frame_rate_of(machine));
    recording_ms_ = captures_.recording_ms(machine);
    if (!paused_) pace(machine);
    if (stepping_) {
      stepping_ = false;
      say_on_screen("Frame " + std::to_string(frame.number));
    }
    begin_pump(machine);
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e, machine, frame);
    update_cursor(frame);
    show(machine, frame);
    // Paused: the machine waits here, at the end of its frame, for the key that lets it go on
    // or run one frame more. Nothing of its time passes meanwhile.
    while (paused_ && !stepping_ && !machine.powered_off() &&
           !(settings_.stopped && settings_.stopped())) {
      const int wait_ms = messages_.changing(Clock::now()) ? 15 : 100;
      if (SDL_WaitEventTimeout(&e, wait_ms)) {
        handle(e, machine, frame);
        while (SDL_PollEvent(&e)) handle(e, machine, frame);
      }
      update_cursor(frame);
      show(machine, frame);
    }
  }

  bool plays_sound() const override { return audio_.plays(); }

  void on_sound(std::span<const int16_t> samples) override {
    captures_.sound(samples);
    // Frames run one at a time while paused make no sound: a few milliseconds of it would only
    // click.
    if (!paused_) audio_.play(samples);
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

  // The buttons let go late in the last frame's events go up now that the machine has seen them
  // down.
  void begin_pump(pc::Machine& machine) {
    for (int b = 0; b < 2; ++b) {
      if (late_release_[b]) machine.mouse_button(b, false);
      late_release_[b] = false;
      pressed_now_[b] = false;
    }
  }

  void handle(const SDL_Event& e, pc::Machine& machine, const pc::Frame& frame) {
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
      case SDL_KEYUP:
        key(e.key, machine, frame);
        break;
      case SDL_MOUSEMOTION:
        pointer(machine, frame, e.motion.x, e.motion.y);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        pointer(machine, frame, e.button.x, e.button.y);
        const int b = e.button.button == SDL_BUTTON_LEFT    ? 0
                      : e.button.button == SDL_BUTTON_RIGHT ? 1
                                                            : -1;
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        // Over the inside view a button is the view's, and while paused a click is nobody's
        // (the program would find it when it goes on); one let go still goes up.
        if (b >= 0 && !(down && (paused_ || view_pointer_))) button(machine, b, down);
        break;
      }
      default:
        break;
    }
  }

  void key(const SDL_KeyboardEvent& k, pc::Machine& machine, const pc::Frame& frame) {
    const bool down = k.type == SDL_KEYDOWN;
    const HostKey hk = down ? host_key(k.keysym.scancode, k.keysym.mod, paused_) : HostKey::kNone;
    if (hk != HostKey::kNone) {
      if (!k.repeat || hk == HostKey::kVolumeUp || hk == HostKey::kVolumeDown ||
          hk == HostKey::kStep) {
        host_action(hk, machine, frame);
      }
      return;
    }
    // While paused the program gets no key; a key let go still goes up, so that none sticks.
    if (down && paused_) return;
    if (const auto pc = pc_key(k.keysym.scancode, k.keysym.sym)) {
      machine.set_locks((k.keysym.mod & KMOD_CAPS) != 0, (k.keysym.mod & KMOD_NUM) != 0);
      machine.key({*pc, down});
    }
  }

  void host_action(HostKey hk, pc::Machine& machine, const pc::Frame& frame) {
    switch (hk) {
      case HostKey::kToggleFullscreen:
        toggle_fullscreen();
        break;
      case HostKey::kScreenshot:
        tell(captures_.screenshot(frame));
        break;
      case HostKey::kInsideView:
        toggle_inside();
        break;
      case HostKey::kRecord:
        tell(captures_.toggle_recording(machine));
        recording_ms_ = 0;
        update_title();
        break;
      case HostKey::kPause:
        paused_ = !paused_;
        if (paused_) {
          audio_.stop();
          say_on_screen("Paused: Pause goes on, . runs one frame");
        } else {
          messages_.clear();
        }
        update_title();
        break;
      case HostKey::kStep:
        stepping_ = true;
        break;
      case HostKey::kMute:
        audio_.level().toggle_mute();
        say_volume();
        break;
      case HostKey::kVolumeUp:
        audio_.level().louder();
        say_volume();
        break;
      case HostKey::kVolumeDown:
        audio_.level().quieter();
        say_volume();
        break;
      case HostKey::kNone:
        break;
    }
  }

  void say_volume() {
    const SoundLevel& level = audio_.level();
    std::string text = level.muted() ? "Muted" : "Volume " + std::to_string(level.volume()) + "%";
    if (!audio_.plays()) text += " (no audio device)";
    say_on_screen(text);
  }

  void say_on_screen(const std::string& text, MessageTone tone = MessageTone::kInfo) {
    messages_.say(text, Clock::now(), tone);
  }

  // What a capture tells: its line, and its message on screen.
  void tell(const WindowCaptures::Told& told) {
    if (!told.line.empty()) {
      std::FILE* to = told.error || settings_.lines_to_stderr ? stderr : stdout;
      std::fprintf(to, "%s: %s\n", settings_.program.c_str(), told.line.c_str());
      std::fflush(to);
    }
    if (!told.message.empty()) {
      say_on_screen(told.message, told.error ? MessageTone::kError : MessageTone::kInfo);
    }
  }

  // The program and what it is doing: "intro - paused, recording intro-0001.mp4".
  void update_title() {
    std::string state;
    if (paused_) state = "paused";
    if (captures_.recording()) {
      state += (state.empty() ? "" : ", ") + std::string("recording ") + captures_.recording_name();
    }
    const std::string title = state.empty() ? settings_.program : settings_.program + " - " + state;
    SDL_SetWindowTitle(window_, title.c_str());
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

  // Where the picture goes in the window now.
  Rect picture_at(const pc::Frame& frame) {
    int ow = 1, oh = 1;
    presenter_->output_size(ow, oh);
    return layout_picture(areas(ow, oh).picture, frame.width, frame.height).picture;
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
    const Rect pic = picture_at(frame);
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

  // The frame, the inside view beside it when shown, and the messages over the picture.
  void show(const pc::Machine& machine, const pc::Frame& frame) {
    if (frame.pixels.size() != static_cast<size_t>(frame.width) * frame.height) return;
    const auto now = Clock::now();
    if (captures_.recording()) {
      messages_.recording(captures_.recording_name(), recording_ms_, now);
    } else {
      messages_.recording_stopped();
    }
    const Overlay& overlay = messages_.sprites(picture_at(frame), now);
    if (!inside_shown_) {
      if (presenter_->present(frame, dirty_, nullptr, overlay)) dirty_ = false;
      return;
    }
    inside_->set_pointer(view_pointer_);
    inside_->draw(machine, frame);
    const SideView side{inside_->pixels(), InsideView::kWidth, InsideView::kHeight,
                        inside_->changed()};
    if (presenter_->present(frame, dirty_, &side, overlay)) dirty_ = false;
  }

  const WindowSettings settings_;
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
  bool paused_ = false;
  bool stepping_ = false;  // paused, with one frame more asked for

  WindowCaptures captures_;
  int64_t recording_ms_ = 0;
  OnScreenMessages messages_;

  SdlAudio audio_;
};

}  // namespace

std::unique_ptr<Frontend> open_window(const WindowSettings& settings, std::string& error) {
  auto w = std::make_unique<SdlWindow>(settings);
  if (!w->open(error)) return nullptr;
  return w;
}

}  // namespace host
