#include "host/video.h"

#include <optional>

#include "host/host_memory.h"
#include "host/output_file.h"
#include "host/text.h"
#include "host/video_encoder.h"
#include "host/video_module.h"

namespace host {

FrameRate frame_rate_of(const pc::Machine& machine) {
  return {machine.dot_clock_hz(), machine.dots_per_frame()};
}

struct VideoRecorder::Impl {
  std::string path;
  VideoFormat format;
  std::unique_ptr<VideoEncoder> encoder;
  OutputFile file;
};

VideoRecorder::VideoRecorder() = default;

VideoRecorder::~VideoRecorder() {
  discard();
}

bool VideoRecorder::open(const std::string& path, const VideoSettings& settings,
                         std::string& error) {
  const std::optional<OutputTarget> target = OutputTarget::find(path, error);
  return target && open(*target, settings, error);
}

bool VideoRecorder::can_record(const std::string& path, const VideoSettings& settings,
                               std::string& error) {
  std::string why;
  if (video_encoder_entry(why)) {
    const VideoSize size =
        settings.size.width ? settings.size : default_video_size(settings.format, settings.inside);
    why = video_size_problem(settings.format, size, settings.inside);
    if (why.empty()) {
      if (const std::optional<uint64_t> free = available_memory()) {
        why = video_memory_problem(settings.format, video_frame_size(settings), *free);
      }
    }
    if (why.empty()) return true;
  }
  error = "cannot record " + quoted(path, kShownPath) + ": " + why;
  return false;
}

bool VideoRecorder::open(const OutputTarget& target, const VideoSettings& settings,
                         std::string& error) {
  discard();
  const std::string& path = target.path();
  if (!can_record(path, settings, error)) return false;
  std::string why;
  const NewVideoEncoder make = video_encoder_entry(why);
  auto impl = std::make_unique<Impl>();
  impl->path = path;
  impl->format = settings.format;
  impl->encoder.reset(make());
  if (!impl->encoder->check(path, settings, error) || !impl->file.open(target, error)) return false;
  impl->encoder->begin({impl->file.stream(), impl->file.seekable(), impl->file.start()});
  impl_ = std::move(impl);
  return true;
}

bool VideoRecorder::is_open() const {
  return impl_ != nullptr;
}

bool VideoRecorder::takes_sound() const {
  return impl_ && video_format_has_sound(impl_->format);
}

const std::string& VideoRecorder::path() const {
  static const std::string none;
  return impl_ ? impl_->path : none;
}

void VideoRecorder::add_frame(const pc::Frame& frame, FrameRate rate, const SidePicture* side) {
  if (impl_) impl_->encoder->add_frame(frame, rate, side);
}

void VideoRecorder::add_sound(std::span<const int16_t> samples, uint64_t first) {
  if (impl_) impl_->encoder->add_sound(samples, first);
}

uint64_t VideoRecorder::frames() const {
  return impl_ ? impl_->encoder->frames() : 0;
}

bool VideoRecorder::failed() const {
  return impl_ && impl_->encoder->failed();
}

bool VideoRecorder::finish(std::string& error) {
  if (!impl_) {
    error = "no video is being recorded";
    return false;
  }
  bool ok = impl_->encoder->finish(error);
  if (ok) ok = impl_->file.commit(error);
  // Not committed, the file leaves nothing behind.
  impl_.reset();
  return ok;
}

void VideoRecorder::discard() {
  if (!impl_) return;
  impl_->encoder->abandon();
  impl_->file.discard();
  impl_.reset();
}

}  // namespace host
