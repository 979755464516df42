// Test and benchmark programs are not beside the video module, as the programs are: they name
// the build's own before anything records.
#include "host/video_module.h"

namespace {

[[maybe_unused]] const bool kNamed = [] {
  host::use_video_module_for_tests(VUX_BINARY_DIR "/bin/vux-video.so");
  return true;
}();

}  // namespace
