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

// The samples of a WAV file's data chunk.
std::vector<int16_t> wav_samples(const std::string& path) {
  const std::string bytes = read_all(path);
  const size_t data = bytes.find("data");
  if (data == std::string::npos) return {};
  std::vector<int16_t> samples((bytes.size() - data - 8) / 2);
  std::memcpy(samples.data(), bytes.data() + data + 8, samples.size() * 2);
  return samples;
}

// Each picture of a video, in order, and its sound.
struct Decoded {
  std::vector<std::vector<uint32_t>> pictures;
  std::vector<int16_t> samples;
};
Decoded decoded(const std::string& path) {
  Decoded d;
  testing_video::Contents got;
  std::string error;
  EXPECT_TRUE(testing_video::decode(
      path, got, [&](const testing_video::Picture& p) { d.pictures.push_back(p.pixels); }, error))
      << error;
  d.samples = got.samples;
  return d;
}

// Where each of the intro's first `frames` frames begins, from a run of its own.
std::vector<int64_t> frame_starts(int frames) {
  struct Sink : pc::FrameSink {
    std::vector<int64_t> starts;
    uint64_t frames;
    bool wants_frame(uint64_t) override { return false; }
    void on_frame(pc::Machine& m, const pc::Frame& f) override {
      starts.push_back(f.start_ps);
      if (f.number >= frames) m.power_off();
    }
  } sink;
  sink.frames = static_cast<uint64_t>(frames);
  pc::Machine m({.command = "INTRO", .time_of_day = 0});
  m.run(&intro::Program, &sink);
  return sink.starts;
}

