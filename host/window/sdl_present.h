// Puts frames into the window: through the graphics processor when there is one, otherwise
// straight into the window's pixels by the CPU.
#pragma once

#include <SDL_video.h>

#include <memory>

#include "pc/frame.h"

namespace host {

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Draws the frame (its indices, each row through the DAC it was drawn with) letterboxed at 4:3;
  // `full` also clears the borders. False when nothing could be drawn.
  virtual bool present(const pc::Frame& frame, bool full) = 0;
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
