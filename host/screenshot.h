// A screenshot of a frame as the run was asked for it: the frame's indices at the mode's own size
// in an indexed PNG, or a picture of a size asked for, the frame at 4:3 scaled as in the window
// and in a video (whole multiples, then at most one linear step) between black bars where the
// shape differs, in colour.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/output_file.h"
#include "host/video_format.h"
#include "pc/frame.h"

namespace host {

// The PNG's bytes; empty with `why` set when it cannot be made.
std::vector<uint8_t> screenshot_png(const pc::Frame& frame, std::optional<VideoSize> size,
                                    std::string& why);
bool write_screenshot(const OutputTarget& target, const pc::Frame& frame,
                      std::optional<VideoSize> size, std::string& error);

}  // namespace host
