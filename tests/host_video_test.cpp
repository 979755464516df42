// Video capture: what each format holds of the frames and the sound it was given, read back
// through FFmpeg's decoders; the names and sizes a capture takes; a file written whole or not at
// all.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <fstream>
#include <functional>

#include "host/picture/colour.h"
#include "host/picture/layout.h"
#include "host/video.h"
#include "tests/temp_folder.h"
#include "tests/video_decode.h"

namespace {

constexpr int64_t kPs = 1'000'000'000'000;
// The intro's 320x240 mode and text mode 3.
constexpr host::FrameRate kModeX{25'175'000, 800 * 527};
constexpr host::FrameRate kText{28'322'000, 900 * 449};

int64_t frame_ps(host::FrameRate r) {
  return r.dots_per_frame * kPs / r.dots_per_second;
}

// A path in the folder of this process's files, which goes when the process ends.
std::string temp_path(const std::string& name) {
  static const testing_files::TempFolder folder("host_video_");
  return folder / name;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// A frame of the mode's size whose pixels and DAC both depend on `seed`, so that every frame
// differs from the one before in indices and in colours.
pc::Frame frame(int width, int height, int seed, int64_t start_ps) {
  pc::Frame f;
  f.width = width;
  f.height = height;
  f.start_ps = start_ps;
  f.pixels.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      f.pixels[static_cast<size_t>(y) * width + x] =
          static_cast<uint8_t>((x / 3 + y * 7 + seed) % 40);
    }
  }
  for (size_t i = 0; i < 768; ++i) f.dac[i] = static_cast<uint8_t>((i * 11 + seed * 5) % 64);
  return f;
}

// The frame's colours: each row's indices through the DAC it was drawn with.
std::vector<uint32_t> colours_of(const pc::Frame& f) {
  host::FramePalettes palettes;
  palettes.take(f);
  std::vector<uint32_t> c(f.pixels.size());
  for (size_t i = 0; i < c.size(); ++i) {
    c[i] = palettes.row(static_cast<int>(i / static_cast<size_t>(f.width)))[f.pixels[i]];
  }
  return c;
}

// The sound as the machine makes it: a different value for every sample, left and right.
std::vector<int16_t> sound(size_t frames) {
  std::vector<int16_t> s(2 * frames);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>((i * 977) % 65521 - 32760);
  return s;
}

// A recording of `format` at `size` (0x0: the format's default) of sound at 44100 Hz, from the
// start of its first frame.
host::VideoSettings settings(host::VideoFormat format, host::VideoSize size = {}) {
  host::VideoSettings s;
  s.format = format;
  s.size = size;
  s.sample_rate = 44100;
  return s;
}

struct Capture {
  std::vector<pc::Frame> frames;
  std::vector<host::FrameRate> rates;
  std::vector<int16_t> samples;  // from power-on
};

// Records `run`, its sound given in pieces of a frame's worth, before each frame as the runner
// does.
void record(const Capture& run, const std::string& path, host::VideoSettings settings) {
  host::VideoRecorder recorder;
  std::string error;
  ASSERT_TRUE(recorder.open(path, settings, error)) << error;
  const size_t piece = 2 * 735;
  size_t given = 0;
  for (size_t i = 0; i < run.frames.size(); ++i) {
    const size_t n = std::min(piece, run.samples.size() - given);
    recorder.add_sound(std::span(run.samples).subspan(given, n), given / 2);
    given += n;
    recorder.add_frame(run.frames[i], run.rates[i]);
  }
  recorder.add_sound(std::span(run.samples).subspan(given), given / 2);
  EXPECT_EQ(recorder.frames(), run.frames.size());
  ASSERT_TRUE(recorder.finish(error)) << error;
}

