#include "host/options.h"

#include <charconv>
#include <limits>

#include "host/text.h"

namespace host {

namespace {

constexpr int kMaxScale = 16;

template <typename T>
std::optional<T> parse_whole(const std::string& s, T min, T max) {
  T v{};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  if (v < min || v > max) return std::nullopt;
  return v;
}

}  // namespace

std::variant<Options, OptionError> parse_options(const std::vector<std::string>& args) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> inline_value;
    if (name.rfind("--", 0) == 0) {
      if (const size_t eq = name.find('='); eq != std::string::npos) {
        inline_value = name.substr(eq + 1);
        name.resize(eq);
      }
    } else {
      return OptionError{"unexpected argument " + quoted(name) + " (see --help)"};
    }

    auto flag = [&](bool& target) -> std::optional<OptionError> {
      if (inline_value) return OptionError{name + " takes no value"};
      target = true;
      return std::nullopt;
    };
    std::string value;
    auto take_value = [&]() -> std::optional<OptionError> {
      if (inline_value) {
        value = *inline_value;
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        return OptionError{name + " needs a value"};
      }
      return std::nullopt;
    };
    auto path = [&](std::string& target) -> std::optional<OptionError> {
      if (auto e = take_value()) return e;
      if (value.empty()) return OptionError{name + " needs a file name"};
      target = value;
      return std::nullopt;
    };
    // A value that `parse` reads, into `target`; or an error saying what the option needs.
    auto parsed = [&](auto& target, const auto& parse,
                      const std::string& needs) -> std::optional<OptionError> {
      if (auto e = take_value()) return e;
      const auto v = parse(value);
      if (!v) return OptionError{name + " needs " + needs + ", not " + quoted(value)};
      target = *v;
      return std::nullopt;
    };
    auto whole = [&](auto& target, auto min, auto max, const std::string& needs) {
      return parsed(
          target, [&](const std::string& s) { return parse_whole(s, min, max); }, needs);
    };

    std::optional<OptionError> error;
    if (name == "--headless") {
      error = flag(o.headless);
    } else if (name == "--fullscreen") {
      error = flag(o.fullscreen);
    } else if (name == "--help") {
      error = flag(o.help);
    } else if (name == "--version") {
      error = flag(o.version);
    } else if (name == "--no-sound") {
      bool no_sound = false;
      error = flag(no_sound);
      o.sound = !no_sound;
    } else if (name == "--screenshot") {
      error = path(o.screenshot);
    } else if (name == "--text-dump") {
      error = path(o.text_dump);
    } else if (name == "--input") {
      error = path(o.input);
    } else if (name == "--wav") {
      error = path(o.wav);
    } else if (name == "--video") {
      if (!(error = path(o.video)) && !video_format_for(o.video)) {
        error = OptionError{"--video needs a file name ending in .mp4, .mkv or .gif, not " +
                            quoted(o.video)};
      }
    } else if (name == "--video-size") {
      error = parsed(o.video_size, parse_video_size, "a width and a height such as 1440x1080");
    } else if (name == "--frames") {
      error = whole(o.frames, uint64_t{1}, kMaxFrames,
                    "a whole number from 1 to " + std::to_string(kMaxFrames));
    } else if (name == "--time") {
      error = whole(o.time, int64_t{0}, int64_t{std::numeric_limits<uint32_t>::max()},
                    "whole seconds since 1970 (0 to 4294967295)");
    } else if (name == "--scale") {
      error = whole(o.scale, 1, kMaxScale, "a whole number from 1 to " + std::to_string(kMaxScale));
    } else {
      error = OptionError{"unknown option " + quoted(args[i]) + " (see --help)"};
    }
    if (error) return *error;
  }
  if (o.video_size) {
    if (o.headless && o.video.empty()) return OptionError{"--video-size goes with --video"};
    // Without --video it is the size of the window's recordings, which are MP4 files.
    const VideoFormat format = o.video.empty() ? VideoFormat::kH264 : *video_format_for(o.video);
    if (const std::string why = video_size_problem(format, *o.video_size); !why.empty()) {
      return OptionError{"--video-size " + why};
    }
  }
  return o;
}

std::string usage(const std::string& program) {
  return "Usage: " + program + R"( [OPTION]...
Runs the program on the emulated PC: in a window in real time, or headless as fast as the host
allows. Both give the same frames and the same sound for the same input.

  --headless         no window, no audio device, no pacing
  --frames N         power off after N displayed frames, 1 to 500000000 (frame 1 is the first
                     vertical retrace)
  --screenshot FILE  when the run ends, the last displayed frame as an indexed PNG
  --text-dump FILE   when the run ends in text mode, the text screen as UTF-8
  --wav FILE         the run's sound as a 16-bit stereo 44100 Hz WAV file
  --video FILE       the run as a video with its sound, by the name's ending: .mp4 (H.264 and
                     AAC), .mkv (lossless H.264 in RGB and FLAC) or .gif (no sound)
  --video-size WxH   the video's picture, 4:3 (default 1440x1080 for .mp4, 640x480 otherwise);
                     in a window also that of its recordings
  --input FILE       scripted input, one event a line (see below)
  --time SECONDS     emulated time of day at power-on, in seconds since 1970
                     (default: the host clock in a window, 0 headless)
  --no-sound         no FM chip in the machine
  --scale N          window size N x 320x240 (default: the largest that fits the desktop)
  --fullscreen       start in full screen
  --help, --version  print this help or the version and exit

Input script lines (a '#' at the start or after a blank begins a comment):
  FRAME key NAME         Esc Enter Space Tab Backspace A..Z 0..9 F1..F12 Up Down Left Right,
                         or Alt+NNN for character code NNN typed on the keypad with Alt
  FRAME type TEXT        type the rest of the line
  FRAME mouse X Y        move the pointer to driver coordinates X, Y
  FRAME press left|right, FRAME release left|right
  FRAME screenshot FILE  an indexed PNG of that frame
An event takes effect at the start of that frame's vertical retrace.

Window keys: Alt+Enter toggles full screen; F12 or Print Screen saves a screenshot into the
current folder; Shift+F12 starts and stops a recording into it ()" +
         program + R"(-0001.mp4 and so on).
Closing the window powers the machine off.

Exit status: the program's return code (0 when the run is stopped by --frames or by closing the
window); 1 when an output cannot be written or was not written, or no display is available or it
is lost; 2 for a bad option or a bad input script; 128+N when signal N stopped the run.
)";
}

}  // namespace host
