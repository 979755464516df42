// A BIOS mode set while the beam draws a frame that somebody looks at: at every point of the
// frame, in both directions between text mode and mode 13h, and in the two programs where they
// leave their graphics mode. Each frame keeps the size of the mode it is handed over in, and
// nothing is drawn outside it (the sanitizer build checks the second).
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/runner.h"
#include "intro/VUX.h"
#include "pattern/pattern.h"
#include "pc/api.h"
#include "tests/harness.h"
#include "tests/temp_folder.h"

namespace {

using testing_pc::Recorder;
using testing_pc::run_on;

void set_mode(uint8_t mode) {
  pc::Regs r;
  r.ax = mode;
  pc::intr(0x10, r);
}

void expect_whole(const pc::Frame& f) {
  EXPECT_EQ(f.pixels.size(), static_cast<size_t>(f.width) * static_cast<size_t>(f.height))
      << "frame " << f.number;
  for (const pc::Frame::DacBand& band : f.dac_bands) {
    EXPECT_LE(band.end_row, f.height) << "frame " << f.number;
  }
}

TEST(ModeSet, InTheMiddleOfADrawnFrameGivesFramesOfTheirModesSize) {
  struct Case {
    uint8_t from, to;
    int width, height;  // of the new mode
  };
  // Waits for the retrace, then lets the beam go `offset_us` into the frame before the mode set.
  // The offsets cover the whole frame, the retrace itself and the next frame's first lines.
  for (const Case& c : {Case{0x13, 0x03, 720, 400}, Case{0x03, 0x13, 320, 200}}) {
    for (uint32_t offset_us = 0; offset_us < 16'000; offset_us += 450) {
      SCOPED_TRACE(testing::Message()
                   << int{c.from} << " -> " << int{c.to} << " at " << offset_us << " us");
      pc::Machine m({.command = "TEST", .time_of_day = 0, .opl2 = false});
      Recorder rec;
      rec.keep = [](uint64_t) { return true; };
      run_on(
          m,
          [&] {
            set_mode(c.from);
            pc::poll(0x3DA, 0x08, 0x08);
            pc::poll(0x3DA, 0x08, 0x00);
            pc::cpu(offset_us * 66);  // 66 cycles a microsecond
            set_mode(c.to);
            // Two whole frames of the new mode.
            for (int i = 0; i < 3; ++i) {
              pc::poll(0x3DA, 0x08, 0x08);
              pc::poll(0x3DA, 0x08, 0x00);
            }
            return 0;
          },
          &rec);
      ASSERT_GE(rec.frames.size(), 4u);
      for (const pc::Frame& f : rec.frames) expect_whole(f);
      // The prompt comes back in text mode at the end; the frames just before are the new
      // mode's.
      const pc::Frame& settled = rec.frames[rec.frames.size() - 3];
      EXPECT_EQ(settled.width, c.width);
      EXPECT_EQ(settled.height, c.height);
    }
  }
}

// The programs themselves, run headless through the runner, with screenshots of the frames
// around the moment they switch back to text mode: which lines are still to be drawn when the mode
// set comes depends on which frames before it were drawn.
// A path in the folder of this process's files, which goes when the process ends.
std::string temp_path(const std::string& name) {
  static const testing_files::TempFolder folder("mode_change_");
  return folder / name;
}

std::string shot_path(uint64_t frame) {
  return temp_path(std::to_string(frame) + ".png");
}

// Runs the program with `script` and screenshots of `shots`, and checks that they were written.
void run_with_screenshots(const host::ProgramInfo& program, std::string script,
                          std::vector<uint64_t> shots) {
  SCOPED_TRACE(testing::Message() << program.name << ": " << script);
  for (uint64_t f : shots) script += std::to_string(f) + " screenshot " + shot_path(f) + "\n";
  const std::string script_path = temp_path("script.txt"), end = temp_path("end.png");
  std::ofstream(script_path) << script;
  std::vector<std::string> args = {program.name, "--headless",   "--input",
                                   script_path,  "--screenshot", end};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  EXPECT_EQ(host::run_program(static_cast<int>(args.size()), argv.data(), program), 0);
  shots.push_back(0);
  for (uint64_t f : shots) {
    const std::string path = f ? shot_path(f) : end;
    EXPECT_EQ(::access(path.c_str(), F_OK), 0) << path;
    ::unlink(path.c_str());
  }
  ::unlink(script_path.c_str());
}

TEST(ModeSet, TheIntroEndingWhileItsFramesAreCaptured) {
  for (uint64_t k : {200, 263, 300}) {
    const std::string key = std::to_string(k) + " key Esc\n";
    for (const std::vector<uint64_t>& shots : std::vector<std::vector<uint64_t>>{
             {k}, {k, k + 1}, {k - 1, k, k + 1}, {k + 1, k + 2}, {k - 100, k + 1}}) {
      run_with_screenshots(host::kIntro, key, shots);
    }
  }
}

TEST(ModeSet, PatternEndingWhileItsFramesAreCaptured) {
  // The left button held from the answer on races through the pictures; the right button ends
  // the show at the start of the next pass.
  for (uint64_t right : {13, 20, 30}) {
    const std::string script =
        "7 press left\n8 type y\n" + std::to_string(right) + " press right\n";
    for (const std::vector<uint64_t>& shots :
         std::vector<std::vector<uint64_t>>{{20, 40}, {38, 39, 40, 41}, {40}}) {
      run_with_screenshots(host::kPattern, script, shots);
    }
  }
}

}  // namespace