// Frames of the intro's mode, one of text mode between them, and the sound; the first frame
// starts 5 ms after power-on.
Capture mode_change_run() {
  Capture run;
  int64_t t = 5'000'000'000;
  auto add = [&](int w, int h, host::FrameRate rate) {
    run.frames.push_back(frame(w, h, static_cast<int>(run.frames.size()), t));
    run.rates.push_back(rate);
    t += frame_ps(rate);
  };
  for (int i = 0; i < 12; ++i) add(320, 240, kModeX);
  for (int i = 0; i < 3; ++i) add(720, 400, kText);
  for (int i = 0; i < 12; ++i) add(320, 240, kModeX);
  // One frame whose DAC changed as the beam drew it: the top half in other colours.
  pc::Frame& mixed = run.frames[20];
  pc::DacTable before = mixed.dac;
  for (size_t i = 0; i < before.size(); ++i) before[i] = static_cast<uint8_t>((i * 7 + 3) % 64);
  mixed.dac_bands = {{120, before}};
  run.samples = sound(static_cast<size_t>(t * 44100 / kPs) + 100);
  return run;
}

// Decodes the capture of `run` at `path` into `got`, handing each picture with its number to
// `check` once it is known to be one of the run's frames and `width` x `height`. Returns why the
// file cannot be read, or "".
std::string decode_frames(const std::string& path, const Capture& run, int width, int height,
                          testing_video::Contents& got,
                          const std::function<void(const testing_video::Picture&, size_t)>& check) {
  std::string error;
  size_t n = 0;
  testing_video::decode(
      path, got,
      [&](const testing_video::Picture& p) {
        ASSERT_LT(n, run.frames.size());
        ASSERT_EQ(p.width, width);
        ASSERT_EQ(p.height, height);
        check(p, n);
        ++n;
      },
      error);
  return error;
}

TEST(VideoFormat, FollowsTheFileNamesExtension) {
  const std::vector<std::pair<std::string, std::optional<host::VideoFormat>>> cases = {
      {"run.mp4", host::VideoFormat::kH264},
      {"RUN.MP4", host::VideoFormat::kH264},
      {"a/b.c/run.mkv", host::VideoFormat::kLossless},
      {"run.Gif", host::VideoFormat::kGif},
      {"run.avi", std::nullopt},
      {"run", std::nullopt},
      {"a.mp4/run", std::nullopt},
      {"run.mp4.txt", std::nullopt},
      {".mkv", host::VideoFormat::kLossless},
  };
  for (const auto& [path, format] : cases) EXPECT_EQ(host::video_format_for(path), format) << path;
}

TEST(VideoSize, IsAnyShapeWithinLimitsAndEvenForH264) {
  using host::VideoFormat;
  EXPECT_EQ(host::parse_video_size("1440x1080"), (host::VideoSize{1440, 1080}));
  EXPECT_EQ(host::parse_video_size("640X480"), (host::VideoSize{640, 480}));
  for (const char* bad :
       {"", "640", "x480", "640x", "640x480x2", "-640x480", "64 0x480", "6400000x4"}) {
    EXPECT_FALSE(host::parse_video_size(bad)) << bad;
  }
  const std::vector<std::tuple<VideoFormat, host::VideoSize, std::string>> cases = {
      {VideoFormat::kH264, {1440, 1080}, ""},        {VideoFormat::kH264, {1920, 1080}, ""},
      {VideoFormat::kH264, {1080, 1920}, ""},        {VideoFormat::kH264, {3840, 2160}, ""},
      {VideoFormat::kLossless, {160, 120}, ""},      {VideoFormat::kGif, {7680, 7680}, ""},
      {VideoFormat::kH264, {204, 153}, "even"},      {VideoFormat::kGif, {204, 153}, ""},
      {VideoFormat::kLossless, {159, 120}, "small"}, {VideoFormat::kLossless, {640, 119}, "small"},
      {VideoFormat::kGif, {7682, 4320}, "large"},    {VideoFormat::kH264, {1080, 7682}, "large"},
  };
  for (const auto& [format, size, problem] : cases) {
    const std::string got = host::video_size_problem(format, size);
    if (problem.empty()) {
      EXPECT_EQ(got, "") << size.width << "x" << size.height;
    } else {
      EXPECT_NE(got.find(problem), std::string::npos) << got;
    }
  }
  EXPECT_EQ(host::default_video_size(VideoFormat::kH264), (host::VideoSize{1440, 1080}));
  EXPECT_EQ(host::default_video_size(VideoFormat::kLossless), (host::VideoSize{640, 480}));
  EXPECT_EQ(host::default_video_size(VideoFormat::kGif), (host::VideoSize{640, 480}));
}

