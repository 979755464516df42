// Puts frames into the window: through the graphics processor when there is one, otherwise
// straight into the window's pixels by the CPU.
#pragma once

#include <SDL_video.h>

#include <cstdint>
#include <memory>
#include <span>

#include "host/picture/layout.h"
#include "host/picture/overlay.h"
#include "pc/frame.h"

namespace host {

// A view shown beside the picture (the inside view): all its pixels at its own size, 0x00RRGGBB
// with the rows packed, and the rectangles of them that changed since the last present.
struct SideView {
  std::span<const uint32_t> pixels;
  int width = 0, height = 0;
  std::span<const Rect> changed;
};

// Where the picture and the view beside it go in a window of `w` x `h` output pixels (see
// split_window); without a view, the picture's area is the whole window.
SideBySide window_areas(int w, int h, const SideView* side);

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Draws the frame (its indices, each row through the DAC it was drawn with) letterboxed at 4:3,
  // the view beside it when there is one, each at its own whole multiple, and `overlay` over the
  // picture, clipped to it; `full` also clears the borders and draws all of the view. What is the
  // same as last time (the frame, the overlay) is not drawn again. False when nothing could be
  // drawn.
  virtual bool present(const pc::Frame& frame, bool full, const SideView* side = nullptr,
                       const Overlay& overlay = Overlay{}) = 0;
  // The window's size in pixels, which on high-density displays is more than its size in
  // window coordinates.
  virtual void output_size(int& w, int& h) = 0;
  virtual const char* kind() const = 0;
};

// Drawing through the X server's own scaling, when `window` is on X11 and the server can do it:
// the window then gets only the changed pixels at the frame's size. `shared_memory`: the pixels go
// through memory shared with the server where it can, rather than over the connection.
std::unique_ptr<Presenter> make_x11_presenter(SDL_Window* window, bool shared_memory = true);

// The best way to draw into `window`: an accelerated SDL renderer, unless the only one is a
// software OpenGL, where the X server's scaling or else the CPU path costs far less. With
// SDL_RENDER_DRIVER set, the renderer it names, whatever OpenGL is behind it.
std::unique_ptr<Presenter> make_presenter(SDL_Window* window);

}  // namespace host
