// The runner's command line: what it accepts and the one-line complaints for what it does not.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>

#include "host/options.h"

namespace {

using host::OptionError;
using host::Options;
using host::parse_options;

TEST(HostOptions, AcceptsEveryOptionInBothSpellings) {
  const auto r = parse_options({"--headless", "--frames", "30", "--screenshot", "a.png",
                                "--text-dump=t.txt", "--input", "in.txt", "--wav", "s.wav",
                                "--time=86400", "--scale", "3", "--fullscreen", "--no-sound"});
  ASSERT_TRUE(std::holds_alternative<Options>(r)) << std::get<OptionError>(r).message;
  const Options& o = std::get<Options>(r);
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.frames, 30u);
  EXPECT_EQ(o.screenshot, "a.png");
  EXPECT_EQ(o.text_dump, "t.txt");
  EXPECT_EQ(o.input, "in.txt");
  EXPECT_EQ(o.wav, "s.wav");
  EXPECT_EQ(o.time, 86400);
  EXPECT_EQ(o.scale, 3);
  EXPECT_TRUE(o.fullscreen);
  EXPECT_FALSE(o.sound);
  EXPECT_FALSE(o.help);
}

TEST(HostOptions, DefaultsOpenAWindowWithSoundAndNoLimit) {
  const auto r = parse_options({});
  ASSERT_TRUE(std::holds_alternative<Options>(r));
  const Options& o = std::get<Options>(r);
  EXPECT_FALSE(o.headless);
  EXPECT_FALSE(o.frames);
  EXPECT_FALSE(o.time);
  EXPECT_EQ(o.scale, 0);
  EXPECT_TRUE(o.sound);
}

TEST(HostOptions, RejectsBadOptionsAndValuesWithOneLine) {
  struct Case {
    std::vector<std::string> args;
    std::string says;  // part of the message
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"-hV"}, "unknown option '-hV'"},
      {{"-h=1"}, "unknown option '-h=1'"},
      {{"intro.exe"}, "unexpected argument"},
      {{"-"}, "unexpected argument '-'"},
      {{"--", "--headless"}, "unexpected argument '--headless'"},
      {{"--", "--"}, "unexpected argument '--'"},
      {{"--frames"}, "--frames needs a value"},
      {{"--frames", "0"}, "--frames needs a whole number from 1 to 500000000, not '0'"},
      {{"--frames", "500000001"}, "from 1 to 500000000, not '500000001'"},
      {{"--frames", "9223372036854775807"}, "from 1 to 500000000"},
      {{"--frames", "-3"}, "not '-3'"},
      {{"--frames", "12x"}, "not '12x'"},
      {{"--frames", "99999999999999999999"}, "--frames needs a whole number"},
      {{"--scale", "0"}, "--scale needs a whole number from 1 to 16"},
      {{"--scale", "17"}, "--scale needs"},
      {{"--scale=two"}, "not 'two'"},
      {{"--time", "-1"}, "--time needs whole seconds"},
      {{"--time", "4294967296"}, "--time needs"},
      {{"--time", "1.5"}, "--time needs"},
      {{"--time", ""}, "--time needs whole seconds since 1970 (0 to 4294967295), not ''"},
      {{"--time", "abc"}, "not 'abc'"},
      {{"--time", "NaN"}, "not 'NaN'"},
      {{"--time", "Infinity"}, "not 'Infinity'"},
      {{"--time", "1e300"}, "not '1e300'"},
      {{"--time", "+5"}, "not '+5'"},
      {{"--time", " 5"}, "not ' 5'"},
      {{"--time", "0x10"}, "not '0x10'"},
      {{"--screenshot"}, "--screenshot needs a value"},
      {{"--screenshot="}, "--screenshot needs a file name"},
      {{"--wav", ""}, "--wav needs a file name"},
      {{"--headless=yes"}, "--headless takes no value"},
      {{"--headless", "--input"}, "--input needs a value"},
      {{"--headless", "--video-inside"}, "--video-inside goes with --video"},
      {{"--video-inside=yes", "--video", "a.mp4"}, "--video-inside takes no value"},
      {{"--video", "a.gif", "--video-inside"}, "--video-inside needs an .mp4 or .mkv file"},
      {{"--video", "a.mp4", "--video-inside", "--video-size", "4000x3000"},
       "--video-size 4000x3000 with the inside view beside it is 9520 wide, more than 8192"},
  };
  for (const Case& c : cases) {
    const auto r = parse_options(c.args);
    ASSERT_TRUE(std::holds_alternative<OptionError>(r)) << c.args[0];
    const std::string& m = std::get<OptionError>(r).message;
    EXPECT_NE(m.find(c.says), std::string::npos) << m;
    EXPECT_EQ(m.find('\n'), std::string::npos) << m;
  }
}

