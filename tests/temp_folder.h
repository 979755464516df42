// A fresh folder for a test's files, in GoogleTest's temporary folder (TMPDIR, which CTest points
// into the build folder), removed with everything in it when it goes out of scope, also when the
// test fails. A folder that lives as long as the process (a function's static) goes at its end.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace testing_files {

class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "vux_test_") {
    std::string t = ::testing::TempDir() + prefix + "XXXXXX";
    if (::mkdtemp(t.data())) path_ = t;
  }
  ~TempFolder() {
    if (!path_.empty()) remove(path_);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // The names in the folder, sorted.
  std::vector<std::string> files() const { return names(path_); }

 private:
  static std::vector<std::string> names(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = ::opendir(dir.c_str())) {
      while (dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") out.push_back(n);
      }
      ::closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  // A folder with what it holds, folders a test made read-only included; links are removed, not
  // followed.
  static void remove(const std::string& dir) {
    ::chmod(dir.c_str(), 0700);
    for (const std::string& n : names(dir)) {
      const std::string p = dir + "/" + n;
      struct stat st {};
      if (::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        remove(p);
      } else {
        ::unlink(p.c_str());
      }
    }
    ::rmdir(dir.c_str());
  }

  std::string path_;
};

}  // namespace testing_files
