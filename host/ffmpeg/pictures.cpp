#include "host/ffmpeg/pictures.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
}

namespace host {

namespace {

PicturePlanes planes_of(AVFrame* f) {
  PicturePlanes p;
  for (size_t i = 0; i < p.data.size(); ++i) {
    p.data[i] = f->data[i];
    p.pitch[i] = f->linesize[i];
  }
  return p;
}

}  // namespace

EncoderPictures::~EncoderPictures() {
  av_frame_free(&last_);
  av_buffer_pool_uninit(&pool_);
}

bool EncoderPictures::init(AVPixelFormat format, PictureKind kind, VideoSize size,
                           const SideBySide* layout, std::string& error) {
  format_ = format;
  size_ = size;
  painter_ = make_video_painter(kind, size.width, size.height, layout);
  if (!painter_) {
    error = "this format cannot show the inside view";
    return false;
  }
  const int bytes = av_image_get_buffer_size(format, size.width, size.height, kAlign);
  pool_ = bytes > 0 ? av_buffer_pool_init(static_cast<size_t>(bytes), nullptr) : nullptr;
  last_ = av_frame_alloc();
  if (!pool_ || !last_) {
    error = "out of memory";
    return false;
  }
  return true;
}

AVFrame* EncoderPictures::draw(const pc::Frame& frame, const SidePicture* side) {
  AVFrame* f = av_frame_alloc();
  if (!f) return nullptr;
  f->format = format_;
  f->width = size_.width;
  f->height = size_.height;
  f->buf[0] = av_buffer_pool_get(pool_);
  if (!f->buf[0] || av_image_fill_arrays(f->data, f->linesize, f->buf[0]->data, format_,
                                         size_.width, size_.height, kAlign) < 0) {
    av_frame_free(&f);
    return nullptr;
  }
  if (last_->buf[0]) {
    av_image_copy(f->data, f->linesize, const_cast<const uint8_t**>(last_->data), last_->linesize,
                  format_, size_.width, size_.height);
  } else {
    painter_->clear(planes_of(f));
  }
  painter_->paint(frame, planes_of(f), side);
  av_frame_unref(last_);
  if (av_frame_ref(last_, f) < 0) av_frame_free(&f);
  return f;
}

}  // namespace host