TEST(HostOptions, ShortOptionsTheEndOfOptionsAndTheStandardStreams) {
  struct Case {
    std::vector<std::string> args;
    std::function<bool(const Options&)> holds;
  };
  const Case cases[] = {
      {{"-h"}, [](const Options& o) { return o.help && !o.version; }},
      {{"-V"}, [](const Options& o) { return o.version && !o.help; }},
      {{"--headless", "--"}, [](const Options& o) { return o.headless; }},
      {{"--wav", "-", "--"}, [](const Options& o) { return o.wav == "-"; }},
      {{"--screenshot=-"}, [](const Options& o) { return o.screenshot == "-"; }},
      {{"--input", "-"}, [](const Options& o) { return o.input == "-"; }},
      {{"--text-dump", "-"}, [](const Options& o) { return o.text_dump == "-"; }},
      // A value that looks like an option is the option's value.
      {{"--wav", "--"}, [](const Options& o) { return o.wav == "--"; }},
  };
  for (const Case& c : cases) {
    const auto r = parse_options(c.args);
    ASSERT_TRUE(std::holds_alternative<Options>(r)) << std::get<OptionError>(r).message;
    EXPECT_TRUE(c.holds(std::get<Options>(r))) << c.args[0];
  }
}

// An output's name may not promise another format than the one written; a video's format comes
// from its name or from --video-format, which must agree.
TEST(HostOptions, OutputNamesAndTheirFormats) {
  using host::VideoFormat;
  struct Case {
    std::vector<std::string> args;
    std::string says;                   // "" when accepted
    std::optional<VideoFormat> format;  // when accepted
  };
  const Case cases[] = {
      {{"--screenshot", "s.png", "--wav", "s.WAV", "--text-dump", "t.txt"}, "", {}},
      {{"--screenshot", "shot", "--wav", "/dev/stdout", "--text-dump", "t.log"}, "", {}},
      {{"--screenshot", "s.jpg"},
       "--screenshot needs a name for a PNG picture (.png), not 's.jpg', which names a JPEG "
       "picture",
       {}},
      {{"--wav", "s.mp3"}, "--wav needs a name for a WAV file (.wav), not 's.mp3'", {}},
      {{"--wav", "same.gif"}, "which names a GIF animation", {}},
      {{"--text-dump", "t.png"}, "--text-dump needs a name for a text file (.txt)", {}},
      {{"--video", "v.mp4"}, "", VideoFormat::kH264},
      {{"--video", "v.MKV"}, "", VideoFormat::kLossless},
      {{"--video", "v.gif", "--video-format", "gif"}, "", VideoFormat::kGif},
      {{"--video-format=mkv", "--video", "/dev/stdout"}, "", VideoFormat::kLossless},
      {{"--video", "-", "--video-format", "mp4"}, "", VideoFormat::kH264},
      {{"--video", "capture", "--video-format", "gif"}, "", VideoFormat::kGif},
      {{"--video-format", "gif"}, "", VideoFormat::kGif},  // the window's recordings
      {{"--video", "v.webm"},
       "--video needs a name ending in .mp4, .mkv or .gif, not 'v.webm', which names a WebM "
       "video",
       {}},
      {{"--video", "v.webm", "--video-format", "mkv"}, "'v.webm' names a WebM video", {}},
      {{"--video", "v.mkv", "--video-format", "mp4"},
       "--video 'v.mkv' names a Matroska video, not an MP4 video (.mp4) as --video-format asks",
       {}},
      {{"--video", "/dev/stdout"},
       "--video '/dev/stdout' has no ending that names its format: add --video-format",
       {}},
      {{"--video", "-"}, "--video - (the standard output) has no ending", {}},
      {{"--video", "v.mp4", "--video-format", "webm"},
       "--video-format needs mp4, mkv or gif, not 'webm'",
       {}},
      {{"--headless", "--video-format", "mp4"}, "--video-format goes with --video", {}},
      {{"--video-format", "gif", "--video-size", "100x100"}, "--video-size 100x100", {}},
  };
  for (const Case& c : cases) {
    const auto r = parse_options(c.args);
    if (c.says.empty()) {
      ASSERT_TRUE(std::holds_alternative<Options>(r)) << std::get<OptionError>(r).message;
      EXPECT_EQ(std::get<Options>(r).video_format, c.format) << c.args[1];
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<OptionError>(r)) << c.args[1];
    EXPECT_NE(std::get<OptionError>(r).message.find(c.says), std::string::npos)
        << std::get<OptionError>(r).message;
  }
}

