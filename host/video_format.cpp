#include "host/video_format.h"

#include <cctype>
#include <cstdint>

#include "host/picture/inside_view.h"
#include "host/picture/layout.h"

namespace host {

namespace {

constexpr int kMinVideoWidth = 160;
constexpr int kMaxVideoWidth = 7680;
// A picture with the inside view beside it: as wide as H.264's largest level goes.
constexpr int kMaxInsideWidth = 8192;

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

VideoSize default_video_size(VideoFormat format, bool inside) {
  if (inside) return {800, 600};  // the view at its own size beside it
  return format == VideoFormat::kH264 ? VideoSize{1440, 1080} : VideoSize{640, 480};
}

SideBySide inside_video_layout(VideoSize picture) {
  return side_by_side(picture.width, picture.height, InsideView::kWidth, InsideView::kHeight);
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

std::string video_size_problem(VideoFormat format, VideoSize size, bool inside) {
  const std::string s = std::to_string(size.width) + "x" + std::to_string(size.height);
  if (int64_t{size.width} * 3 != int64_t{size.height} * 4) return s + " is not 4:3";
  if (size.width < kMinVideoWidth || size.width > kMaxVideoWidth) {
    return s + " is not from " + std::to_string(kMinVideoWidth) + " to " +
           std::to_string(kMaxVideoWidth) + " wide";
  }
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

}  // namespace host
