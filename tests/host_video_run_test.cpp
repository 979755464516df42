// A scripted run of the intro captured as a lossless video, held against the run's own
// screenshots of every frame and its own WAV file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string_view>

#include "gen/png_read.h"
#include "host/picture/inside_view.h"
#include "host/picture/layout.h"
#include "host/picture/scaler.h"
#include "host/programs.h"
#include "host/runner.h"
#include "intro/VUX.h"
#include "tests/temp_folder.h"
#include "tests/video_decode.h"

namespace {

// A path in the folder of this process's files, which goes when the process ends.
std::string temp_path(const std::string& name) {
  static const testing_files::TempFolder folder("host_video_run_");
  return folder / name;
}

int run_intro(std::vector<std::string> args) {
  args.insert(args.begin(), "intro");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return host::run_program(static_cast<int>(args.size()), argv.data(), host::kIntro);
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A screenshot: its indices, and its palette as colours 0x00RRGGBB.
struct Screenshot {
  gen::Png png;
  std::vector<uint32_t> palette = std::vector<uint32_t>(256);
};
Screenshot read_screenshot(const std::string& path) {
  Screenshot s;
  EXPECT_TRUE(gen::read_png(path, s.png)) << path;
  for (size_t i = 0; i < s.png.palette.size() && i < 256; ++i) {
    const png_color& c = s.png.palette[i];
    s.palette[i] = uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue;
  }
  return s;
}

// The DOS prompt and the text screen fading in text mode, the intro's mode taking over, its
// logo and its palette fading in: every frame of the first 2.5 s.
TEST(VideoRun, LosslessHoldsEveryFrameOfTheScreenshotsAndTheSoundOfTheWav) {
  constexpr int kFrames = 150;
  const std::string script = temp_path("shots.txt"), video = temp_path("run.mkv"),
                    wav = temp_path("run.wav");
  {
    std::ofstream s(script);
    for (int f = 1; f <= kFrames; ++f) {
      s << f << " screenshot " << temp_path("shot" + std::to_string(f) + ".png") << "\n";
    }
  }
  ASSERT_EQ(run_intro({"--headless", "--frames", std::to_string(kFrames), "--input", script,
                       "--wav", wav, "--video", video}),
            0);

  testing_video::Contents got;
  std::string error;
  int n = 0, whole_multiples = 0;
  host::SharpScaler scaler;
  ASSERT_TRUE(testing_video::decode(
      video, got,
      [&](const testing_video::Picture& p) {
        ++n;
        ASSERT_LE(n, kFrames);
        const Screenshot shot = read_screenshot(temp_path("shot" + std::to_string(n) + ".png"));
        const int w = shot.png.width, h = shot.png.height;
        ASSERT_EQ(p.width, 640);
        ASSERT_EQ(p.height, 480);
        std::vector<uint32_t> want(640 * 480);
        if (w == 320 && h == 240) {
          // The intro's mode at exactly twice its size: each pixel a 2x2 block.
          ++whole_multiples;
          for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
              want[static_cast<size_t>(y) * 640 + x] =
                  shot.palette[shot.png.pixels[static_cast<size_t>(y / 2) * 320 + x / 2]];
            }
          }
        } else {
          // Text mode is no whole multiple of 640x480: the window's sharp scaling.
          const host::PictureLayout l = host::layout_picture(640, 480, w, h);
          scaler.configure(w, h, 640, 480, l.scale_x, l.scale_y);
          const std::vector<const uint32_t*> rows(static_cast<size_t>(h), shot.palette.data());
          scaler.scale(shot.png.pixels.data(), rows, want.data(), 640);
        }
        EXPECT_TRUE(p.pixels == want) << "frame " << n << " (" << w << "x" << h << ")";
      },
      error))
      << error;
  EXPECT_EQ(n, kFrames);
  EXPECT_GT(whole_multiples, 50);
  EXPECT_LT(whole_multiples, kFrames);

