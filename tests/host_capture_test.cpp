// Captures: the indexed PNG, the text screen, the WAV file, and files written whole or not at all.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "gen/png_read.h"
#include "host/capture.h"
#include "host/colour.h"

namespace {

// A fresh empty folder for one test, removed with its files afterwards.
class TempDir {
 public:
  TempDir() {
    std::string t = ::testing::TempDir() + "host_capture_XXXXXX";
    path_ = ::mkdtemp(t.data());
  }
  ~TempDir() {
    for (const std::string& f : files()) ::unlink((path_ + "/" + f).c_str());
    ::chmod(path_.c_str(), 0700);
    ::rmdir(path_.c_str());
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(path_.c_str())) {
      while (dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
      }
      ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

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

TEST(HostCapture, SamePictureGivesTheSameBytes) {
  TempDir dir;
  std::vector<uint8_t> pixels(320 * 200);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i ^ (i >> 8));
  std::array<uint8_t, 768> dac{};
  dac.fill(21);
  std::string error;
  ASSERT_TRUE(host::write_indexed_png(dir / "1.png", 320, 200, pixels, dac, error));
  ASSERT_TRUE(host::write_indexed_png(dir / "2.png", 320, 200, pixels, dac, error));
  EXPECT_EQ(read_all(dir / "1.png"), read_all(dir / "2.png"));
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
    EXPECT_EQ(dir.files().size(), 2u);  // the old file and the temporary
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

TEST(HostCapture, UnwritablePathsAreFoundBeforehand) {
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

TEST(HostCapture, WavHeaderDescribesTheSamplesAppended) {
  TempDir dir;
  host::WavWriter wav;
  std::string error;
  ASSERT_TRUE(wav.open(dir / "s.wav", 44100, error)) << error;
  // Nothing under the final name until the run is over.
  EXPECT_EQ(::access((dir / "s.wav").c_str(), F_OK), -1);
  const std::vector<int16_t> a = {1, -1, 0x1234, -32768};
  const std::vector<int16_t> b = {32767, 0};
  wav.append(a);
  wav.append(b);
  ASSERT_TRUE(wav.finish(error)) << error;
  const std::string bytes = read_all(dir / "s.wav");
  const std::string expected =
      std::string("RIFF\x30\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0", 24) +
      std::string("\x44\xAC\0\0\x10\xB1\x02\0\x04\0\x10\0data\x0C\0\0\0", 20) +
      std::string("\x01\0\xFF\xFF\x34\x12\0\x80\xFF\x7F\0\0", 12);
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(dir.files(), std::vector<std::string>{"s.wav"});
}

}  // namespace
