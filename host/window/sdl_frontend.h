// The desktop window: SDL2 video, audio and input.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "host/frontend.h"
#include "host/picture/layout.h"
#include "host/video_format.h"

namespace host {

struct WindowSettings {
  std::string title;
  std::string program;  // names the screenshots saved with the host's screenshot key
  int scale = 0;        // 0: the largest whole multiple of 320x240 that fits the desktop
  bool fullscreen = false;
  bool sound = true;         // open an audio device
  uint32_t sample_rate = 0;  // the machine's
  VideoSize video_size;      // of the recordings the host's record key makes; 0x0: the default
  std::optional<int> video_quality;  // and their quality; by default the encoder's
  std::span<const Rect> drawn;       // where the program draws each pass, marked in the inside view
  // Called when the window is lost for good (its X server gone, its connection killed, the
  // window destroyed by another program), where nothing can be drawn or closed any more. It must
  // not return; without it the program ends with exit code 1.
  std::function<void(const std::string& why)> lost;
};

// Opens the window. Returns nullptr with `error` set when there is no display.
std::unique_ptr<Frontend> open_window(const WindowSettings& settings, std::string& error);

}  // namespace host
