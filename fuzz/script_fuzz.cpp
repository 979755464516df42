// libFuzzer target: the input script parser on any bytes. A script parses into events the runner
// can rely on, or into one short line that names the file and the line.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "host/options.h"
#include "host/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto result = host::parse_script(text, "in.txt");
  if (const auto* e = std::get_if<host::ScriptError>(&result)) {
    if (!e->message.starts_with("in.txt:")) fuzz::fault("message without the file", e->message);
    fuzz::check_message(e->message, 400);
    return 0;
  }
  const host::Script& script = std::get<host::Script>(result);
  uint64_t previous = 0;
  std::map<uint64_t, int> keys;
  for (const host::ScriptEvent& ev : script.events) {
    if (ev.frame < 1 || ev.frame > host::kMaxFrames) fuzz::fault("frame out of range", text);
    if (ev.frame < previous) fuzz::fault("events out of order", text);
    previous = ev.frame;
    if (ev.line < 1 || ev.line > size) fuzz::fault("bad line number", text);
    if (const host::Screenshot* shot = ev.screenshot()) {
      if (shot->file.empty()) fuzz::fault("a screenshot without a file name", text);
      if (shot->file.find('\n') != std::string::npos) fuzz::fault("a file name over lines", text);
      continue;
    }
    const host::Input& in = *ev.input();
    switch (in.kind) {
      case host::Input::Kind::kKeys:
        if (in.strokes.empty()) fuzz::fault("a key event without a key", text);
        if (++keys[ev.frame] > 15) fuzz::fault("more keys in a frame than the BIOS holds", text);
        break;
      case host::Input::Kind::kMouse:
        if (in.x < -32768 || in.x > 32767 || in.y < -32768 || in.y > 32767) {
          fuzz::fault("mouse coordinate out of range", text);
        }
        break;
      case host::Input::Kind::kButton:
        if (in.button != 0 && in.button != 1) fuzz::fault("bad button", text);
        break;
      case host::Input::Kind::kLocks:
        fuzz::fault("a script line that sets the lock keys", text);
        break;
    }
  }
  return 0;
}