TEST(HostOptions, TheCaptureFolderGoesWithTheWindow) {
  const auto r = parse_options({"--capture-dir", "caps"});
  ASSERT_TRUE(std::holds_alternative<Options>(r));
  EXPECT_EQ(std::get<Options>(r).capture_dir, "caps");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--headless", "--capture-dir", "caps"},
        std::vector<std::string>{"--capture-dir="}}) {
    const auto bad = parse_options(args);
    ASSERT_TRUE(std::holds_alternative<OptionError>(bad));
    EXPECT_NE(std::get<OptionError>(bad).message.find("--capture-dir"), std::string::npos);
  }
}

TEST(HostOptions, FramesUpToWhatTheEmulatedClockCanCount) {
  const auto r = parse_options({"--frames", "500000000"});
  ASSERT_TRUE(std::holds_alternative<Options>(r));
  EXPECT_EQ(std::get<Options>(r).frames, host::kMaxFrames);
  // Each of them at the slowest frame rate the programs use, 59.7 Hz, fits the clock's signed
  // 64-bit picoseconds.
  EXPECT_LT(static_cast<double>(host::kMaxFrames) / 59.7 * 1e12,
            static_cast<double>(std::numeric_limits<int64_t>::max()));
}

// The time of day as a number (the page's C API takes it so): whole seconds the real-time clock
// counts, and nothing that has no such integer.
TEST(HostOptions, TimeOfDayAsANumber) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double seconds;
    std::optional<int64_t> time;
  };
  const Case cases[] = {
      {0, 0},
      {-0.0, 0},
      {86400, 86400},
      {4294967295.0, host::kMaxTime},
      {4294967296.0, std::nullopt},
      {-1, std::nullopt},
      {0.5, std::nullopt},
      {1e9 + 0.25, std::nullopt},
      {std::numeric_limits<double>::denorm_min(), std::nullopt},
      {1e300, std::nullopt},
      {-1e300, std::nullopt},
      {nan, std::nullopt},
      {-nan, std::nullopt},
      {inf, std::nullopt},
      {-inf, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(host::time_of(c.seconds), c.time) << c.seconds;
  // The largest time is written out as it is taken as a number.
  EXPECT_EQ(host::parse_time("4294967295"), host::kMaxTime);
  EXPECT_EQ(host::parse_time("4294967296"), std::nullopt);
}

TEST(HostOptions, WhatTheMessagesEchoIsEscapedAndShort) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const Case cases[] = {
      {{"--\x1B]0;pwned\x07"}, "unknown option '--\\e]0;pwned\\x07'"},
      {{"--bogus\x1B[2J"}, "unknown option '--bogus\\e[2J' (see --help)"},
      {{"evil\nsecond line"}, "unexpected argument 'evil\\nsecond line'"},
      {{"--frames", std::string("12\0"
                                "34",
                                5)},
       "not '12\\034'"},
      {{"--scale", std::string(10'000'000, '9')}, "not '" + std::string(40, '9') + "...'"},
      {{std::string(10'000'000, 'a')}, "unexpected argument '" + std::string(40, 'a') + "...'"},
  };
  for (const Case& c : cases) {
    const auto r = parse_options(c.args);
    ASSERT_TRUE(std::holds_alternative<OptionError>(r));
    const std::string& m = std::get<OptionError>(r).message;
    EXPECT_NE(m.find(c.says), std::string::npos) << m;
    EXPECT_LT(m.size(), 120u);
    for (const char ch : m) EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << m;
  }
}

TEST(HostOptions, HelpNamesEveryOption) {
  const std::string text = host::usage("intro");
  for (const char* o :
       {"--headless", "--frames", "--screenshot", "--text-dump", "--input", "--wav", "--video",
        "--video-format", "--video-size", "--video-inside", "--capture-dir", "--time", "--no-sound",
        "--scale", "--fullscreen", "-h, --help", "-V, --version"}) {
    EXPECT_NE(text.find(o), std::string::npos) << o;
  }
  EXPECT_EQ(text.rfind("Usage: intro", 0), 0u);
}

}  // namespace
