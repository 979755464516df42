// The encoder's pictures of a run's frames, in FFmpeg's frames from a pool: each picture new (the
// encoder may still read the one before), made from the last one and what the frame changed.
#pragma once

#include <memory>
#include <string>

#include "host/picture/video_picture.h"
#include "host/video_format.h"
#include "pc/frame.h"

extern "C" {
#include <libavutil/frame.h>
}

struct AVBufferPool;

namespace host {

class EncoderPictures {
 public:
  EncoderPictures() = default;
  ~EncoderPictures();
  EncoderPictures(const EncoderPictures&) = delete;
  EncoderPictures& operator=(const EncoderPictures&) = delete;

  // Pictures of `size` in the encoder's `format`, painted as `kind`; with `layout`, the picture
  // beside a view.
  bool init(AVPixelFormat format, PictureKind kind, VideoSize size, const SideBySide* layout,
            std::string& error);
  // The picture of `frame` (and what changed of the view), or nullptr when there is no memory
  // for it.
  AVFrame* draw(const pc::Frame& frame, const SidePicture* side);

 private:
  static constexpr int kAlign = 64;
  AVPixelFormat format_ = AV_PIX_FMT_NONE;
  VideoSize size_;
  std::unique_ptr<VideoPainter> painter_;
  AVBufferPool* pool_ = nullptr;
  AVFrame* last_ = nullptr;  // the picture made last
};

}  // namespace host
