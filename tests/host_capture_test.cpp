// Captures: the indexed PNG, the text screen, the WAV file, and files written whole or not at all.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "gen/png_read.h"
#include "host/picture/colour.h"
#include "host/picture/layout.h"
#include "host/png.h"
#include "host/screenshot.h"
#include "host/text_screen.h"
#include "host/wav.h"
#include "tests/temp_folder.h"

namespace {

using TempDir = testing_files::TempFolder;

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

using gen::Png;
using gen::read_png;

TEST(HostCapture, DacComponentsExpandToEightBits) {
  const std::pair<uint8_t, uint8_t> cases[] = {{0, 0},    {1, 4},    {15, 60},  {16, 65},
                                               {32, 130}, {42, 170}, {62, 251}, {63, 255}};
  for (const auto& [c6, c8] : cases) EXPECT_EQ(host::expand_dac(c6), c8) << int{c6};
}

TEST(HostCapture, PngHoldsTheIndicesAndTheDacAsItsPalette) {
  TempDir dir;
  const int w = 7, h = 3;
  std::vector<uint8_t> pixels(w * h);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 % 256);
  pixels[0] = 0;
  pixels[1] = 255;
  std::array<uint8_t, 768> dac{};
  for (int i = 0; i < 768; ++i) dac[i] = static_cast<uint8_t>((i * 7) % 64);
  std::string error;
  ASSERT_TRUE(host::write_indexed_png(dir / "a.png", w, h, pixels, dac, error)) << error;

  Png png;
  ASSERT_TRUE(read_png(dir / "a.png", png));
  EXPECT_EQ(png.width, w);
  EXPECT_EQ(png.height, h);
  EXPECT_EQ(png.bit_depth, 8);
  EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_PALETTE);
  ASSERT_EQ(png.palette_size, 256);
  EXPECT_EQ(png.pixels, pixels);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(png.palette[i].red, host::expand_dac(dac[3 * i])) << i;
    EXPECT_EQ(png.palette[i].green, host::expand_dac(dac[3 * i + 1])) << i;
    EXPECT_EQ(png.palette[i].blue, host::expand_dac(dac[3 * i + 2])) << i;
  }
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(dir.files(), std::vector<std::string>{"a.png"});
}

TEST(HostCapture, SamePictureGivesTheSameBytesInFilesAndInMemory) {
  TempDir dir;
  pc::Frame frame;
  frame.width = 320;
  frame.height = 200;
  frame.pixels.resize(320 * 200);
  for (size_t i = 0; i < frame.pixels.size(); ++i) {
    frame.pixels[i] = static_cast<uint8_t>(i ^ (i >> 8));
  }
  frame.dac.fill(21);
  std::string error;
  ASSERT_TRUE(host::write_indexed_png(dir / "1.png", 320, 200, frame.pixels, frame.dac, error));
  ASSERT_TRUE(host::write_indexed_png(dir / "2.png", 320, 200, frame.pixels, frame.dac, error));
  EXPECT_EQ(read_all(dir / "1.png"), read_all(dir / "2.png"));
  const std::vector<uint8_t> bytes = host::indexed_png(frame, error);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), read_all(dir / "1.png"));

  // A frame without its pixels makes no PNG.
  frame.pixels.pop_back();
  EXPECT_TRUE(host::indexed_png(frame, error).empty());
  EXPECT_EQ(error, "no picture to save");
}

TEST(HostCapture, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  { std::ofstream(dir / "keep.png") << "old"; }
  std::array<uint8_t, 768> dac{};
  std::string error;
  // A picture whose size does not match its pixels is refused before anything is written.
  EXPECT_FALSE(
      host::write_indexed_png(dir / "keep.png", 10, 10, std::vector<uint8_t>(5), dac, error));
  EXPECT_NE(error.find("keep.png"), std::string::npos);
  // A file dropped before commit() never appears.
  {
    host::OutputFile f;
    ASSERT_TRUE(f.open(dir / "keep.png", error)) << error;
    std::fputs("new, unfinished", f.stream());
    // The file under construction has no name (the test folder's file system allows that).
    EXPECT_EQ(dir.files(), std::vector<std::string>{"keep.png"});
  }
  EXPECT_EQ(read_all(dir / "keep.png"), "old");
  EXPECT_EQ(dir.files(), std::vector<std::string>{"keep.png"});
  // commit() replaces it whole.
  {
    host::OutputFile f;
    ASSERT_TRUE(f.open(dir / "keep.png", error));
    std::fputs("new", f.stream());
    ASSERT_TRUE(f.commit(error)) << error;
  }
  EXPECT_EQ(read_all(dir / "keep.png"), "new");
  EXPECT_EQ(dir.files(), std::vector<std::string>{"keep.png"});
}

