#include "host/video_format.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "host/picture/inside_view.h"
#include "host/picture/layout.h"

namespace host {

namespace {

constexpr VideoSize kMinVideoSize{160, 120};
constexpr int kMaxVideoSide = 7680;
// A picture with the inside view beside it: as wide as H.264's largest level goes.
constexpr int kMaxInsideWidth = 8192;

constexpr uint64_t kMiB = uint64_t{1} << 20;

uint64_t pixels_of(VideoSize size) {
  return uint64_t(size.width) * uint64_t(size.height);
}

// What x264 keeps for each frame thread, in bytes a pixel, as measured: its own copy of the
// picture with a border, the half-pixel planes of each full-size plane (all three in RGB), the
// analysis.
uint64_t x264_frame_bytes(VideoFormat format, VideoSize size) {
  return pixels_of(size) * (format == VideoFormat::kLossless ? 19 : 5);
}

// Frame threads are used while all their frames fit in this.
constexpr uint64_t kFrameThreadsMemory = 512 * kMiB;

// The encoder's pictures waiting for it: at most this much, and from 2 to 16 of them.
constexpr uint64_t kQueuedPicturesMemory = 64 * kMiB;

// The encoder's picture: 4:2:0, 0RGB, or indices.
uint64_t picture_bytes(VideoFormat format, VideoSize size) {
  const uint64_t pixels = pixels_of(size);
  return format == VideoFormat::kH264       ? pixels * 3 / 2
         : format == VideoFormat::kLossless ? pixels * 4
                                            : pixels;
}

// "850 MiB", "2.3 GiB".
std::string shown_bytes(uint64_t bytes) {
  if (bytes < 1024 * kMiB) return std::to_string((bytes + kMiB / 2) / kMiB) + " MiB";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1024.0 * kMiB));
  return text;
}

}  // namespace

std::optional<VideoFormat> video_format_for(std::string_view path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) {
    return std::nullopt;
  }
  std::string ext(path.substr(dot + 1));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "mp4") return VideoFormat::kH264;
  if (ext == "mkv") return VideoFormat::kLossless;
  if (ext == "gif") return VideoFormat::kGif;
  return std::nullopt;
}

bool video_format_has_sound(VideoFormat format) {
  return format != VideoFormat::kGif;
}

VideoSize default_video_size(VideoFormat format, bool inside) {
  if (inside) return {800, 600};  // the view at its own size beside it
  return format == VideoFormat::kH264 ? VideoSize{1440, 1080} : VideoSize{640, 480};
}

SideBySide inside_video_layout(VideoSize picture) {
  return side_by_side(picture.width, picture.height, InsideView::kWidth, InsideView::kHeight);
}

VideoSize video_frame_size(const VideoSettings& settings) {
  const VideoSize size =
      settings.size.width ? settings.size : default_video_size(settings.format, settings.inside);
  if (!settings.inside) return size;
  const SideBySide l = inside_video_layout(size);
  return {l.width, l.height};
}

std::optional<VideoSize> parse_video_size(std::string_view text) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos) return std::nullopt;
  auto number = [](std::string_view s) -> std::optional<int> {
    if (s.empty() || s.size() > 5) return std::nullopt;
    int v = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + (c - '0');
    }
    return v;
  };
  const auto w = number(text.substr(0, x)), h = number(text.substr(x + 1));
  if (!w || !h) return std::nullopt;
  return VideoSize{*w, *h};
}

std::string picture_size_problem(VideoSize size) {
  const std::string s = std::to_string(size.width) + "x" + std::to_string(size.height);
  if (size.width < kMinVideoSize.width || size.height < kMinVideoSize.height) {
    return s + " is smaller than " + std::to_string(kMinVideoSize.width) + "x" +
           std::to_string(kMinVideoSize.height);
  }
  if (size.width > kMaxVideoSide || size.height > kMaxVideoSide) {
    return s + " is larger than " + std::to_string(kMaxVideoSide) + "x" +
           std::to_string(kMaxVideoSide);
  }
  return "";
}

std::string video_size_problem(VideoFormat format, VideoSize size, bool inside) {
  const std::string s = std::to_string(size.width) + "x" + std::to_string(size.height);
  if (std::string why = picture_size_problem(size); !why.empty()) return why;
  if (format == VideoFormat::kH264 && (size.width % 2 || size.height % 2)) {
    return s + " is odd; H.264 needs an even width and height";
  }
  if (!inside) return "";
  if (format == VideoFormat::kGif) {
    return "cannot hold the inside view: it has more colours than a GIF's 256";
  }
  const SideBySide l = inside_video_layout(size);
  if (l.width > kMaxInsideWidth) {
    return s + " with the inside view beside it is " + std::to_string(l.width) +
           " wide, more than " + std::to_string(kMaxInsideWidth);
  }
  return "";
}

VideoThreads video_threads(VideoFormat format, VideoSize size, unsigned cores) {
  // Past eight threads x264 holds itself up more than it gains.
  const int most = static_cast<int>(std::clamp(cores, 1u, 8u));
  if (format == VideoFormat::kGif) return {1, false};
  if (uint64_t(most) * x264_frame_bytes(format, size) <= kFrameThreadsMemory) return {most, false};
  return {most, true};
}

size_t video_pictures_queued(VideoFormat format, VideoSize size) {
  const uint64_t bytes = std::max<uint64_t>(1, picture_bytes(format, size));
  return static_cast<size_t>(std::clamp<uint64_t>(kQueuedPicturesMemory / bytes, 2, 16));
}

uint64_t video_memory_needed(VideoFormat format, VideoSize size) {
  // Measured peaks over the intro's first seconds, rounded up: the program with FFmpeg loaded,
  // then for each pixel the pictures on their way and the encoder's own (the per-thread part
  // above for each frame thread).
  constexpr uint64_t kProgram = 128 * kMiB;
  const VideoThreads threads = video_threads(format, size, std::thread::hardware_concurrency());
  const uint64_t frame_threads = threads.sliced ? 0 : uint64_t(threads.count);
  uint64_t per_pixel = 8;  // GIF
  if (format == VideoFormat::kH264) per_pixel = 20;
  if (format == VideoFormat::kLossless) per_pixel = threads.sliced ? 50 : 60;
  return kProgram + pixels_of(size) * per_pixel + frame_threads * x264_frame_bytes(format, size);
}

std::string video_memory_problem(VideoFormat format, VideoSize size, uint64_t available) {
  const uint64_t needed = video_memory_needed(format, size);
  if (needed <= available) return "";
  return std::to_string(size.width) + "x" + std::to_string(size.height) + " needs about " +
         shown_bytes(needed) + " of memory, and " + shown_bytes(available) + " is available";
}

}  // namespace host
