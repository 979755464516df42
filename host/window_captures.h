// What the window's keys save: screenshots of the frame on screen and recordings of the show,
// each under a name reserved in its capture folder, and each told in a line for the terminal and
// in a message for the window.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "host/capture_folder.h"
#include "host/video.h"
#include "pc/frame.h"
#include "pc/machine.h"

namespace host {

class WindowCaptures {
 public:
  struct Settings {
    std::string program;  // the names begin with it: PROGRAM-0001.png
    CaptureFolders folders;
    CapturePlaces places;  // for the names as messages show them
    VideoSettings video;   // the recordings'
  };
  // What a capture tells: a line for the terminal (on stderr when `error`) and the window's
  // message.
  struct Told {
    std::string line;
    std::string message;
    bool error = false;
  };

  explicit WindowCaptures(Settings settings);
  ~WindowCaptures();
  WindowCaptures(const WindowCaptures&) = delete;
  WindowCaptures& operator=(const WindowCaptures&) = delete;

  // An indexed PNG of the frame, at the mode's own size.
  Told screenshot(const pc::Frame& frame);
  // Starts a recording, from the frame after this one, or stops the one that runs.
  Told toggle_recording(pc::Machine& machine);
  // Stops the recording that runs, complete; nothing is told when none runs.
  Told stop_recording();

  bool recording() const { return video_.is_open(); }
  // The recording's name as messages show it, and its length so far in emulated time.
  const std::string& recording_name() const { return shown_; }
  int64_t recording_ms(const pc::Machine& machine) const;

  // Each displayed frame, and the machine's sound as it comes: into the recording while one runs.
  void frame(const pc::Frame& frame, FrameRate rate);
  void sound(std::span<const int16_t> samples);

 private:
  Told failed(const std::string& what, const std::string& error) const;

  Settings settings_;
  VideoRecorder video_;
  std::optional<ReservedName> video_name_;
  std::string shown_;
  int64_t started_ps_ = 0;
  int64_t last_ms_ = 0;         // the last frame recorded, from the start
  uint64_t sample_frames_ = 0;  // of sound, since power-on
};

}  // namespace host
