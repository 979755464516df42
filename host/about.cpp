#include "host/about.h"

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <system_error>

#ifndef VUX_DOC_RELDIR
#define VUX_DOC_RELDIR "../share/doc/vux"
#endif

namespace host {

namespace {

constexpr const char* kLicence = "LICENSE";
constexpr const char* kNotices = "THIRD-PARTY-NOTICES.txt";

// The documentation folder where the running program's tree has it, or "" when it is not there.
std::string doc_folder() {
  const std::string folder = program_folder();
  if (folder.empty()) return {};
  const std::filesystem::path dir =
      std::filesystem::path(folder + VUX_DOC_RELDIR).lexically_normal();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(dir / kLicence, ec)) return {};
  return dir.string();
}

}  // namespace

std::string program_folder() {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  std::string dir(self, static_cast<size_t>(n));
  const size_t slash = dir.rfind('/');
  if (slash == std::string::npos) return {};
  dir.resize(slash + 1);
  return dir;
}

std::string version_text(const std::string& program) {
  std::string text = program + " " + VUX_VERSION + "\n";
  text += "Copyright (c) 2026-2027 the VUX rebuild's contributors\n";
  const std::string dir = doc_folder();
  if (dir.empty()) {
    text += std::string("Free software under the MIT licence. The licence (") + kLicence +
            ") and the notices of the libraries it uses (" + kNotices + ") come with it.\n";
  } else {
    text += "Free software under the MIT licence: " + dir + "/" + kLicence + "\n";
    text += "The libraries it uses and their licences: " + dir + "/" + kNotices + "\n";
  }
  return text;
}

}  // namespace host
