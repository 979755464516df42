// What the window's keys save, without a window: the screenshot and the recording under their
// reserved names, what each tells, and what the keys say when every name is taken.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/window_captures.h"
#include "intro/VUX.h"
#include "tests/harness.h"

namespace {

using host::WindowCaptures;

// A fresh folder for one test, removed with all it holds afterwards.
struct Folder {
  std::string path;
  Folder() {
    std::string t = ::testing::TempDir() + "window_captures_XXXXXX";
    path = ::mkdtemp(t.data());
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

WindowCaptures::Settings settings_for(const Folder& f) {
  WindowCaptures::Settings s;
  s.program = "intro";
  s.folders = {f.path, f / "videos"};
  s.places = {f.path, "", "", ""};
  s.video.format = host::VideoFormat::kLossless;
  s.video.sample_rate = 44100;
  return s;
}

void take_every_name(const std::string& folder, const char* extension) {
  for (int n = 1; n <= host::kLastCaptureNumber; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "/intro-%04d.%s", n, extension);
    ::close(::open((folder + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
  }
}

TEST(WindowCaptures, AScreenshotIsSavedAndToldOrTheReasonIsShown) {
  Folder f;
  WindowCaptures captures(settings_for(f));
  pc::Frame frame;
  frame.width = 4;
  frame.height = 2;
  frame.pixels.assign(8, 3);
  const WindowCaptures::Told told = captures.screenshot(frame);
  EXPECT_FALSE(told.error);
  EXPECT_EQ(told.line, "saved " + f / "intro-0001.png");
  EXPECT_EQ(told.message, "Screenshot saved: " + f / "intro-0001.png");
  std::ifstream png(f / "intro-0001.png", std::ios::binary);
  std::string head(8, '\0');
  png.read(head.data(), 8);
  EXPECT_EQ(head, "\x89PNG\r\n\x1a\n");

  // Every name taken: the key says so on screen and on stderr, and takes nothing.
  take_every_name(f.path, "png");
  const WindowCaptures::Told full = captures.screenshot(frame);
  EXPECT_TRUE(full.error);
  EXPECT_EQ(full.message, "Cannot save a screenshot: no free name left in '" + f.path +
                              "': intro-0001.png to intro-9999.png are all taken");
  EXPECT_EQ(full.line.rfind("no free name left", 0), 0u) << full.line;
}

TEST(WindowCaptures, ARecordingRunsFromTheFrameAfterTheKeyToTheFrameOfTheNext) {
  Folder f;
  WindowCaptures captures(settings_for(f));
  std::vector<WindowCaptures::Told> told;
  testing_pc::Recorder sink;
  sink.keep = [](uint64_t) { return true; };
  sink.power_off_at = 100;
  uint64_t frames_in = 0;
  sink.on_retrace = [&](pc::Machine& m, uint64_t n) {
    if (captures.recording()) ++frames_in;
    captures.frame(sink.frames.back(), host::frame_rate_of(m));
    std::vector<int16_t> samples;
    m.take_samples(samples);
    captures.sound(samples);
    if (n == 10 || n == 80) told.push_back(captures.toggle_recording(m));
    sink.frames.clear();
  };
  intro::ResetMusic();
  pc::Machine m({.command = "INTRO", .time_of_day = 0});
  m.run(&intro::Program, &sink);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0].line, "recording " + f / "videos/intro-0001.mkv" + " (Shift+F12 stops)");
  EXPECT_EQ(told[0].message, "") << "the recording's light names it";
  EXPECT_FALSE(captures.recording());
  // Frames 11 to 80, 70 frames of text mode at 70 Hz: a second.
  EXPECT_EQ(frames_in, 70u);
  EXPECT_EQ(told[1].line, "saved " + f / "videos/intro-0001.mkv");
  EXPECT_EQ(told[1].message, "Recording saved: " + f / "videos/intro-0001.mkv" + " (0:01)");
  struct stat st {};
  ASSERT_EQ(::stat((f / "videos/intro-0001.mkv").c_str(), &st), 0);
  EXPECT_GT(st.st_size, 1000);

  // With every name taken, the key says so and records nothing.
  take_every_name(f / "videos", "mkv");
  pc::Machine again({.command = "INTRO", .time_of_day = 0});
  testing_pc::run_on(again, [&] {
    const WindowCaptures::Told full = captures.toggle_recording(again);
    EXPECT_TRUE(full.error);
    EXPECT_EQ(full.message.rfind("Cannot record: no free name left in '", 0), 0u) << full.message;
    EXPECT_FALSE(captures.recording());
    return 0;
  });
}

}  // namespace