TEST(VideoRecorder, LosslessHoldsEveryFrameAtItsTimeAndTheSoundFromTheFirstFrameOn) {
  const Capture run = mode_change_run();
  const std::string path = temp_path("lossless.mkv");
  record(run, path, settings(host::VideoFormat::kLossless));

  testing_video::Contents got;
  const auto check = [&](const testing_video::Picture& p, size_t i) {
    const pc::Frame& f = run.frames[i];
    // Matroska keeps milliseconds.
    const double want = static_cast<double>(f.start_ps - run.frames[0].start_ps) / kPs;
    EXPECT_NEAR(p.time, want, 0.0005) << "frame " << i;
    if (f.width != 320) return;
    // Exactly twice the mode's size: every pixel a 2x2 block of its colour.
    const std::vector<uint32_t> colours = colours_of(f);
    int wrong = 0;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        wrong += p.at(x, y) != colours[static_cast<size_t>(y / 2) * 320 + x / 2];
      }
    }
    EXPECT_EQ(wrong, 0) << "frame " << i;
  };
  ASSERT_EQ(decode_frames(path, run, 640, 480, got, check), "");
  EXPECT_EQ(static_cast<size_t>(got.pictures), run.frames.size());
  EXPECT_EQ(got.video.codec, "h264");
  EXPECT_EQ(got.audio.codec, "flac");
  EXPECT_EQ(got.audio.sample_rate, 44100);
  EXPECT_EQ(got.audio.channels, 2);
  // The sound from the first sample at or after the first frame's start (5 ms: sample 220.5).
  const std::vector<int16_t> want(run.samples.begin() + 2 * 221, run.samples.end());
  ASSERT_EQ(got.samples.size(), want.size());
  EXPECT_TRUE(got.samples == want);
  ::unlink(path.c_str());
}

TEST(VideoRecorder, H264IsFourTwoZeroAtTheModesOwnRateWithAac) {
  Capture run;
  for (int i = 0; i < 30; ++i) {
    // Frames of one flat colour each, from black to white and back.
    pc::Frame f = frame(320, 240, 0, i * frame_ps(kModeX));
    std::fill(f.pixels.begin(), f.pixels.end(), uint8_t{1});
    const auto level = static_cast<uint8_t>(std::abs(15 - i) * 63 / 15);
    f.dac[3] = f.dac[4] = f.dac[5] = level;
    run.frames.push_back(f);
    run.rates.push_back(kModeX);
  }
  run.samples = sound(30 * 739);
  const std::string path = temp_path("share.mp4");
  record(run, path, settings(host::VideoFormat::kH264));

  testing_video::Contents got;
  const auto check = [&](const testing_video::Picture& p, size_t i) {
    // Timestamps count the 25.175 MHz dot clock: a frame of this mode is 800 x 527 dots.
    EXPECT_EQ(p.pts, static_cast<int64_t>(i) * 800 * 527) << "frame " << i;
    // Studio-range luma of the grey.
    const int level = std::abs(15 - static_cast<int>(i)) * 63 / 15;
    const double want = 16 + 219.0 * host::expand_dac(static_cast<uint8_t>(level)) / 255;
    EXPECT_NEAR(p.at(700, 500), want, 2.5) << "frame " << i;
  };
  ASSERT_EQ(decode_frames(path, run, 1440, 1080, got, check), "");
  EXPECT_EQ(got.pictures, 30);
  EXPECT_EQ(got.video.codec, "h264");
  EXPECT_EQ(got.video.pixel_format, "yuv420p");
  EXPECT_EQ(got.video.time_base.den, 25'175'000);
  EXPECT_EQ(got.audio.codec, "aac");
  EXPECT_EQ(got.audio.channels, 2);
  EXPECT_NEAR(got.duration, 30.0 * 800 * 527 / 25'175'000, 0.03);
  ::unlink(path.c_str());
}

