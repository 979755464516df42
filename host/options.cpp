#include "host/options.h"

#include <charconv>
#include <string_view>
#include <utility>

#include "host/output_names.h"
#include "host/text.h"

namespace host {

namespace {

constexpr int kMaxScale = 16;

template <typename T>
std::optional<T> parse_whole(std::string_view s, T min, T max) {
  T v{};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  if (v < min || v > max) return std::nullopt;
  return v;
}

// An option's value taken into `target`; each returns "" or what the option needs instead, for
// "NAME needs ...".
std::string path(std::string& target, const std::string& value) {
  if (value.empty()) return "a file name";
  target = value;
  return "";
}

template <typename Target, typename T>
std::string parsed(Target& target, const std::optional<T>& v, const std::string& value,
                   const std::string& needs) {
  if (!v) return needs + ", not " + quoted(value);
  target = *v;
  return "";
}

template <typename Target, typename T>
std::string whole(Target& target, const std::string& value, T min, T max,
                  const std::string& needs) {
  return parsed(target, parse_whole(value, min, max), value, needs);
}

// An output file of one format: any name but one whose ending names another format.
std::string output_file(std::string& target, const std::string& value, OutputKind kind) {
  if (std::string needs = path(target, value); !needs.empty()) return needs;
  if (value == kStandardStream) return "";
  if (const std::string other = other_format_named(value, kind); !other.empty()) {
    return "a name for " + kind_description(kind) + ", not " + quoted(value) + ", which names " +
           other;
  }
  return "";
}

constexpr std::pair<std::string_view, VideoFormat> kVideoFormats[] = {
    {"mp4", VideoFormat::kH264}, {"mkv", VideoFormat::kLossless}, {"gif", VideoFormat::kGif}};

OutputKind kind_of(VideoFormat format) {
  switch (format) {
    case VideoFormat::kH264:
      return OutputKind::kMp4;
    case VideoFormat::kLossless:
      return OutputKind::kMkv;
    case VideoFormat::kGif:
      return OutputKind::kGif;
  }
  return OutputKind::kMp4;
}

std::optional<VideoFormat> video_format_named(std::string_view name) {
  for (const auto& [n, format] : kVideoFormats) {
    if (n == name) return format;
  }
  return std::nullopt;
}

// The format of the --video file: its name's ending or --video-format, which must agree.
std::optional<std::string> resolve_video_format(Options& o) {
  const std::string name = o.video == kStandardStream ? "- (the standard output)" : quoted(o.video);
  const std::optional<VideoFormat> named = video_format_for(o.video);
  if (o.video_format) {
    const OutputKind kind = kind_of(*o.video_format);
    if (const std::string other = other_format_named(o.video, kind); !other.empty()) {
      return "--video " + name + " names " + other + ", not " + kind_description(kind) +
             " as --video-format asks";
    }
    return std::nullopt;
  }
  if (named) {
    o.video_format = named;
    return std::nullopt;
  }
  if (const std::string other = other_format_named(o.video, OutputKind::kMp4); !other.empty()) {
    return "--video needs a name ending in .mp4, .mkv or .gif, not " + name + ", which names " +
           other;
  }
  return "--video " + name + " has no ending that names its format: add --video-format mp4, mkv " +
         "or gif";
}

std::string moment(std::optional<Moment>& target, const std::string& value) {
  return parsed(target, parse_moment(value, kLongestRunPs, kMaxFrames), value,
                "a time of the run such as 90, 1:30.5 or 600f (the start of frame 600)");
}

// The options: a flag sets what it stands for; any other takes a value.
struct OptionRule {
  std::string_view name;
  std::string_view short_name = {};
  void (*flag)(Options& o) = nullptr;
  std::string (*take)(Options& o, const std::string& value) = nullptr;
};

using Value = const std::string&;
const OptionRule kOptionRules[] = {
    {.name = "--headless", .flag = [](Options& o) { o.headless = true; }},
    {.name = "--fullscreen", .flag = [](Options& o) { o.fullscreen = true; }},
    {.name = "--help", .short_name = "-h", .flag = [](Options& o) { o.help = true; }},
    {.name = "--version", .short_name = "-V", .flag = [](Options& o) { o.version = true; }},
    {.name = "--no-sound", .flag = [](Options& o) { o.sound = false; }},
    {.name = "--video-inside", .flag = [](Options& o) { o.video_inside = true; }},
    {.name = "--screenshot",
     .take = [](Options& o, Value v) { return output_file(o.screenshot, v, OutputKind::kPng); }},
    {.name = "--text-dump",
     .take = [](Options& o, Value v) { return output_file(o.text_dump, v, OutputKind::kText); }},
    {.name = "--input", .take = [](Options& o, Value v) { return path(o.input, v); }},
    {.name = "--wav",
     .take = [](Options& o, Value v) { return output_file(o.wav, v, OutputKind::kWav); }},
    {.name = "--video", .take = [](Options& o, Value v) { return path(o.video, v); }},
    {.name = "--video-format",
     .take =
         [](Options& o, Value v) {
           return parsed(o.video_format, video_format_named(v), v, "mp4, mkv or gif");
         }},
    {.name = "--capture-dir",
     .take =
         [](Options& o, Value v) {
           if (v.empty()) return std::string("a folder name");
           o.capture_dir = v;
           return std::string();
         }},
    {.name = "--video-size",
     .take =
         [](Options& o, Value v) {
           return parsed(o.video_size, parse_video_size(v), v,
                         "a width and a height such as 1440x1080");
         }},
    {.name = "--video-quality",
     .take =
         [](Options& o, Value v) {
           return whole(o.video_quality, v, kBestVideoQuality, kWorstVideoQuality,
                        "a whole number from " + std::to_string(kBestVideoQuality) +
                            " (the best) to " + std::to_string(kWorstVideoQuality));
         }},
    {.name = "--screenshot-size",
     .take =
         [](Options& o, Value v) {
           return parsed(o.screenshot_size, parse_video_size(v), v,
                         "a width and a height such as 1440x1080");
         }},
    {.name = "--from", .take = [](Options& o, Value v) { return moment(o.from, v); }},
    {.name = "--to", .take = [](Options& o, Value v) { return moment(o.to, v); }},
    {.name = "--frames",
     .take =
         [](Options& o, Value v) {
           return whole(o.frames, v, uint64_t{1}, kMaxFrames,
                        "a whole number from 1 to " + std::to_string(kMaxFrames));
         }},
    {.name = "--time",
     .take = [](Options& o,
                Value v) { return parsed(o.time, parse_time(v), v, std::string(kTimeNeeds)); }},
    {.name = "--scale",
     .take =
         [](Options& o, Value v) {
           return whole(o.scale, v, 1, kMaxScale,
                        "a whole number from 1 to " + std::to_string(kMaxScale));
         }},
};

const OptionRule* rule_named(std::string_view name) {
  for (const OptionRule& rule : kOptionRules) {
    if (rule.name == name || (!rule.short_name.empty() && rule.short_name == name)) return &rule;
  }
  return nullptr;
}

// The part of the run that the captures keep.
std::optional<OptionError> check_trim(const Options& o) {
  if (!o.from && !o.to) return std::nullopt;
  if (o.video.empty() && o.wav.empty() && o.screenshot.empty()) {
    return OptionError{std::string(o.from ? "--from" : "--to") +
                       " goes with --video, --wav or --screenshot"};
  }
  // Frame 1 begins at power-on.
  if (o.to && (o.to->kind == Moment::Kind::kTime ? o.to->ps == 0 : o.to->frame == 1)) {
    return OptionError{"--to " + o.to->text + " is where the run begins"};
  }
  if (o.from && o.to && o.from->kind == o.to->kind &&
      (o.from->kind == Moment::Kind::kTime ? o.to->ps <= o.from->ps
                                           : o.to->frame <= o.from->frame)) {
    return OptionError{"--to " + o.to->text + " does not come after --from " + o.from->text};
  }
  if (o.frames && o.from && o.from->kind == Moment::Kind::kFrame && o.from->frame > *o.frames) {
    return OptionError{"--from " + o.from->text + " comes after the last frame (--frames " +
                       std::to_string(*o.frames) + ")"};
  }
  return std::nullopt;
}

// What goes with what, once every option is read.
std::optional<OptionError> check_together(Options& o) {
  if (!o.video.empty()) {
    if (auto why = resolve_video_format(o)) return OptionError{*why};
  } else if (o.headless && o.video_format) {
    return OptionError{"--video-format goes with --video"};
  }
  if (o.headless && !o.capture_dir.empty()) {
    return OptionError{"--capture-dir goes with the window, whose keys save into it"};
  }
  if (auto error = check_trim(o)) return error;
  if (o.screenshot_size) {
    if (const std::string why = picture_size_problem(*o.screenshot_size); !why.empty()) {
      return OptionError{"--screenshot-size " + why};
    }
  }
  if (o.video_inside && o.video.empty()) return OptionError{"--video-inside goes with --video"};
  // Without --video it is the format of the window's recordings, MP4 files unless
  // --video-format says otherwise.
  const VideoFormat format = o.video_format.value_or(VideoFormat::kH264);
  if (o.video_inside && format == VideoFormat::kGif) {
    return OptionError{
        "--video-inside needs an .mp4 or .mkv file: the inside view has more "
        "colours than a GIF's 256"};
  }
  if (o.video_quality) {
    if (o.headless && o.video.empty()) return OptionError{"--video-quality goes with --video"};
    if (format != VideoFormat::kH264) {
      return OptionError{
          "--video-quality goes with an .mp4 video: .mkv and .gif keep every "
          "colour exactly"};
    }
  }
  if (!o.video_size) return std::nullopt;
  if (o.headless && o.video.empty()) return OptionError{"--video-size goes with --video"};
  if (const std::string why = video_size_problem(format, *o.video_size, o.video_inside);
      !why.empty()) {
    return OptionError{"--video-size " + why};
  }
  return std::nullopt;
}

}  // namespace

std::optional<int64_t> parse_time(std::string_view text) {
  return parse_whole(text, int64_t{0}, kMaxTime);
}

std::optional<int64_t> time_of(double seconds) {
  // Compared before it is converted: a number out of the range (or NaN) has no integer.
  if (!(seconds >= 0 && seconds <= static_cast<double>(kMaxTime))) return std::nullopt;
  const auto whole = static_cast<int64_t>(seconds);
  if (static_cast<double>(whole) != seconds) return std::nullopt;
  return whole;
}

std::variant<Options, OptionError> parse_options(const std::vector<std::string>& args) {
  Options o;
  bool options_ended = false;  // by "--": what follows is no option, whatever it looks like
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--" && !options_ended) {
      options_ended = true;
      continue;
    }
    // The programs take no file or other argument of their own.
    if (options_ended || !arg.starts_with("-") || arg == kStandardStream) {
      return OptionError{"unexpected argument " + quoted(arg) + " (see --help)"};
    }
    // --name=value or --name value; the short options (-h, -V) take none.
    const size_t eq = arg.starts_with("--") ? arg.find('=') : std::string::npos;
    const std::string name = arg.substr(0, eq);
    const OptionRule* rule = rule_named(name);
    if (!rule) return OptionError{"unknown option " + quoted(arg) + " (see --help)"};
    if (rule->flag) {
      if (eq != std::string::npos) return OptionError{name + " takes no value"};
      rule->flag(o);
      continue;
    }
    std::string value;
    if (eq != std::string::npos) {
      value = arg.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return OptionError{name + " needs a value"};
    }
    if (const std::string needs = rule->take(o, value); !needs.empty()) {
      return OptionError{name + " needs " + needs};
    }
  }
  if (auto error = check_together(o)) return *error;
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
  --screenshot-size WxH
                     the screenshots as colour PNGs of that size, the picture at 4:3 scaled as
                     in the window (default: indexed, at the mode's own size)
  --text-dump FILE   when the run ends in text mode, the text screen as UTF-8
  --wav FILE         the run's sound as a 16-bit stereo 44100 Hz WAV file
  --video FILE       the run as a video with its sound, by the name's ending: .mp4 (H.264 and
                     AAC), .mkv (lossless H.264 in RGB and FLAC) or .gif (no sound)
  --video-format F   the video's format, for a name without its ending (-, /dev/stdout): mp4,
                     mkv or gif; in a window also that of its recordings (default mp4)
  --video-size WxH   the video's picture, from 160x120 (default 1440x1080 for .mp4, 640x480
                     otherwise), the 4:3 picture between black bars where the shape differs; in a
                     window also that of its recordings
  --video-quality Q  H.264's constant quality, 0 (the best) to 51 (default 18); in a window also
                     that of its recordings
  --from TIME, --to TIME
                     the video, the WAV file and the screenshot keep only this part of the run,
                     which still starts at power-on and ends at --to; TIME is seconds (12.5),
                     m:ss (1:30), h:mm:ss, or a frame's start (600f)
  --video-inside     the video shows the inside view beside the picture (below); .mp4 or .mkv,
                     the picture 800x600 unless --video-size says otherwise
  --input FILE       scripted input, one event a line (see below)
  --time SECONDS     emulated time of day at power-on, in seconds since 1970
                     (default: the host clock in a window, 0 headless)
  --no-sound         no FM chip in the machine
  --scale N          window size N x 320x240 (default: the largest that fits the desktop)
  --fullscreen       start in full screen
  --capture-dir DIR  where the window's keys save screenshots and recordings (default: the
                     current folder, unless it cannot be written or is the source tree)
  -h, --help         print this help and exit
  -V, --version      print the version, the licence and where its notices are, and exit
