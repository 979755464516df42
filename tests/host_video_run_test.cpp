// A scripted run of the intro captured as a lossless video, held against the run's own
// screenshots of every frame and its own WAV file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "gen/png_read.h"
#include "host/picture/layout.h"
#include "host/picture/scaler.h"
#include "host/runner.h"
#include "intro/VUX.h"
#include "tests/video_decode.h"

namespace {

std::string temp_path(const std::string& name) {
  return ::testing::TempDir() + "host_video_run_" + std::to_string(::getpid()) + "_" + name;
}

int run_intro(std::vector<std::string> args) {
  args.insert(args.begin(), "intro");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return host::run_program(static_cast<int>(args.size()), argv.data(),
                           {"intro", "INTRO", &intro::Program});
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

}  // namespace