TEST(HostCapture, UnwritablePathsAreFoundBeforehandWithoutWriting) {
  TempDir dir;
  EXPECT_EQ(host::check_writable(dir / "fine.png"), "");
  EXPECT_TRUE(dir.files().empty());
  ::mkdir((dir / "sub").c_str(), 0700);
  EXPECT_NE(host::check_writable(dir / "sub").find("it is a folder"), std::string::npos);
  EXPECT_NE(host::check_writable(dir / "missing/x.png").find("missing/x.png"), std::string::npos);
  ::rmdir((dir / "sub").c_str());
  if (::geteuid() != 0) {  // root writes anywhere
    ::chmod(dir.path().c_str(), 0500);
    EXPECT_NE(host::check_writable(dir / "x.png").find("Permission denied"), std::string::npos);
    ::chmod(dir.path().c_str(), 0700);
  }
}

// A PNG's pixels as 0x00RRGGBB, whatever its colour type; empty when it cannot be read.
std::vector<uint32_t> png_colours(const std::string& path, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  std::vector<uint32_t> colours(rgb.size() / 3);
  for (size_t i = 0; i < colours.size(); ++i) {
    colours[i] = uint32_t{rgb[3 * i]} << 16 | uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
  }
  return colours;
}

TEST(HostCapture, AScreenshotOfASizeIsThePictureAtFourByThreeBetweenBlackBars) {
  TempDir dir;
  pc::Frame frame;
  frame.width = 320;
  frame.height = 240;
  frame.pixels.resize(320 * 240);
  for (size_t i = 0; i < frame.pixels.size(); ++i) {
    frame.pixels[i] = static_cast<uint8_t>(i % 320 / 10 + i / 320 / 10);
  }
  for (size_t i = 0; i < 768; ++i) frame.dac[i] = static_cast<uint8_t>(1 + i * 7 % 63);
  auto colour = [&](int x, int y) {
    const uint8_t* c = &frame.dac[3 * frame.pixels[static_cast<size_t>(y) * 320 + x]];
    return uint32_t{host::expand_dac(c[0])} << 16 | uint32_t{host::expand_dac(c[1])} << 8 |
           host::expand_dac(c[2]);
  };
  std::string error;
  // By default the indices at the mode's own size.
  ASSERT_TRUE(host::write_screenshot(*host::OutputTarget::find(dir / "own.png", error), frame,
                                     std::nullopt, error))
      << error;
  Png own;
  ASSERT_TRUE(read_png(dir / "own.png", own));
  EXPECT_EQ(own.colour_type, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(own.width, 320);
  // Twice the size: each pixel a 2x2 block of its colour; in a wide picture, black bars beside
  // the 4:3 area (1440x1080 at 240).
  struct Case {
    host::VideoSize size;
    host::Rect picture;
  };
  for (const Case& c :
       {Case{{640, 480}, {0, 0, 640, 480}}, Case{{1920, 1080}, {240, 0, 1440, 1080}}}) {
    SCOPED_TRACE(c.size.width);
    ASSERT_TRUE(host::write_screenshot(*host::OutputTarget::find(dir / "sized.png", error), frame,
                                       c.size, error))
        << error;
    int w = 0, h = 0;
    const std::vector<uint32_t> got = png_colours(dir / "sized.png", w, h);
    ASSERT_EQ(w, c.size.width);
    ASSERT_EQ(h, c.size.height);
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const uint32_t v = got[static_cast<size_t>(y) * w + x];
        if (!c.picture.contains(x, y)) {
          wrong += v != 0;
        } else if (c.size.width == 640) {
          wrong += v != colour(x / 2, y / 2);
        }
      }
    }
    EXPECT_EQ(wrong, 0);
    // The middle of a block of one colour, however it is scaled.
    const int x = c.picture.x + 165 * c.picture.w / 320, y = c.picture.y + 125 * c.picture.h / 240;
    EXPECT_EQ(got[static_cast<size_t>(y) * w + x], colour(165, 125));
  }
}