TEST(VideoRecorder, GifShowsEachFiftiethOfASecondInTheExactColoursOfItsFrame) {
  const Capture run = mode_change_run();
  const std::string path = temp_path("anim.gif");
  record(run, path, settings(host::VideoFormat::kGif, {320, 240}));

  testing_video::Contents got;
  std::string error;
  std::vector<size_t> shown;
  ASSERT_TRUE(testing_video::decode(
      path, got,
      [&](const testing_video::Picture& p) {
        ASSERT_EQ(p.width, 320);
        ASSERT_EQ(p.height, 240);
        // The first frame that starts at this fiftieth of a second (rounded).
        size_t k = 0;
        const int64_t slot = std::llround(p.time * 50);
        while (k < run.frames.size() &&
               std::llround(static_cast<double>(run.frames[k].start_ps - run.frames[0].start_ps) /
                            kPs * 50) < slot) {
          ++k;
        }
        ASSERT_LT(k, run.frames.size()) << p.time;
        shown.push_back(k);
        const pc::Frame& f = run.frames[k];
        if (f.width != 320) return;
        EXPECT_TRUE(p.pixels == colours_of(f)) << "frame " << k;
      },
      error))
      << error;
  EXPECT_EQ(got.streams, 1);  // no sound in a GIF
  // 27 frames over 0.44 s: 23 fiftieths, each shown once, in order.
  ASSERT_FALSE(shown.empty());
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_LT(shown[i - 1], shown[i]);
  EXPECT_GE(shown.size(), 20u);
  EXPECT_LT(shown.size(), run.frames.size());
  ::unlink(path.c_str());
}

TEST(VideoRecorder, WritesTheFileWholeOrNotAtAll) {
  const std::string path = temp_path("whole.mkv");
  std::string error;
  {
    // Dropped unfinished: nothing is left, not even the temporary file.
    host::VideoRecorder recorder;
    ASSERT_TRUE(recorder.open(path, settings(host::VideoFormat::kLossless), error)) << error;
    recorder.add_frame(frame(320, 240, 0, 0), kModeX);
  }
  EXPECT_FALSE(exists(path));
  {
    // No frame at all: an error, and no file.
    host::VideoRecorder recorder;
    ASSERT_TRUE(recorder.open(path, settings(host::VideoFormat::kLossless), error)) << error;
    EXPECT_FALSE(recorder.finish(error));
    EXPECT_NE(error.find("no frame"), std::string::npos) << error;
    EXPECT_FALSE(exists(path));
  }
  // A folder that does not exist, a size too large.
  host::VideoRecorder recorder;
  EXPECT_FALSE(recorder.open("/nonexistent/x.mp4", settings(host::VideoFormat::kH264), error));
  EXPECT_NE(error.find("/nonexistent/x.mp4"), std::string::npos) << error;
  EXPECT_FALSE(recorder.open(path, settings(host::VideoFormat::kH264, {1280, 7690}), error));
  EXPECT_NE(error.find("1280x7690 is larger"), std::string::npos) << error;
  EXPECT_FALSE(recorder.is_open());
  // No temporary file is left beside it.
  const std::string base = path.substr(path.rfind('/') + 1);
  DIR* dir = ::opendir(path.substr(0, path.rfind('/')).c_str());
  ASSERT_NE(dir, nullptr);
  while (const dirent* e = ::readdir(dir)) {
    EXPECT_EQ(std::string(e->d_name).find(base), std::string::npos) << e->d_name;
  }
  ::closedir(dir);
}

}  // namespace

// A frame of the mode's size in one colour: every pixel index 1, whose DAC entry is `rgb` (6 bits
// each); every other entry is `others`.
pc::Frame flat_frame(int width, int height, uint32_t rgb, uint8_t others, int64_t start_ps) {
  pc::Frame f;
  f.width = width;
  f.height = height;
  f.start_ps = start_ps;
  f.pixels.assign(static_cast<size_t>(width) * height, 1);
  f.dac.fill(others);
  f.dac[3] = static_cast<uint8_t>(rgb >> 16);
  f.dac[4] = static_cast<uint8_t>(rgb >> 8);
  f.dac[5] = static_cast<uint8_t>(rgb);
  return f;
}

// 0x00RRGGBB of a DAC colour.
uint32_t colour_of(uint32_t rgb6) {
  return uint32_t{host::expand_dac(static_cast<uint8_t>(rgb6 >> 16))} << 16 |
         uint32_t{host::expand_dac(static_cast<uint8_t>(rgb6 >> 8))} << 8 |
         host::expand_dac(static_cast<uint8_t>(rgb6));
}