A FILE of - is the standard output (for --input the standard input); -- ends the options.

Input script lines (a '#' at the start or after a blank begins a comment):
  FRAME key NAME         Esc Enter Space Tab Backspace A..Z 0..9 F1..F12 Up Down Left Right,
                         or Alt+NNN for character code NNN typed on the keypad with Alt
  FRAME type TEXT        type the rest of the line
  FRAME mouse X Y        move the pointer to driver coordinates X, Y
  FRAME press BUTTON     press the left or the right mouse button (left, right)
  FRAME release BUTTON   let it go
  FRAME screenshot FILE  an indexed PNG of that frame
An event takes effect at the start of that frame's vertical retrace.

Window keys (all others go to the emulated PC):
  Alt+Enter          full screen on and off
  F12, Print Screen  a screenshot, )" +
         program + R"(-0001.png and so on, into the capture folder
  Shift+F12          a recording starts, )" +
         program + R"(-0001.mp4 and so on; again, it stops
  F11                the inside view beside the picture, shown and hidden
  Pause, Alt+Pause   the PC stops at the end of a frame, and goes on
  . (while paused)   one frame more
  Ctrl+F11           sound off and on
  Ctrl+Up, Ctrl+Down the sound louder and quieter (also the keyboard's own sound keys)
Closing the window powers the machine off.

The inside view, beside the picture, shows how the show is made: video memory as the VGA holds
it (in Mode X the whole virtual screen, the visible window outlined on it), the DAC's 256
entries (the one under the pointer named), the FM chip's nine channels, the beam with the
program's waits for the retrace and its tick handler, and the display start, panning, mode,
pass, frame and time. It only watches: frames and sound are the same with it or without.

Exit status: the program's return code (0 when the run is stopped by --frames or by closing the
window); 1 when an output cannot be written or was not written, or no display is available or it
is lost; 2 for a bad option or a bad input script; 128+N when signal N stopped the run.
)";
}

}  // namespace host
