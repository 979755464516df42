// The runner's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/trim.h"
#include "host/video_format.h"

namespace host {

// The file name that stands for the standard output (for an output) or the standard input (for
// --input).
inline constexpr std::string_view kStandardStream = "-";

// The most frames a run can be asked for: 500 million frames are 97 days at the intro's 59.7 Hz
// and 83 days at 70 Hz, inside the 106 days the emulated clock (signed 64-bit picoseconds)
// can count.
constexpr uint64_t kMaxFrames = 500'000'000;
// The longest a run goes: 100 days of emulated time, inside the 106 days that signed 64-bit
// picoseconds count. --frames stays inside it; a run without an end is powered off there.
constexpr int64_t kLongestRunPs = int64_t{100} * 86400 * 1'000'000'000'000;

// The time of day the machine powers on with: whole seconds since 1970, as many as the PC's
// real-time clock counts (32 bits).
constexpr int64_t kMaxTime = 4'294'967'295;
// What --time (and the page's ?time=) needs, for "--time needs ...".
constexpr std::string_view kTimeNeeds = "whole seconds since 1970 (0 to 4294967295)";
// A time of day written out: decimal digits alone, from 0 to kMaxTime; nullopt for anything else.
std::optional<int64_t> parse_time(std::string_view text);
// A time of day as a number: a whole one from 0 to kMaxTime; nullopt for anything else (a
// fraction, NaN, an infinity).
std::optional<int64_t> time_of(double seconds);

struct Options {
  bool headless = false;
  std::optional<uint64_t> frames;  // power off after this many displayed frames
  std::string screenshot;          // "" when not asked for
  // The screenshots' size, the picture at 4:3 scaled as in the window; by default the mode's own.
  std::optional<VideoSize> screenshot_size;
  std::string text_dump;
  std::string input;
  std::string wav;
  std::string video;  // the run as a video file
  // Its format: by the name's ending (.mp4, .mkv, .gif) or by --video-format; without --video,
  // that of the window's recordings.
  std::optional<VideoFormat> video_format;
  std::optional<VideoSize> video_size;  // its picture, and that of the window's recordings
  bool video_inside = false;            // the inside view beside the video's picture
  std::optional<int> video_quality;     // H.264's constant quality, for the video and recordings
  // The part of the run that the video, the WAV file and the screenshot keep.
  std::optional<Moment> from, to;
  std::string capture_dir;      // where the window's keys save; "" for the default
  std::optional<int64_t> time;  // emulated time of day at power-on
  int scale = 0;                // window size in multiples of 320x240; 0: fit the desktop
  bool fullscreen = false;
  bool sound = true;  // --no-sound: no OPL2 in the machine
  bool help = false;
  bool version = false;
};

struct OptionError {
  std::string message;  // one line, without the program's name
};

// `args` without the program name.
std::variant<Options, OptionError> parse_options(const std::vector<std::string>& args);

// The --help text.
std::string usage(const std::string& program);

}  // namespace host