TEST(VideoRecorder, PicturesOfAnotherShapeAreCentredBetweenBlackBars) {
  // A light grey frame whose every other DAC entry is white: the bars take none of them.
  constexpr uint32_t kGrey = 0x2A2A2A, kWhite6 = 63;
  struct Case {
    host::VideoFormat format;
    host::VideoSize size;
    host::Rect picture;  // the 4:3 area
    const char* name;
  };
  const Case cases[] = {
      {host::VideoFormat::kH264, {1920, 1080}, {240, 0, 1440, 1080}, "wide.mp4"},
      {host::VideoFormat::kLossless, {640, 640}, {0, 80, 640, 480}, "square.mkv"},
      {host::VideoFormat::kGif, {300, 400}, {0, 87, 300, 225}, "tall.gif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Capture run;
    for (int i = 0; i < 5; ++i) {
      run.frames.push_back(flat_frame(320, 240, kGrey, kWhite6, i * frame_ps(kModeX)));
      run.rates.push_back(kModeX);
    }
    run.samples = sound(5 * 739);
    const std::string path = temp_path(c.name);
    record(run, path, settings(c.format, c.size));
    const bool yuv = c.format == host::VideoFormat::kH264;
    // Black, and the grey: as colours, or as studio-range luma.
    const uint32_t black = yuv ? 16 : 0;
    const uint32_t grey = yuv ? 16 + 219 * 0xAA / 255 : colour_of(kGrey);
    testing_video::Contents got;
    const auto check = [&](const testing_video::Picture& p, size_t i) {
      int wrong_bars = 0, wrong_picture = 0;
      for (int y = 0; y < c.size.height; ++y) {
        for (int x = 0; x < c.size.width; ++x) {
          const bool inside = c.picture.contains(x, y);
          const uint32_t v = p.at(x, y), want = inside ? grey : black;
          // The encoder's rounding, and 4:2:0's chroma blocks where bar and picture meet.
          const bool near = yuv ? std::abs(int(v) - int(want)) <= 3 : v == want;
          (inside ? wrong_picture : wrong_bars) += !near;
        }
      }
      EXPECT_EQ(wrong_bars, 0) << "picture " << i;
      EXPECT_EQ(wrong_picture, 0) << "picture " << i;
    };
    ASSERT_EQ(decode_frames(path, run, c.size.width, c.size.height, got, check), "");
    EXPECT_GT(got.pictures, 0);
    ::unlink(path.c_str());
  }
}

TEST(VideoRecorder, GifBarsAreBlackEvenWhenTheFrameShowsAllItsColours) {
  // All 256 entries shown, none black: the bars take the darkest.
  pc::Frame f = frame(320, 240, 0, 0);
  for (size_t i = 0; i < f.pixels.size(); ++i) f.pixels[i] = static_cast<uint8_t>(i % 256);
  for (size_t i = 0; i < 256; ++i) {
    f.dac[3 * i] = f.dac[3 * i + 1] = static_cast<uint8_t>(10 + i * 37 % 50);
    f.dac[3 * i + 2] = static_cast<uint8_t>(17 - i / 50);
  }
  const uint32_t darkest = colour_of(0x0A0A0C);  // entry 250
  Capture run;
  run.frames = {f};
  run.rates = {kModeX};
  const std::string path = temp_path("full.gif");
  record(run, path, settings(host::VideoFormat::kGif, {400, 240}));
  testing_video::Contents got;
  ASSERT_EQ(decode_frames(path, run, 400, 240, got,
                          [&](const testing_video::Picture& p, size_t) {
                            EXPECT_EQ(p.at(0, 0), darkest);
                            EXPECT_EQ(p.at(399, 239), darkest);
                            EXPECT_EQ(p.at(40, 0), colour_of(0x0A0A11));  // entry 0
                          }),
            "");
  EXPECT_EQ(got.pictures, 1);
  ::unlink(path.c_str());
}

// The top-level boxes of an MP4 file, by type, in order.
std::vector<std::string> mp4_boxes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> boxes;
  for (;;) {
    unsigned char head[16];
    if (!in.read(reinterpret_cast<char*>(head), 8)) break;
    uint64_t size =
        uint64_t{head[0]} << 24 | uint64_t{head[1]} << 16 | uint64_t{head[2]} << 8 | head[3];
    int64_t read = 8;
    if (size == 1) {
      if (!in.read(reinterpret_cast<char*>(head + 8), 8)) break;
      size = 0;
      for (int i = 8; i < 16; ++i) size = size << 8 | head[i];
      read = 16;
    }
    boxes.emplace_back(reinterpret_cast<const char*>(head + 4), 4);
    if (size < static_cast<uint64_t>(read)) break;
    in.seekg(static_cast<std::streamoff>(size) - read, std::ios::cur);
  }
  return boxes;
}