// A trimmed capture holds what the same run, untrimmed, shows and sounds from the trim's start to
// its end: from the frame displayed at the start and the first sample at or after it, up to the
// last frame and the last sample before the end.
TEST(VideoRun, TrimmedCapturesBeginAndEndAtTheSameMomentsAsTheWholeRun) {
  constexpr int kFrames = 420;  // 7 s: the text screen's fade, the logo, the object
  constexpr int64_t kPs = 1'000'000'000'000;
  const std::vector<int64_t> starts = frame_starts(kFrames);
  ASSERT_EQ(starts.size(), static_cast<size_t>(kFrames));
  const std::string whole_wav = temp_path("whole.wav"), whole_mkv = temp_path("whole.mkv");
  ASSERT_EQ(run_intro({"--headless", "--frames", std::to_string(kFrames), "--wav", whole_wav,
                       "--video", whole_mkv, "--video-size", "320x240"}),
            0);
  const std::vector<int16_t> whole_sound = wav_samples(whole_wav);
  const Decoded whole = decoded(whole_mkv);
  ASSERT_EQ(whole.pictures.size(), static_cast<size_t>(kFrames));
  ASSERT_TRUE(whole.samples == whole_sound);

  // Frame 250's start, to the picosecond.
  char exact[32];
  std::snprintf(exact, sizeof exact, "%lld.%012lld", static_cast<long long>(starts[249] / kPs),
                static_cast<long long>(starts[249] % kPs));
  auto displayed_at = [&](int64_t ps) {  // the frame displayed at a time
    int n = 1;
    while (n < kFrames && starts[static_cast<size_t>(n)] <= ps) ++n;
    return n;
  };
  auto sample_at = [](int64_t ps) {  // the first sample at or after a time
    return static_cast<size_t>((ps / kPs) * 44100 + ((ps % kPs) * 44100 + kPs - 1) / kPs);
  };
  struct Case {
    std::string from, to;
    std::optional<int64_t> from_ps, to_ps;  // the moments they stand for
  };
  const Case cases[] = {
      {"3.3", "5.05", 3'300'000'000'000, 5'050'000'000'000},
      {"200f", "300f", starts[199], starts[299]},
      {exact, "6.5", starts[249], 6'500'000'000'000},
      {"", "0:04.5", std::nullopt, 4'500'000'000'000},
      {"6", "", 6 * kPs, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("--from " + c.from + " --to " + c.to);
    const std::string wav = temp_path("part.wav"), mkv = temp_path("part.mkv"),
                      png = temp_path("part.png"), last_png = temp_path("last.png");
    std::vector<std::string> args = {
        "--headless",   "--frames", std::to_string(kFrames), "--wav", wav, "--video", mkv,
        "--video-size", "320x240",  "--screenshot",          png};
    if (!c.from.empty()) args.insert(args.end(), {"--from", c.from});
    if (!c.to.empty()) args.insert(args.end(), {"--to", c.to});
    ASSERT_EQ(run_intro(args), 0);

    const int first = c.from_ps ? displayed_at(*c.from_ps) : 1;
    const int last = c.to_ps ? displayed_at(*c.to_ps - 1) : kFrames;
    const size_t first_sample = c.from_ps ? sample_at(*c.from_ps) : 0;
    const size_t end_sample = c.to_ps ? sample_at(*c.to_ps) : whole_sound.size() / 2;
    const std::vector<int16_t> sound(whole_sound.begin() + 2 * first_sample,
                                     whole_sound.begin() + 2 * end_sample);
    EXPECT_TRUE(wav_samples(wav) == sound) << wav_samples(wav).size() << " " << sound.size();

    const Decoded part = decoded(mkv);
    ASSERT_EQ(part.pictures.size(), static_cast<size_t>(last - first + 1));
    for (size_t i = 0; i < part.pictures.size(); ++i) {
      EXPECT_TRUE(part.pictures[i] == whole.pictures[static_cast<size_t>(first - 1) + i])
          << "frame " << first + static_cast<int>(i);
    }
    EXPECT_TRUE(part.samples == sound);

    // The screenshot is the last frame kept, as a run that ends with it shows it.
    ASSERT_EQ(run_intro({"--headless", "--frames", std::to_string(last), "--screenshot", last_png}),
              0);
    EXPECT_TRUE(read_all(png) == read_all(last_png));
    for (const std::string& path : {wav, mkv, png, last_png}) ::unlink(path.c_str());
  }
  for (const std::string& path : {whole_wav, whole_mkv}) ::unlink(path.c_str());
}

// Trimmed, a video with the inside view begins with the whole view of its first frame (the frame
// displayed at the start, drawn then), and each frame after it holds what the whole run's does.
TEST(VideoRun, ATrimmedVideoWithTheInsideViewHoldsTheWholeRunsFrames) {
  constexpr int kFrames = 150;
  const std::vector<int64_t> starts = frame_starts(kFrames);
  const std::string whole_mkv = temp_path("inside_whole.mkv"),
                    part_mkv = temp_path("inside_part.mkv");
  for (const auto& [path, trim] :
       {std::pair{whole_mkv, std::vector<std::string>{}},
        std::pair{part_mkv, std::vector<std::string>{"--from", "1.5", "--to", "2"}}}) {
    std::vector<std::string> args = {"--headless",   "--frames", std::to_string(kFrames),
                                     "--video-size", "320x240",  "--video-inside",
                                     "--video",      path};
    args.insert(args.end(), trim.begin(), trim.end());
    ASSERT_EQ(run_intro(args), 0);
  }
  const Decoded whole = decoded(whole_mkv), part = decoded(part_mkv);
  int first = 1, last = 1;  // the frames displayed at 1.5 s and just before 2 s
  while (first < kFrames && starts[static_cast<size_t>(first)] <= 1'500'000'000'000) ++first;
  while (last < kFrames && starts[static_cast<size_t>(last)] < 2'000'000'000'000) ++last;
  ASSERT_EQ(whole.pictures.size(), static_cast<size_t>(kFrames));
  ASSERT_EQ(part.pictures.size(), static_cast<size_t>(last - first + 1));
  for (size_t i = 0; i < part.pictures.size(); ++i) {
    EXPECT_TRUE(part.pictures[i] == whole.pictures[static_cast<size_t>(first - 1) + i])
        << "frame " << first + static_cast<int>(i);
  }
  for (const std::string& path : {whole_mkv, part_mkv}) ::unlink(path.c_str());
}

}  // namespace
