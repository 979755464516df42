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
// Whether the format holds the run's sound (a GIF does not).
bool video_format_has_sound(VideoFormat format);

struct VideoSize {
  int width = 0, height = 0;
  friend bool operator==(const VideoSize&, const VideoSize&) = default;
};

// 1440x1080 for H.264, 640x480 (twice the intro's 320x240) for the others; with the inside view
// beside it, 800x600 for both.
VideoSize default_video_size(VideoFormat format, bool inside = false);
// "WxH" as a size; nullopt when it is not of that form.
std::optional<VideoSize> parse_video_size(std::string_view text);
// Why `size` cannot be a picture scaled from a frame (from 160x120 to 7680x7680), or "" when it
// can.
std::string picture_size_problem(VideoSize size);
// Why `size` cannot be used for `format` (from 160x120 to 7680x7680, and even for 4:2:0), or ""
// when it can. A size of another shape than 4:3 has the picture centred in it between black bars.
// With the inside view beside it, the whole frame must be within limits too, and a GIF cannot
// hold it (the view has more colours than a palette).
std::string video_size_problem(VideoFormat format, VideoSize size, bool inside = false);

// H.264's constant quality (x264's CRF): 0 is the best, 51 the worst.
constexpr int kBestVideoQuality = 0;
constexpr int kWorstVideoQuality = 51;
constexpr int kDefaultVideoQuality = 18;

// How x264 spreads its work over `cores` threads for a picture of `size`: a frame on each thread
// while the frames in flight take little memory, else one frame at a time in slices, which needs
// memory for one frame only and at these sizes encodes about as fast.
struct VideoThreads {
  int count = 1;
  bool sliced = false;
};
VideoThreads video_threads(VideoFormat format, VideoSize size, unsigned cores);

// How many of the encoder's pictures may wait for it at a time: a few large ones, more small.
size_t video_pictures_queued(VideoFormat format, VideoSize size);

// About the most memory a capture of `size` takes, in bytes, as measured on the encoders set up
// as above (the program itself included).
uint64_t video_memory_needed(VideoFormat format, VideoSize size);
// Why a capture of `size` cannot be made with `available` bytes of memory, or "" when it can.
std::string video_memory_problem(VideoFormat format, VideoSize size, uint64_t available);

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
  // by default the start of its first frame. A frame that began before it is shown from it.
  std::optional<int64_t> start_ps;
  // The inside view beside the picture (`size` is then the picture's), given with each frame.
  bool inside = false;
  // H.264's constant quality; by default kDefaultVideoQuality.
  std::optional<int> quality;
  // Where the video ends on the emulated clock: the last frame is shown up to it. By default at
  // the end of the last frame.
  std::optional<int64_t> end_ps;
};

// Where the picture and the inside view go in the frames of a video with both.
struct SideBySide;
SideBySide inside_video_layout(VideoSize picture);
// The size of the frames the encoder is given: the picture's, or the format's default, with the
// inside view beside it when it is asked for.
VideoSize video_frame_size(const VideoSettings& settings);

}  // namespace host