TEST(VideoRecorder, Mp4HasItsIndexAtTheFrontAndItsSoundInStepInFragments) {
  // Five seconds: silence, then from 0.5 s a loud square wave.
  constexpr size_t kFrames = 300, kOnset = 22050;
  Capture run;
  for (size_t i = 0; i < kFrames; ++i) {
    run.frames.push_back(
        frame(320, 240, static_cast<int>(i % 7), static_cast<int64_t>(i) * frame_ps(kModeX)));
    run.rates.push_back(kModeX);
  }
  run.samples.assign(2 * kFrames * 740, 0);
  for (size_t i = kOnset; i < run.samples.size() / 2; ++i) {
    run.samples[2 * i] = run.samples[2 * i + 1] = (i - kOnset) / 50 % 2 ? 16000 : -16000;
  }
  const std::string path = temp_path("frag.mp4");
  record(run, path, settings(host::VideoFormat::kH264, {320, 240}));

  // ftyp, the header, the fragments' index, then the fragments (a key frame every two seconds),
  // and the muxer's own random-access table at the end.
  const std::vector<std::string> boxes = mp4_boxes(path);
  std::string order;
  for (const std::string& b : boxes) order += b + " ";
  ASSERT_GE(boxes.size(), 5u) << order;
  EXPECT_EQ(boxes[0], "ftyp") << order;
  EXPECT_EQ(boxes[1], "moov") << order;
  EXPECT_EQ(boxes[2], "sidx") << order;
  const auto first_moof = std::find(boxes.begin(), boxes.end(), "moof");
  EXPECT_EQ(std::find(boxes.begin(), first_moof, "mdat"), first_moof) << order;
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "moof"), 3) << order;
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "mdat"), 3) << order;

  testing_video::Contents got;
  ASSERT_EQ(decode_frames(path, run, 320, 240, got, [](const testing_video::Picture&, size_t) {}),
            "");
  EXPECT_EQ(got.pictures, static_cast<int>(kFrames));
  EXPECT_NEAR(got.duration, kFrames * 800.0 * 527 / 25'175'000, 0.03);
  // The encoder's delay is left out: the wave starts where it did (AAC spreads an onset over a
  // few samples).
  size_t onset = 0;
  while (onset < got.samples.size() / 2 && std::abs(got.samples[2 * onset]) < 4000) ++onset;
  EXPECT_NEAR(static_cast<double>(onset), static_cast<double>(kOnset), 64);
  ::unlink(path.c_str());
}

TEST(VideoRecorder, Mp4QualityIsTheEncodersConstantQuality) {
  Capture run;
  for (int i = 0; i < 30; ++i) {
    run.frames.push_back(frame(320, 240, i, i * frame_ps(kModeX)));
    run.rates.push_back(kModeX);
  }
  run.samples = sound(30 * 739);
  std::vector<off_t> sizes;
  for (const int quality : {10, 40}) {
    const std::string path = temp_path("q" + std::to_string(quality) + ".mp4");
    host::VideoSettings s = settings(host::VideoFormat::kH264, {640, 480});
    s.quality = quality;
    record(run, path, s);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    sizes.push_back(st.st_size);
    ::unlink(path.c_str());
  }
  // The sound is the same in both: the pictures at the worse quality take far less.
  EXPECT_LT(sizes[1] * 2, sizes[0]) << sizes[0] << " " << sizes[1];
}

