// The encoding side of a VideoRecorder: FFmpeg's libraries, in a module of its own
// (vux-video.so, beside the programs) that a run loads only when it records. Linked into the
// programs, those libraries and the hundred and more that they need would be loaded, at some
// tens of milliseconds, at every start.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "host/picture/video_picture.h"
#include "host/video_format.h"
#include "pc/frame.h"

namespace host {

// Where the encoded file goes: an output file's stream, which the recorder commits or discards.
struct VideoOutput {
  std::FILE* stream = nullptr;
  bool seekable = false;  // a file, not a pipe or a device
  long start = 0;         // the offset at which the output begins in it
};

class VideoEncoder {
 public:
  virtual ~VideoEncoder() = default;
  // Whether the settings can be recorded into `path` (named in the errors): false with `error`
  // set when not.
  virtual bool check(const std::string& path, const VideoSettings& settings,
                     std::string& error) = 0;
  // The file goes into `out` from here on.
  virtual void begin(VideoOutput out) = 0;
  // A frame, with the inside view's changes when the settings have it beside the picture.
  virtual void add_frame(const pc::Frame& frame, FrameRate rate, const SidePicture* side) = 0;
  virtual void add_sound(std::span<const int16_t> samples, uint64_t first) = 0;
  virtual uint64_t frames() const = 0;
  // Whether something could not be encoded or written: the file cannot be completed.
  virtual bool failed() const = 0;
  // Encodes what is still queued and completes the file: false with `error` set when any of it
  // could not be written.
  virtual bool finish(std::string& error) = 0;
  // Stops at once, leaving the file incomplete.
  virtual void abandon() = 0;
};

}  // namespace host

// The module's one entry point, looked up by this name: a new encoder, for `delete`.
#define VUX_VIDEO_ENCODER_ENTRY "vux_new_video_encoder"
extern "C" __attribute__((visibility("default"))) host::VideoEncoder* vux_new_video_encoder();
// The module's version, read from its file before it is loaded: a program loads only its own.
#define VUX_VIDEO_VERSION_SYMBOL "vux_video_version"
#define VUX_VIDEO_VERSION "vux-video " VUX_VERSION
extern "C" __attribute__((visibility("default"))) const char vux_video_version[];