TEST(HostCapture, TextScreenIsUtf8WithTrailingBlanksCut) {
  std::vector<uint8_t> cells(80 * 25, 0x20);
  auto put = [&](int row, int col, std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) cells[row * 80 + col + i] = static_cast<uint8_t>(s[i]);
  };
  put(0, 0, "C:\\VUX>");
  put(2, 3, "a  b");
  cells[3 * 80 + 0] = 0xC9;   // box corner
  cells[3 * 80 + 1] = 0x00;   // code 0 shows as a blank
  cells[3 * 80 + 2] = 0x82;   // e acute
  cells[3 * 80 + 3] = 0x00;   // a trailing code 0 is a trailing blank too
  cells[4 * 80 + 79] = 0x01;  // a glyph in the last column
  const std::string text = host::text_screen_utf8(cells);
  std::string expected =
      "C:\\VUX>\n\n   a  b\n\xE2\x95\x94 \xC3\xA9\n" + std::string(79, ' ') + "\xE2\x98\xBA\n";
  for (int row = 5; row < 25; ++row) expected += "\n";
  EXPECT_EQ(text, expected);
}

// A WAV file at `path`, followed now.
bool open_wav(host::WavWriter& wav, const std::string& path, std::string& error) {
  const std::optional<host::OutputTarget> target = host::OutputTarget::find(path, error);
  return target && wav.open(*target, 44100, error);
}

TEST(HostCapture, WavHeaderDescribesTheSamplesAppended) {
  TempDir dir;
  host::WavWriter wav;
  std::string error;
  ASSERT_TRUE(open_wav(wav, dir / "s.wav", error)) << error;
  // Nothing under the final name until the run is over.
  EXPECT_EQ(::access((dir / "s.wav").c_str(), F_OK), -1);
  const std::vector<int16_t> a = {1, -1, 0x1234, -32768};
  const std::vector<int16_t> b = {32767, 0};
  wav.append(a);
  wav.append(b);
  ASSERT_TRUE(wav.finish(error)) << error;
  const std::string bytes = read_all(dir / "s.wav");
  const std::string expected =
      std::string("RIFF\x54\0\0\0WAVEJUNK\x1C\0\0\0", 20) + std::string(28, '\0') +
      std::string("fmt \x10\0\0\0\x01\0\x02\0", 12) +
      std::string("\x44\xAC\0\0\x10\xB1\x02\0\x04\0\x10\0data\x0C\0\0\0", 20) +
      std::string("\x01\0\xFF\xFF\x34\x12\0\x80\xFF\x7F\0\0", 12);
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(dir.files(), std::vector<std::string>{"s.wav"});
}

uint32_t u32_at(const std::array<uint8_t, host::kWavHeaderBytes>& h, size_t at) {
  return h[at] | h[at + 1] << 8 | h[at + 2] << 16 | static_cast<uint32_t>(h[at + 3]) << 24;
}
uint64_t u64_at(const std::array<uint8_t, host::kWavHeaderBytes>& h, size_t at) {
  return u32_at(h, at) | static_cast<uint64_t>(u32_at(h, at + 4)) << 32;
}
std::string id_at(const std::array<uint8_t, host::kWavHeaderBytes>& h, size_t at) {
  return std::string(reinterpret_cast<const char*>(h.data()) + at, 4);
}

TEST(HostCapture, WavDataPastFourGibibytesGoesIntoRf64Sizes) {
  struct Case {
    std::optional<uint64_t> data;
    bool rf64;
  };
  constexpr uint64_t kLastRiff = 0xFFFFFFFFull - 72;  // the file is then exactly 4 GiB - 1 byte
  const Case cases[] = {
      {0, false},         {kLastRiff, false},    {kLastRiff + 4, true}, {0x100000000ull, true},
      {6ull << 30, true}, {std::nullopt, false},  // into a pipe: length unknown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data ? std::to_string(*c.data) : "unknown");
    const auto h = host::wav_header(44100, c.data);
    EXPECT_EQ(id_at(h, 0), c.rf64 ? "RF64" : "RIFF");
    EXPECT_EQ(id_at(h, 8), "WAVE");
    EXPECT_EQ(id_at(h, 12), c.rf64 ? "ds64" : "JUNK");
    EXPECT_EQ(u32_at(h, 16), 28u);
    EXPECT_EQ(id_at(h, 48), "fmt ");
    EXPECT_EQ(u32_at(h, 60), 44100u);
    EXPECT_EQ(id_at(h, 72), "data");
    if (c.rf64) {
      EXPECT_EQ(u32_at(h, 4), 0xFFFFFFFFu);
      EXPECT_EQ(u32_at(h, 76), 0xFFFFFFFFu);
      EXPECT_EQ(u64_at(h, 20), *c.data + 72);  // the file's size less 8
      EXPECT_EQ(u64_at(h, 28), *c.data);
      EXPECT_EQ(u64_at(h, 36), *c.data / 4);  // stereo 16-bit sample frames
      EXPECT_EQ(u32_at(h, 44), 0u);
    } else {
      EXPECT_EQ(u32_at(h, 4), c.data ? *c.data + 72 : 0xFFFFFFFFu);
      EXPECT_EQ(u32_at(h, 76), c.data ? *c.data : 0xFFFFFFFFu);
      for (size_t i = 20; i < 48; ++i) EXPECT_EQ(h[i], 0) << i;
    }
  }
}

