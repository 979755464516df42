// The files a video capture can make: their formats by name, their picture sizes, and what a
// recording is set up with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

enum class VideoFormat {
  kH264,      // .mp4: H.264 in 4:2:0 with AAC, for sharing
  kLossless,  // .mkv: lossless H.264 in RGB with FLAC
  kGif,       // .gif: indexed colour, a palette for each frame, no sound
};

// The format a file name asks for by its extension (any case); nullopt for any other name.
std::optional<VideoFormat> video_format_for(std::string_view path);

struct VideoSize {
  int width = 0, height = 0;
  friend bool operator==(const VideoSize&, const VideoSize&) = default;
};

// 1440x1080 for H.264, 640x480 (twice the intro's 320x240) for the others; with the inside view
// beside it, 800x600 for both.
VideoSize default_video_size(VideoFormat format, bool inside = false);
// "WxH" as a size; nullopt when it is not of that form.
std::optional<VideoSize> parse_video_size(std::string_view text);
// Why `size` cannot be used for `format` (it must be 4:3, within limits, and even for 4:2:0),
// or "" when it can. With the inside view beside it, the whole frame must be within limits too,
// and a GIF cannot hold it (the view has more colours than a palette).
std::string video_size_problem(VideoFormat format, VideoSize size, bool inside = false);

// The rate at which a VGA timing shows frames: dots a second over dots a frame.
struct FrameRate {
  int64_t dots_per_second = 0;
  int64_t dots_per_frame = 0;
};

struct VideoSettings {
  VideoFormat format = VideoFormat::kH264;
  VideoSize size;            // 0x0: the format's default
  uint32_t sample_rate = 0;  // the machine's, of the sound it is given
  // The video's time 0 on the emulated clock (0: power-on, so that the sound is the whole run's);
  // by default the start of its first frame.
  std::optional<int64_t> start_ps;
  // The inside view beside the picture (`size` is then the picture's), given with each frame.
  bool inside = false;
};

// Where the picture and the inside view go in the frames of a video with both.
struct SideBySide;
SideBySide inside_video_layout(VideoSize picture);

}  // namespace host