TEST(VideoRecorder, StartsAndEndsWithinAFrameWhereItIsTold) {
  const Capture run = mode_change_run();
  // From the middle of frame 3 to the middle of frame 10.
  const int64_t from = run.frames[3].start_ps + frame_ps(kModeX) / 2;
  const int64_t to = run.frames[10].start_ps + frame_ps(kModeX) / 3;
  host::VideoSettings s = settings(host::VideoFormat::kLossless);
  s.start_ps = from;
  s.end_ps = to;
  // As the runner gives it: frame 3 (displayed at the start) and what follows; the machine runs
  // on past the end.
  Capture trimmed = run;
  trimmed.frames.erase(trimmed.frames.begin(), trimmed.frames.begin() + 3);
  trimmed.rates.erase(trimmed.rates.begin(), trimmed.rates.begin() + 3);
  const std::string path = temp_path("trimmed.mkv");
  record(trimmed, path, s);

  testing_video::Contents got;
  std::vector<double> times;
  const auto check = [&](const testing_video::Picture& p, size_t i) {
    times.push_back(p.time);
    const std::vector<uint32_t> colours = colours_of(trimmed.frames[i]);
    EXPECT_EQ(p.at(0, 0), colours[0]) << "picture " << i;
    EXPECT_EQ(p.at(639, 479), colours.back()) << "picture " << i;
  };
  ASSERT_EQ(decode_frames(path, trimmed, 640, 480, got, check), "");
  // Frames 3 to 10: the first shown from the start, the others from their own starts.
  ASSERT_EQ(times.size(), 8u);
  EXPECT_EQ(times[0], 0);
  for (size_t i = 1; i < times.size(); ++i) {
    EXPECT_NEAR(times[i], static_cast<double>(run.frames[3 + i].start_ps - from) / kPs, 0.0005);
  }
  EXPECT_NEAR(got.duration, static_cast<double>(to - from) / kPs, 0.0015);
  // The samples from the first at or after the start to the last before the end, exactly.
  const auto sample_at = [](int64_t ps) {
    return static_cast<size_t>((ps * 441 + kPs / 100 - 1) / (kPs / 100));
  };
  const std::vector<int16_t> want(run.samples.begin() + 2 * sample_at(from),
                                  run.samples.begin() + 2 * sample_at(to));
  EXPECT_EQ(got.samples.size(), want.size());
  EXPECT_TRUE(got.samples == want);
  ::unlink(path.c_str());
}

TEST(VideoMemory, LargePicturesTakeFewerPicturesInFlightAndWhatWouldNotFitIsRefused) {
  using host::VideoFormat;
  // x264's frame threads while their frames are small; slices of one frame for the largest.
  EXPECT_FALSE(host::video_threads(VideoFormat::kH264, {1440, 1080}, 16).sliced);
  EXPECT_EQ(host::video_threads(VideoFormat::kH264, {1440, 1080}, 16).count, 8);
  EXPECT_EQ(host::video_threads(VideoFormat::kH264, {1440, 1080}, 2).count, 2);
  EXPECT_TRUE(host::video_threads(VideoFormat::kLossless, {7680, 5760}, 16).sliced);
  EXPECT_TRUE(host::video_threads(VideoFormat::kH264, {7680, 4320}, 16).sliced);
  // A few of the largest pictures wait for the encoder, up to 16 of the small.
  EXPECT_EQ(host::video_pictures_queued(VideoFormat::kLossless, {7680, 5760}), 2u);
  EXPECT_EQ(host::video_pictures_queued(VideoFormat::kH264, {1440, 1080}), 16u);
  // Refused up front when the machine has not the memory, with what it would take.
  constexpr uint64_t kGiB = uint64_t{1} << 30;
  const std::string why =
      host::video_memory_problem(VideoFormat::kLossless, {7680, 5760}, 2 * kGiB);
  EXPECT_NE(why.find("7680x5760 needs about 2."), std::string::npos) << why;
  EXPECT_NE(why.find("2.0 GiB is available"), std::string::npos) << why;
  EXPECT_EQ(host::video_memory_problem(VideoFormat::kLossless, {7680, 5760}, 4 * kGiB), "");
  EXPECT_EQ(host::video_memory_problem(VideoFormat::kH264, {1440, 1080}, kGiB / 2), "");
}