// Writes `text` to `path` as every capture does. "" or the error.
std::string write_output(const std::string& path, const std::string& text) {
  if (std::string e = host::check_writable(path); !e.empty()) return "before: " + e;
  host::OutputFile out;
  std::string error;
  if (!out.open(path, error)) return "open: " + error;
  std::fputs(text.c_str(), out.stream());
  if (!out.commit(error)) return "commit: " + error;
  return "";
}

struct stat stat_of(const std::string& path, bool follow = true) {
  struct stat st {};
  if (follow) {
    ::stat(path.c_str(), &st);
  } else {
    ::lstat(path.c_str(), &st);
  }
  return st;
}

TEST(HostCapture, EachKindOfOutputPathIsWrittenAsItShouldBe) {
  TempDir dir, other;
  struct Case {
    std::string what;
    std::function<std::string()> make;  // sets the path up, returns the path to write
    std::string error;                  // "" when the write must succeed, else part of it
    std::function<void(const std::string&)> check;
  };
  auto file = [&](const std::string& name, const std::string& text, mode_t mode) {
    std::ofstream(dir / name) << text;
    ::chmod((dir / name).c_str(), mode);
    return dir / name;
  };
  const std::vector<Case> cases = {
      {"a new file", [&] { return dir / "new.png"; }, "",
       [&](const std::string& p) {
         EXPECT_EQ(read_all(p), "new");
         const mode_t mask = ::umask(0);
         ::umask(mask);
         EXPECT_EQ(stat_of(p).st_mode & 07777, 0666 & ~mask);
       }},
      {"a file keeps its mode", [&] { return file("private.png", "old", 0600); }, "",
       [&](const std::string& p) {
         EXPECT_EQ(read_all(p), "new");
         EXPECT_EQ(stat_of(p).st_mode & 07777, 0600u);
       }},
      {"a read-only file", [&] { return file("ro.png", "old", 0444); }, "the file is read-only",
       [&](const std::string& p) { EXPECT_EQ(read_all(p), "old"); }},
      {"a folder",
       [&] {
         ::mkdir((dir / "sub").c_str(), 0700);
         return dir / "sub";
       },
       "it is a folder", [&](const std::string& p) { EXPECT_TRUE(S_ISDIR(stat_of(p).st_mode)); }},
      {"a symbolic link to a file elsewhere",
       [&] {
         std::ofstream(other / "target.png") << "old";
         ::chmod((other / "target.png").c_str(), 0640);
         ::symlink((other / "target.png").c_str(), (dir / "link.png").c_str());
         return dir / "link.png";
       },
       "",
       [&](const std::string& p) {
         EXPECT_TRUE(S_ISLNK(stat_of(p, false).st_mode));
         EXPECT_EQ(read_all(other / "target.png"), "new");
         EXPECT_EQ(stat_of(other / "target.png").st_mode & 07777, 0640u);
         EXPECT_EQ(other.files(), std::vector<std::string>{"target.png"});
       }},
      {"a relative link to a link to a file that is not there yet",
       [&] {
         ::symlink("hop.png", (dir / "rel.png").c_str());
         ::symlink((other / "made.png").c_str(), (dir / "hop.png").c_str());
         return dir / "rel.png";
       },
       "",
       [&](const std::string& p) {
         EXPECT_TRUE(S_ISLNK(stat_of(p, false).st_mode));
         EXPECT_EQ(read_all(other / "made.png"), "new");
       }},
      {"a loop of links",
       [&] {
         ::symlink("loop2", (dir / "loop1").c_str());
         ::symlink("loop1", (dir / "loop2").c_str());
         return dir / "loop1";
       },
       "Too many levels of symbolic links", [](const std::string&) {}},
      {"a file of two hard links",
       [&] {
         file("one.png", "old", 0644);
         ::link((dir / "one.png").c_str(), (dir / "two.png").c_str());
         return dir / "one.png";
       },
       "",
       [&](const std::string& p) {
         EXPECT_EQ(read_all(dir / "two.png"), "new");
         EXPECT_EQ(stat_of(p).st_ino, stat_of(dir / "two.png").st_ino);
         EXPECT_EQ(stat_of(p).st_nlink, 2u);
       }},
      {"a FIFO",
       [&] {
         ::mkfifo((dir / "fifo").c_str(), 0600);
         return dir / "fifo";
       },
       "", [&](const std::string& p) { EXPECT_TRUE(S_ISFIFO(stat_of(p).st_mode)); }},
      {"/dev/null", [] { return std::string("/dev/null"); }, "",
       [](const std::string& p) { EXPECT_TRUE(S_ISCHR(stat_of(p).st_mode)); }},
      {"/dev/full", [] { return std::string("/dev/full"); },
       "cannot write '/dev/full': No space left on device",
       [](const std::string& p) { EXPECT_TRUE(S_ISCHR(stat_of(p).st_mode)); }},
      {"a name of 255 characters", [&] { return dir / (std::string(251, 'n') + ".png"); }, "",
       [&](const std::string& p) { EXPECT_EQ(read_all(p), "new"); }},
      {"a name of 248 characters", [&] { return file(std::string(248, 'm'), "old", 0600); }, "",
       [&](const std::string& p) { EXPECT_EQ(read_all(p), "new"); }},
      {"a name of 256 characters", [&] { return dir / std::string(256, 'x'); },
       "File name too long", [](const std::string&) {}},
      {"a folder that is not there", [&] { return dir / "missing/x.png"; },
       "No such file or directory", [](const std::string&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = c.make();
    // A FIFO's reader, as a pipeline's next program would be.
    std::string piped;
    std::thread reader;
    if (S_ISFIFO(stat_of(path).st_mode)) {
      reader = std::thread([&] { piped = read_all(path); });
    }
    const std::string error = write_output(path, "new");
    if (reader.joinable()) {
      reader.join();
      EXPECT_EQ(piped, "new");
    }
    if (c.error.empty()) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 0);
    }
    c.check(path);
    // No temporary file is left anywhere.
    for (const std::string& f : dir.files()) EXPECT_NE(f.front(), '.') << f;
  }
  if (::geteuid() != 0) {  // root writes anywhere
    ::chmod(dir.path().c_str(), 0500);
    EXPECT_NE(write_output(dir / "x.png", "new").find("Permission denied"), std::string::npos);
    ::chmod(dir.path().c_str(), 0700);
  }
}

