// Where the window's keys save, and the names they reserve there.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "host/capture_folder.h"
#include "host/output_file.h"
#include "host/png.h"

namespace {

using host::CaptureFolders;
using host::CapturePlaces;
using host::ReservedName;

// A fresh folder for one test, removed with all it holds afterwards.
class TempDir {
 public:
  TempDir() {
    std::string t = ::testing::TempDir() + "capture_folder_XXXXXX";
    path_ = ::mkdtemp(t.data());
  }
  ~TempDir() {
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(path_, ec)) {
      ::chmod(e.path().c_str(), 0700);
    }
    std::filesystem::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }
  std::vector<std::string> files(const std::string& sub = "") const {
    std::vector<std::string> names;
    if (DIR* d = ::opendir((sub.empty() ? path_ : *this / sub).c_str())) {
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

void make_file(const std::string& path, const std::string& text = "") {
  std::ofstream(path) << text;
}

TEST(CaptureFolder, ChosenFromTheOptionTheCurrentFolderOrTheUsersFolders) {
  TempDir t;
  for (const char* d : {"asked", "tree", "tree/build", "tree/build/bin", "plain", "home",
                        "home/.config", "locked", "elsewhere"}) {
    ::mkdir((t / d).c_str(), 0755);
  }
  make_file(t / "tree/CMakeLists.txt");
  make_file(t / "tree/build/bin/intro");
  make_file(t / "elsewhere/intro");
  make_file(t / "a-file");
  make_file(t / "home/.config/user-dirs.dirs",
            "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
            "XDG_PICTURES_DIR=\"$HOME/Shots\"\nXDG_VIDEOS_DIR=\"$HOME/\"\n");
  ::chmod((t / "locked").c_str(), 0555);
  const bool root = ::geteuid() == 0;

  auto places = [&](const std::string& current, const std::string& program) {
    return CapturePlaces{t / current, t / program, t / "home", t / "home/.config"};
  };
  struct Case {
    std::string asked;
    CapturePlaces places;
    std::optional<CaptureFolders> chosen;
    std::string error = {};  // part of it, when none is chosen
    bool needs_no_root = false;
  };
  const Case cases[] = {
      {t / "asked", places("plain", "elsewhere/intro"), CaptureFolders{t / "asked", t / "asked"}},
      // Made with the first capture.
      {t / "asked/new", places("plain", "elsewhere/intro"),
       CaptureFolders{t / "asked/new", t / "asked/new"}},
      {t / "none/new", places("plain", "elsewhere/intro"), {}, "neither it nor the folder"},
      {t / "a-file", places("plain", "elsewhere/intro"), {}, "it is not a folder"},
      {t / "locked", places("plain", "elsewhere/intro"), {}, "Permission denied", true},
      // The current folder, unless it is the source tree the program was built in.
      {"", places("plain", "elsewhere/intro"), CaptureFolders{t / "plain", t / "plain"}},
      {"", places("tree", "elsewhere/intro"), CaptureFolders{t / "tree", t / "tree"}},
      {"", places("tree", "tree/build/bin/intro"),
       CaptureFolders{"build/captures", "build/captures"}},
      // A folder that cannot be written: the user's own, as the desktop names them (a videos
      // folder that is the home folder itself is no such folder).
      {"", places("locked", "elsewhere/intro"), CaptureFolders{t / "home/Shots", t / "home/Videos"},
       "", true},
      {"", CapturePlaces{t / "locked", t / "elsewhere/intro", "", ""}, {}, "no home folder", true},
  };
  for (const Case& c : cases) {
    if (c.needs_no_root && root) continue;
    SCOPED_TRACE(c.asked + " from " + c.places.current);
    std::string error;
    const auto chosen = host::choose_capture_folders(c.asked, c.places, error);
    EXPECT_EQ(chosen, c.chosen);
    if (!c.chosen) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      if (!c.asked.empty()) {
        EXPECT_EQ(error.rfind("--capture-dir '", 0), 0u) << error;
      }
    }
  }
}

TEST(CaptureFolder, NamesAreReservedInTurnPastAnythingThatHoldsOne) {
  TempDir t;
  make_file(t / "intro-0001.png", "someone's");
  ::symlink((t / "nowhere.png").c_str(), (t / "intro-0002.png").c_str());
  std::string error;
  auto first = ReservedName::take(t.path(), "intro", "png", error);
  ASSERT_TRUE(first) << error;
  EXPECT_EQ(first->path(), t / "intro-0003.png");
  auto second = ReservedName::take(t.path(), "intro", "png", error);
  ASSERT_TRUE(second) << error;
  EXPECT_EQ(second->path(), t / "intro-0004.png");
  EXPECT_EQ(t.files(), (std::vector<std::string>{"intro-0001.png", "intro-0002.png",
                                                 "intro-0003.png", "intro-0004.png"}));
  EXPECT_EQ(::access((t / "nowhere.png").c_str(), F_OK), -1) << "the planted link was followed";

  // The capture written over its reserved name stays; a reservation dropped unused goes.
  std::string why;
  const auto target = host::OutputTarget::find(first->path(), why);
  ASSERT_TRUE(target) << why;
  const pc::DacTable dac{};
  const std::vector<uint8_t> pixels(4, 0);
  ASSERT_TRUE(host::write_indexed_png(*target, 2, 2, pixels, dac, why)) << why;
  first->keep();
  first.reset();
  second.reset();
  EXPECT_EQ(t.files(),
            (std::vector<std::string>{"intro-0001.png", "intro-0002.png", "intro-0003.png"}));
  struct stat st {};
  ASSERT_EQ(::stat((t / "intro-0003.png").c_str(), &st), 0);
  EXPECT_GT(st.st_size, 0);

  // And the next one takes the first name free again.
  auto again = ReservedName::take(t.path(), "intro", "png", error);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->path(), t / "intro-0004.png");
}

TEST(CaptureFolder, TwoWindowsAtOnceNeverTakeOneName) {
  TempDir t;
  constexpr int kWindows = 8, kEach = 20;
  std::vector<std::vector<ReservedName>> taken(kWindows);
  std::vector<std::thread> windows;
  for (int w = 0; w < kWindows; ++w) {
    windows.emplace_back([&, w] {
      for (int i = 0; i < kEach; ++i) {
        std::string error;
        if (auto r = ReservedName::take(t.path(), "intro", "mp4", error)) {
          taken[w].push_back(std::move(*r));
        }
      }
    });
  }
  for (std::thread& w : windows) w.join();
  std::set<std::string> names;
  for (const auto& each : taken) {
    EXPECT_EQ(each.size(), static_cast<size_t>(kEach));
    for (const ReservedName& r : each) names.insert(r.path());
  }
  EXPECT_EQ(names.size(), static_cast<size_t>(kWindows * kEach));
  EXPECT_EQ(names.count(t / "intro-0160.mp4"), 1u);
}

TEST(CaptureFolder, SaysWhenEveryNameIsTaken) {
  TempDir t;
  for (int n = 1; n <= host::kLastCaptureNumber; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "/intro-%04d.png", n);
    const int fd = ::open((t.path() + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  std::string error;
  EXPECT_FALSE(ReservedName::take(t.path(), "intro", "png", error));
  EXPECT_NE(error.find("no free name left in '" + t.path() +
                       "': intro-0001.png to intro-9999.png are all taken"),
            std::string::npos)
      << error;
  // Another kind of file has names of its own.
  EXPECT_TRUE(ReservedName::take(t.path(), "intro", "mp4", error)) << error;
}

TEST(CaptureFolder, AFolderIsMadeWithItsFirstCaptureAndASecondSignalLeavesNoName) {
  TempDir t;
  std::string error;
  auto r = ReservedName::take(t / "new", "pattern", "mp4", error);
  ASSERT_TRUE(r) << error;
  EXPECT_EQ(t.files("new"), std::vector<std::string>{"pattern-0001.mp4"});
  // What a second signal does before the process ends.
  host::remove_unfinished_outputs();
  EXPECT_EQ(t.files("new"), std::vector<std::string>{});
}

TEST(CaptureFolder, PathsAreShownShortUnderTheCurrentAndTheHomeFolder) {
  const CapturePlaces places{".", "/usr/bin/vux-intro", "/home/someone", ""};
  EXPECT_EQ(host::shown_capture_path("intro-0001.png", places), "intro-0001.png");
  EXPECT_EQ(host::shown_capture_path("./intro-0001.png", places), "intro-0001.png");
  EXPECT_EQ(host::shown_capture_path("/home/someone/Pictures/intro-0001.png", places),
            "~/Pictures/intro-0001.png");
  EXPECT_EQ(host::shown_capture_path("/home/someone2/a.png", places), "/home/someone2/a.png");
  EXPECT_EQ(host::shown_capture_path("build/captures/a\nb.png", places),
            "build/captures/a\\nb.png");
}

}  // namespace
