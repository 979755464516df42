// The desktop window: SDL2 video, audio and input.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "host/capture_folder.h"
#include "host/frontend.h"
#include "host/picture/layout.h"
#include "host/video_format.h"

namespace host {

struct WindowSettings {
  std::string program;     // names the window, its messages and what its keys save
  std::string class_name;  // the window's class, by which the desktop knows the program
  int scale = 0;           // 0: the largest whole multiple of 320x240 that fits the desktop
  bool fullscreen = false;
  bool sound = true;         // open an audio device
  uint32_t sample_rate = 0;  // the machine's
  // The recordings the host's record key makes: their format, size (0x0: the default) and
  // quality (by default the encoder's).
  VideoFormat video_format = VideoFormat::kH264;
  VideoSize video_size;
  std::optional<int> video_quality;
  std::span<const Rect> drawn;  // where the program draws each pass, marked in the inside view
  CaptureFolders captures;      // where the screenshots and the recordings go
  CapturePlaces places;         // the user's folders, for the names as messages show them
  // The lines that tell what the keys saved go to stderr rather than stdout, which carries an
  // output of the run.
  bool lines_to_stderr = false;
  // Whether a signal has asked the run to stop: a paused machine then goes on to its end.
  std::function<bool()> stopped;
  // Called when the window is lost for good (its X server gone, its connection killed, the
  // window destroyed by another program), where nothing can be drawn or closed any more. It must
  // not return; without it the program ends with exit code 1.
  std::function<void(const std::string& why)> lost;
};

// Opens the window. Returns nullptr with `error` set when there is no display.
std::unique_ptr<Frontend> open_window(const WindowSettings& settings, std::string& error);

}  // namespace host
