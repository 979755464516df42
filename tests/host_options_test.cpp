// The runner's command line: what it accepts and the one-line complaints for what it does not.
#include <gtest/gtest.h>

#include <limits>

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
      {{"-h"}, "unexpected argument '-h'"},
      {{"intro.exe"}, "unexpected argument"},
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
  for (const char* o : {"--headless", "--frames", "--screenshot", "--text-dump", "--input", "--wav",
                        "--video-inside", "--time", "--no-sound", "--scale", "--fullscreen",
                        "--help", "--version"}) {
    EXPECT_NE(text.find(o), std::string::npos) << o;
  }
  EXPECT_EQ(text.rfind("Usage: intro", 0), 0u);
}

}  // namespace
