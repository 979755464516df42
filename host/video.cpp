#include "host/video.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "host/output_file.h"
#include "host/text.h"
#include "host/video_encoder.h"

namespace host {

namespace {

constexpr const char* kModule = "vux-video.so";

using NewEncoder = VideoEncoder* (*)();

// A test build's own place for the module, where its test programs are not beside it.
std::string& module_for_tests() {
  static std::string path;
  return path;
}

// Whether a folder may hold code this program runs: it and the folders above it belong to root
// or to this user and are not writable by everyone, unless sticky (as /tmp is: the name in it is
// still only its owner's). Otherwise another user could put a library there.
bool trusted_folder(std::string dir, std::string& why) {
  for (;;) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) {
      why = shown_path(dir) + ": " + std::strerror(errno);
      return false;
    }
    if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
      why = shown_path(dir) + " belongs to another user";
      return false;
    }
    if ((st.st_mode & S_IWOTH) && !(st.st_mode & S_ISVTX)) {
      why = shown_path(dir) + " is writable by everyone";
      return false;
    }
    if (dir == "/") return true;
    const size_t slash = dir.rfind('/');
    dir = slash == 0 ? "/" : dir.substr(0, slash);
  }
}

// The module at `place`, if it is there: opened first and judged by what was opened, so that
// what is loaded is what was checked. nullopt when there is nothing at `place`.
std::optional<NewEncoder> load_module(const std::string& place, std::string& why) {
  const int fd = ::open(place.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    why = "cannot open " + shown_path(place) + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  std::string folder_why;
  const std::string folder = place.substr(0, place.rfind('/'));
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = shown_path(place) + " is not a file";
  } else if ((st.st_uid != 0 && st.st_uid != ::geteuid()) || (st.st_mode & S_IWOTH)) {
    why = shown_path(place) + " may have been changed by another user: not loaded";
  } else if (!trusted_folder(folder.empty() ? "/" : folder, folder_why)) {
    why = shown_path(place) + " not loaded: " + folder_why;
  }
  if (!why.empty()) {
    ::close(fd);
    return nullptr;
  }
  void* module = ::dlopen(("/proc/self/fd/" + std::to_string(fd)).c_str(), RTLD_NOW | RTLD_LOCAL);
  ::close(fd);
  if (!module) {
    why = std::string("cannot load the video encoder: ") + ::dlerror();
    return nullptr;
  }
  auto entry = reinterpret_cast<NewEncoder>(::dlsym(module, VUX_VIDEO_ENCODER_ENTRY));
  if (!entry) why = shown_path(place) + " is no video encoder";
  return entry;
}

// The encoder module's entry point, loaded at the first call: from the program's own folder,
// or from the library folder of the tree it is installed in, both found from the program's own
// path, never from the current folder or a path fixed at build time. nullptr with `why` set
// when it cannot be loaded.
NewEncoder encoder_entry(std::string& why) {
  static std::once_flag once;
  static NewEncoder entry = nullptr;
  static std::string failure;
  std::call_once(once, [] {
    std::vector<std::string> places;
    if (!module_for_tests().empty()) places.push_back(module_for_tests());
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
      std::string dir(self, static_cast<size_t>(n));
      if (const size_t slash = dir.rfind('/'); slash != std::string::npos) {
        dir.resize(slash + 1);
        places.push_back(dir + kModule);
        places.push_back(dir + VUX_VIDEO_MODULE_RELDIR "/" + kModule);
      }
    }
    for (const std::string& place : places) {
      if (const std::optional<NewEncoder> found = load_module(place, failure)) {
        entry = *found;
        return;
      }
    }
    failure = std::string("no video encoder (") + kModule + " beside the program or in " +
              VUX_VIDEO_MODULE_RELDIR + " from it)";
  });
  why = failure;
  return entry;
}

}  // namespace

void use_video_module_for_tests(const std::string& path) {
  module_for_tests() = path;
}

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
  const std::optional<OutputTarget> target = OutputTarget::find(path, error);
  return target && open(*target, settings, error);
}

bool VideoRecorder::open(const OutputTarget& target, const VideoSettings& settings,
                         std::string& error) {
  discard();
  const std::string& path = target.path();
  std::string why;
  const NewEncoder make = encoder_entry(why);
  if (!make) {
    error = "cannot record " + quoted(path, kShownPath) + ": " + why;
    return false;
  }
  auto impl = std::make_unique<Impl>();
  impl->path = path;
  impl->encoder.reset(make());
  if (!impl->encoder->check(path, settings, error) || !impl->file.open(target, error)) return false;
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
