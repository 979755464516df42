// The progress line of a long headless capture: what it says, when it is written, and that
// nothing is written where stderr is not a terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "host/progress.h"

namespace {

using host::CaptureProgress;
using std::chrono::milliseconds;

constexpr int64_t kPs = 1'000'000'000'000;

std::string written(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string s;
  for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
  return s;
}

TEST(CaptureProgress, TellsFramesTheRunsTimeTheWallsAndTheSpeed) {
  EXPECT_EQ(CaptureProgress::describe(1234, 20'640'000'000'000, milliseconds(3100)),
            "1234 frames, 0:20.6 of the run in 0:03.1 (6.7x real time)");
  EXPECT_EQ(CaptureProgress::describe(1, kPs / 70, milliseconds(0)),
            "1 frame, 0:00.0 of the run in 0:00.0");
  EXPECT_EQ(CaptureProgress::describe(215000, 3600 * kPs + 59 * kPs / 10, milliseconds(600'000)),
            "215000 frames, 60:05.9 of the run in 10:00.0 (6.0x real time)");
}

// The characters of UTF-8 text.
size_t characters(const std::string& s) {
  size_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

TEST(CaptureProgress, FitsTheLineToTheTerminalsWidth) {
  const auto wall = milliseconds(3100);
  const int64_t run = 20'640'000'000'000;
  struct Case {
    std::string what;
    int columns;
    std::string line;
  };
  const std::string name = "intro: /home/someone/Videos/the-intro-captured-for-sharing.mp4";
  const Case cases[] = {
      // Room for all of it.
      {"intro: run.mp4", 80,
       "intro: run.mp4: 1234 frames, 0:20.6 of the run in 0:03.1 (6.7x real time)"},
      // The figures briefly, then the name cut from its start, then the figures cut.
      {name, 130, name + ": 1234 frames, 0:20.6 of the run in 0:03.1 (6.7x real time)"},
      {name, 110, name + ": 1234 frames, 0:20.6 in 0:03.1, 6.7x"},
      {name, 80, "...deos/the-intro-captured-for-sharing.mp4: 1234 frames, 0:20.6 in 0:03.1, 6.7x"},
      {name, 60, "...red-for-sharing.mp4: 1234 frames, 0:20.6 in 0:03.1, 6.7x"},
      {name, 40, "1234 frames, 0:20.6 in 0:03.1, 6.7x"},
      {name, 30, "1234 frames, 0:20.6 in 0:03.1"},
      {name, 2, "1"},
      {name, 0, "1"},
      // Characters, not bytes: each of these takes one column.
      {"intro: été-à-l’île.mp4", 50, "...l’île.mp4: 1234 frames, 0:20.6 in 0:03.1, 6.7x"},
  };
  for (const Case& c : cases) {
    const std::string line = CaptureProgress::fit(c.what, 1234, run, wall, c.columns);
    EXPECT_EQ(line, c.line) << c.columns;
    EXPECT_LT(characters(line), static_cast<size_t>(std::max(c.columns, 2))) << line;
  }
}

TEST(CaptureProgress, ShowsALongCaptureAFewTimesASecondAndEndsTheLine) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  CaptureProgress p(f, "intro: run.mp4", true, 80);
  const auto t0 = CaptureProgress::Clock::time_point{} + std::chrono::hours(1);
  p.update(1, kPs / 60, t0);
  p.update(30, kPs / 2, t0 + milliseconds(500));
  EXPECT_EQ(written(f), "") << "a capture shorter than a second shows nothing";
  std::fseek(f, 0, SEEK_END);
  p.update(70, kPs, t0 + milliseconds(1000));
  p.update(80, kPs + kPs / 6, t0 + milliseconds(1100));  // too soon after the last
  p.update(90, kPs + kPs / 3, t0 + milliseconds(1250));
  p.finish(t0 + milliseconds(1300));
  EXPECT_EQ(written(f),
            "\rintro: run.mp4: 70 frames, 0:01.0 of the run in 0:01.0 (1.0x real time)\033[K"
            "\rintro: run.mp4: 90 frames, 0:01.3 of the run in 0:01.3 (1.1x real time)\033[K"
            "\rintro: run.mp4: 90 frames, 0:01.3 of the run in 0:01.3 (1.0x real time)\033[K\n");
  std::fclose(f);
}

TEST(CaptureProgress, UpdatesInANarrowTerminalStayOnOneLine) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  CaptureProgress p(f, "intro: a-capture-with-a-long-name.mp4", true, 50);
  const auto t0 = CaptureProgress::Clock::time_point{} + std::chrono::hours(1);
  for (int i = 0; i < 8; ++i) p.update(70u * i, i * kPs, t0 + i * milliseconds(400));
  p.finish(t0 + milliseconds(4000));
  const std::string text = written(f);
  ASSERT_NE(text, "");
  size_t updates = 0;
  for (size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at + 1)) {
    const size_t end = text.find("\033[K", at);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LT(characters(text.substr(at + 1, end - at - 1)), 50u) << text.substr(at, end - at);
    ++updates;
  }
  EXPECT_GT(updates, 3u);
  EXPECT_EQ(text.find('\n'), text.size() - 1) << "only the end starts a new line";
  std::fclose(f);
}

TEST(CaptureProgress, WritesNothingWhereItIsNotATerminal) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  CaptureProgress p(f, "intro: run.mp4");  // a file is no terminal
  const auto t0 = CaptureProgress::Clock::now();
  for (int i = 0; i < 10; ++i)
    p.update(static_cast<uint64_t>(i), i * kPs, t0 + i * milliseconds(500));
  p.finish(t0 + milliseconds(6000));
  EXPECT_EQ(written(f), "");
  std::fclose(f);
}

}  // namespace
