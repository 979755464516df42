// A run as a video file with its sound, written through FFmpeg's libraries (loaded with the first
// recording): the picture of every displayed frame at its own time on the emulated clock, and the
// sound sample for sample from the same clock. Encoding runs on a thread of its own, so the
// machine goes on meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/output_file.h"
#include "host/picture/video_picture.h"
#include "host/video_format.h"
#include "pc/machine.h"

namespace host {

// The rate at which the machine shows frames now.
FrameRate frame_rate_of(const pc::Machine& machine);

// One video file being recorded. Frames and sound go in as the run makes them; finish() writes
// the file whole under its name, and a recorder dropped before that leaves nothing behind.
class VideoRecorder {
 public:
  VideoRecorder();
  ~VideoRecorder();
  VideoRecorder(const VideoRecorder&) = delete;
  VideoRecorder& operator=(const VideoRecorder&) = delete;

  // Loads the encoder module (once) and checks the settings, so that a run that cannot record
  // says so before it opens any output. False with `error` set, naming `path`, when the module
  // cannot be loaded, the size cannot be recorded, or the machine has not the memory for it.
  static bool can_record(const std::string& path, const VideoSettings& settings,
                         std::string& error);

  // Sets up the encoders and the temporary file, at a target found before or at a path followed
  // now. False with `error` set when that fails.
  bool open(const OutputTarget& target, const VideoSettings& settings, std::string& error);
  bool open(const std::string& path, const VideoSettings& settings, std::string& error);
  bool is_open() const;
  const std::string& path() const;
  // Whether the file takes the run's sound (a GIF has none).
  bool takes_sound() const;

  // A displayed frame, shown from `frame.start_ps` for one frame of `rate`; in a recording with
  // the inside view, with what changed of the view since the frame before.
  void add_frame(const pc::Frame& frame, FrameRate rate, const SidePicture* side = nullptr);
  // Interleaved 16-bit stereo samples; `first` is how many sample frames the run made before
  // them. Sound from before the video's start is left out.
  void add_sound(std::span<const int16_t> samples, uint64_t first);

  // Frames given so far.
  uint64_t frames() const;
  // Whether the recording has failed (a full disk, say): finish() then says why.
  bool failed() const;

  // Encodes what is still queued, completes the file and renames it into place.
  bool finish(std::string& error);
  // Stops and removes the temporary file.
  void discard();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace host
