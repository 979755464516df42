// Puts frames into the window: through the graphics processor when there is one, otherwise
// straight into the window's pixels by the CPU.
#pragma once

#include <SDL_video.h>

#include <memory>

#include "pc/machine.h"

namespace host {

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Draws the frame (its indices through its DAC, or Frame::rgb when it has one) letterboxed at
  // 4:3; `full` also clears the borders. False when nothing could be drawn.
  virtual bool present(const pc::Frame& frame, bool full) = 0;
  // The window's size in pixels, which on high-density displays is more than its size in
  // window coordinates.
  virtual void output_size(int& w, int& h) = 0;
  virtual const char* kind() const = 0;
};

// The best way to draw into `window`: an accelerated SDL renderer, unless the only one is a
// software OpenGL, where the CPU path costs far less.
std::unique_ptr<Presenter> make_presenter(SDL_Window* window);

}  // namespace host