TEST(HostCapture, LinksInSharedFoldersAreFollowedOnlyAsTheKernelAllows) {
  // Folder and link owners and the follower, as uids: a sticky folder that everyone may write
  // (as /tmp) lends no other user's link to a follower.
  struct Case {
    const char* what;
    mode_t folder_mode;
    uid_t folder_owner, link_owner, follower;
    bool followed;
  };
  const Case cases[] = {
      {"a shared folder, another user's link", 01777, 0, 1001, 0, false},
      {"a shared folder, another user's link, followed by a third user", 01777, 0, 1001, 1002,
       false},
      {"a shared folder, the follower's own link", 01777, 0, 1001, 1001, true},
      {"a shared folder, the folder owner's link", 01777, 1000, 1000, 1001, true},
      {"a sticky folder not writable by everyone", 01775, 0, 1001, 0, true},
      {"a folder everyone may write, not sticky", 00777, 0, 1001, 0, true},
      {"an ordinary folder", 00755, 1000, 1001, 1002, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    struct stat folder {
    }, link{};
    folder.st_mode = S_IFDIR | c.folder_mode;
    folder.st_uid = c.folder_owner;
    link.st_mode = S_IFLNK | 0777;
    link.st_uid = c.link_owner;
    EXPECT_EQ(host::may_follow_link(folder, link, c.follower), c.followed);
  }
}

TEST(HostCapture, AnotherUsersLinkInAStickyFolderIsRefusedEvenToRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "making another user's link takes root";
  TempDir shared, victims;
  ASSERT_EQ(::chmod(shared.path().c_str(), 01777), 0);
  // A third user's file, and a link to it that a second user left in the shared folder.
  std::ofstream(victims / "file") << "victim";
  ASSERT_EQ(::chown((victims / "file").c_str(), 12345, 12345), 0);
  ASSERT_EQ(::symlink((victims / "file").c_str(), (shared / "out.png").c_str()), 0);
  ASSERT_EQ(::lchown((shared / "out.png").c_str(), 23456, 23456), 0);
  const std::string error = write_output(shared / "out.png", "new");
  EXPECT_NE(error.find("a link of another user in a shared folder is not followed"),
            std::string::npos)
      << error;
  EXPECT_EQ(read_all(victims / "file"), "victim");
  // The same link on the way to a file, as a folder, is not followed either.
  ASSERT_EQ(::symlink(victims.path().c_str(), (shared / "dir").c_str()), 0);
  ASSERT_EQ(::lchown((shared / "dir").c_str(), 23456, 23456), 0);
  EXPECT_NE(write_output(shared / "dir/file", "new").find("not followed"), std::string::npos);
  EXPECT_EQ(read_all(victims / "file"), "victim");
  // A link of the folder's owner (root) is followed.
  ASSERT_EQ(::lchown((shared / "out.png").c_str(), 0, 0), 0);
  EXPECT_EQ(write_output(shared / "out.png", "new"), "");
  EXPECT_EQ(read_all(victims / "file"), "new");
  for (const char* f : {"out.png", "dir"}) ::unlink((shared / f).c_str());
}

TEST(HostCapture, AnOutputIsWrittenWhereItsPathLedWhenItWasChecked) {
  // Links and folders changed between the check and the write do not move the output.
  TempDir dir, a, b;
  struct Case {
    const char* what;
    std::string path;
    std::function<void()> change;  // after the check
    std::string written;           // where the output must then be
    std::string untouched;         // where it must not be
  };
  ::mkdir((dir / "sub").c_str(), 0700);
  const Case cases[] = {
      {"a link pointed elsewhere", dir / "link.png",
       [&] {
         ::unlink((dir / "link.png").c_str());
         ::symlink((b / "x.png").c_str(), (dir / "link.png").c_str());
       },
       a / "x.png", b / "x.png"},
      {"a folder moved away and another put in its place", dir / "sub/y.png",
       [&] {
         ::rename((dir / "sub").c_str(), (dir / "moved").c_str());
         ::symlink(b.path().c_str(), (dir / "sub").c_str());
       },
       dir / "moved/y.png", b / "y.png"},
  };
  ::symlink((a / "x.png").c_str(), (dir / "link.png").c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    const std::optional<host::OutputTarget> target = host::OutputTarget::find(c.path, error);
    ASSERT_TRUE(target) << error;
    c.change();
    host::OutputFile out;
    ASSERT_TRUE(out.open(*target, error)) << error;
    std::fputs("new", out.stream());
    ASSERT_TRUE(out.commit(error)) << error;
    EXPECT_EQ(read_all(c.written), "new");
    EXPECT_EQ(::access(c.untouched.c_str(), F_OK), -1);
  }
  ::unlink((dir / "moved/y.png").c_str());
  ::rmdir((dir / "moved").c_str());
}

TEST(HostCapture, AnOpenDescriptorOfTheProcessIsWrittenInto) {
  // /dev/stdout, /dev/fd/N and /proc/self/fd/N name what the descriptor is open on: here a pipe,
  // which no file could replace.
  for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    SCOPED_TRACE(prefix);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    host::WavWriter wav;
    std::string error;
    ASSERT_TRUE(open_wav(wav, prefix + std::to_string(fds[1]), error)) << error;
    const std::vector<int16_t> samples = {1, 2, 3, 4};
    wav.append(samples);
    ASSERT_TRUE(wav.finish(error)) << error;
    ::close(fds[1]);
    std::string got(200, '\0');
    got.resize(static_cast<size_t>(std::max<ssize_t>(0, ::read(fds[0], got.data(), got.size()))));
    ::close(fds[0]);
    // The header says its sizes are not known: a reader reads up to the end.
    ASSERT_EQ(got.size(), host::kWavHeaderBytes + 8);
    EXPECT_EQ(got.substr(0, 8), std::string("RIFF\xFF\xFF\xFF\xFF", 8));
    EXPECT_EQ(got.substr(76, 4), "\xFF\xFF\xFF\xFF");
    EXPECT_EQ(got.substr(80), std::string("\1\0\2\0\3\0\4\0", 8));
  }
  // A descriptor open only for reading cannot be written.
  const int in = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(in, 0);
  EXPECT_NE(host::check_writable("/dev/fd/" + std::to_string(in)).find("Bad file descriptor"),
            std::string::npos);
  ::close(in);
}

}  // namespace
