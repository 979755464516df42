#include "host/video.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <mutex>
#include <vector>

#include "host/capture.h"
#include "host/video_encoder.h"

namespace host {

namespace {

constexpr const char* kModule = "vux-video.so";

using NewEncoder = VideoEncoder* (*)();

// The encoder module's entry point, loaded at the first call: from the program's own folder, or
// else from the build's, for the tests and tools run from theirs. nullptr with `why` set when it
// cannot be loaded.
NewEncoder encoder_entry(std::string& why) {
  static std::once_flag once;
  static NewEncoder entry = nullptr;
  static std::string failure;
  std::call_once(once, [] {
    std::vector<std::string> places;
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
      // The program's folder, never the current one.
      std::string dir(self, static_cast<size_t>(n));
      if (const size_t slash = dir.rfind('/'); slash != std::string::npos) {
        dir.resize(slash + 1);
        places.push_back(dir + kModule);
      }
    }
#ifdef VUX_VIDEO_MODULE_DIR
    places.push_back(std::string(VUX_VIDEO_MODULE_DIR "/") + kModule);
#endif
    for (const std::string& place : places) {
      if (::access(place.c_str(), F_OK) != 0) continue;
      void* module = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!module) {
        failure = std::string("cannot load the video encoder: ") + ::dlerror();
        return;
      }
      entry = reinterpret_cast<NewEncoder>(::dlsym(module, VUX_VIDEO_ENCODER_ENTRY));
      if (!entry) failure = place + " is no video encoder";
      return;
    }
    failure = std::string("no video encoder (") + kModule + " beside the program)";
  });
  why = failure;
  return entry;
}

}  // namespace

FrameRate frame_rate_of(const pc::Machine& machine) {
  return {machine.dot_clock_hz(), machine.dots_per_frame()};
}

struct VideoRecorder::Impl {
  std::string path;
  std::unique_ptr<VideoEncoder> encoder;
  OutputFile file;
};

VideoRecorder::VideoRecorder() = default;

VideoRecorder::~VideoRecorder() {
  discard();
}

bool VideoRecorder::open(const std::string& path, const VideoSettings& settings,
                         std::string& error) {
  discard();
  std::string why;
  const NewEncoder make = encoder_entry(why);
  if (!make) {
    error = "cannot record '" + path + "': " + why;
    return false;
  }
  auto impl = std::make_unique<Impl>();
  impl->path = path;
  impl->encoder.reset(make());
  if (!impl->encoder->check(path, settings, error) || !impl->file.open(path, error)) return false;
  impl->encoder->begin({impl->file.stream(), impl->file.seekable(), impl->file.start()});
  impl_ = std::move(impl);
  return true;
}

bool VideoRecorder::is_open() const {
  return impl_ != nullptr;
}

const std::string& VideoRecorder::path() const {
  static const std::string none;
  return impl_ ? impl_->path : none;
}

void VideoRecorder::add_frame(const pc::Frame& frame, FrameRate rate) {
  if (impl_) impl_->encoder->add_frame(frame, rate);
}

void VideoRecorder::add_sound(std::span<const int16_t> samples, uint64_t first) {
  if (impl_) impl_->encoder->add_sound(samples, first);
}

uint64_t VideoRecorder::frames() const {
  return impl_ ? impl_->encoder->frames() : 0;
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
