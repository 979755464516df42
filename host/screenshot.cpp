#include "host/screenshot.h"

#include "host/picture/video_picture.h"
#include "host/png.h"

namespace host {

std::vector<uint8_t> screenshot_png(const pc::Frame& frame, std::optional<VideoSize> size,
                                    std::string& why) {
  if (!size) return indexed_png(frame, why);
  if (frame.pixels.size() != static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) ||
      frame.pixels.empty()) {
    why = "no picture to save";
    return {};
  }
  std::vector<uint32_t> colours(static_cast<size_t>(size->width) *
                                static_cast<size_t>(size->height));
  PicturePlanes planes;
  planes.data[0] = reinterpret_cast<uint8_t*>(colours.data());
  planes.pitch[0] = size->width * 4;
  const auto painter = make_video_painter(PictureKind::kRgb, size->width, size->height);
  painter->clear(planes);
  painter->paint(frame, planes);
  return rgb_png(size->width, size->height, colours, why);
}

bool write_screenshot(const OutputTarget& target, const pc::Frame& frame,
                      std::optional<VideoSize> size, std::string& error) {
  std::string why;
  return write_png(target, screenshot_png(frame, size, why), why, error);
}

}  // namespace host
