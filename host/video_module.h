// The video encoder module (vux-video.so): found from the program's own folder, checked, loaded.
#pragma once

#include <string>

namespace host {

class VideoEncoder;
using NewVideoEncoder = VideoEncoder* (*)();

// The module's entry point, loaded at the first call: from the program's own folder, or from the
// library folder of the tree it is installed in, both found from the program's own path, never
// from the current folder or a path fixed at build time. A module that another user could have
// changed, or one that is damaged or of another version, is not handed to the loader. nullptr
// with `why` set (one line) when it cannot be loaded.
NewVideoEncoder video_encoder_entry(std::string& why);

// The encoder module is looked for beside the program and in the library folder of the tree it is
// installed in. A test build's test programs, which are neither, name it here before recording.
void use_video_module_for_tests(const std::string& path);

}  // namespace host
