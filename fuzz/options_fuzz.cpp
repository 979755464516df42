// libFuzzer target: the command-line parser on any arguments (the input split at NUL bytes, as
// the kernel hands them over). It gives options inside their ranges, or one short line.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "host/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  size_t start = 0;
  for (size_t i = 0; i <= size; ++i) {
    if (i == size || text[i] == '\0') {
      args.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (size == 0) args.clear();
  const auto result = host::parse_options(args);
  if (const auto* e = std::get_if<host::OptionError>(&result)) {
    fuzz::check_message(e->message, 400);
    return 0;
  }
  const host::Options& o = std::get<host::Options>(result);
  if (o.frames && (*o.frames < 1 || *o.frames > host::kMaxFrames)) {
    fuzz::fault("--frames out of range", text);
  }
  if (o.time && (*o.time < 0 || *o.time > std::numeric_limits<uint32_t>::max())) {
    fuzz::fault("--time out of range", text);
  }
  if (o.scale < 0 || o.scale > 16) fuzz::fault("--scale out of range", text);
  // A video always knows its format.
  if (!o.video.empty() && !o.video_format) fuzz::fault("--video without a format", text);
  return 0;
}