  // The samples of the WAV's data chunk, the video's sound sample for sample.
  const std::string bytes = read_all(wav);
  const size_t data = bytes.find("data");
  ASSERT_NE(data, std::string::npos);
  std::vector<int16_t> samples((bytes.size() - data - 8) / 2);
  std::memcpy(samples.data(), bytes.data() + data + 8, samples.size() * 2);
  EXPECT_EQ(got.audio.codec, "flac");
  ASSERT_EQ(got.samples.size(), samples.size());
  EXPECT_TRUE(got.samples == samples);

  for (const std::string& path : {script, video, wav}) ::unlink(path.c_str());
  for (int f = 1; f <= kFrames; ++f) {
    ::unlink(temp_path("shot" + std::to_string(f) + ".png").c_str());
  }
}

// The inside view beside the picture: in each frame the view exactly as drawn from the machine
// at that frame, the picture as it is without the view.
TEST(VideoRun, TheInsideViewStandsBesideEachFrameAsTheMachineHeldIt) {
  constexpr int kFrames = 150;
  const std::string video = temp_path("inside.mkv"), shot = temp_path("inside.png");
  ASSERT_EQ(run_intro({"--headless", "--frames", std::to_string(kFrames), "--video-size", "640x480",
                       "--video-inside", "--video", video, "--screenshot", shot}),
            0);

  // The views of the same run, on a machine of their own: a digest of each.
  using host::InsideView;
  const auto digest = [](const uint32_t* p, size_t n) {
    return std::hash<std::string_view>{}({reinterpret_cast<const char*>(p), n * 4});
  };
  std::vector<size_t> views;
  {
    struct Sink : pc::FrameSink {
      InsideView view{host::kIntro.drawn};
      std::vector<size_t>* views;
      std::function<size_t(const uint32_t*, size_t)> digest;
      bool wants_frame(uint64_t) override { return true; }
      void on_frame(pc::Machine& m, const pc::Frame& f) override {
        view.draw(m, f);
        views->push_back(digest(view.pixels().data(), view.pixels().size()));
        if (f.number >= kFrames) m.power_off();
      }
    } sink;
    sink.views = &views;
    sink.digest = digest;
    pc::Machine m({.command = "INTRO", .time_of_day = 0});
    m.run(&intro::Program, &sink);
  }
  ASSERT_EQ(views.size(), static_cast<size_t>(kFrames));

  // 640x480 for the picture, the view at its own size beside it: 1744x600.
  testing_video::Contents got;
  std::string error;
  int n = 0;
  testing_video::Picture last;
  ASSERT_TRUE(testing_video::decode(
      video, got,
      [&](const testing_video::Picture& p) {
        ASSERT_LT(n, kFrames);
        ASSERT_EQ(p.width, 640 + InsideView::kWidth);
        ASSERT_EQ(p.height, InsideView::kHeight);
        std::vector<uint32_t> side;
        for (int y = 0; y < InsideView::kHeight; ++y) {
          for (int x = 640; x < p.width; ++x) side.push_back(p.at(x, y));
        }
        EXPECT_EQ(digest(side.data(), side.size()), views[static_cast<size_t>(n)])
            << "frame " << n + 1;
        ++n;
        last = p;
      },
      error))
      << error;
  EXPECT_EQ(n, kFrames);
  // The last frame's picture, twice its size in the middle of its column, black around it.
  const Screenshot s = read_screenshot(shot);
  ASSERT_EQ(s.png.width, 320);
  bool same = true;
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 640; ++x) {
      const uint32_t want =
          y < 60 || y >= 540
              ? 0
              : s.palette[s.png.pixels[static_cast<size_t>((y - 60) / 2) * 320 + x / 2]];
      same = same && last.at(x, y) == want;
    }
  }
  EXPECT_TRUE(same);
  for (const std::string& path : {video, shot}) ::unlink(path.c_str());
}

}  // namespace
