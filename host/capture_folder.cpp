#include "host/capture_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

#include "host/output_file.h"
#include "host/output_target.h"
#include "host/text.h"

namespace host {

namespace {

std::string real_path(const std::string& path) {
  char resolved[PATH_MAX];
  if (path.empty() || !::realpath(path.c_str(), resolved)) return "";
  return resolved;
}

std::string parent_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool is_under(const std::string& path, const std::string& folder) {
  if (folder == "/") return path.starts_with("/");
  return path.starts_with(folder + "/");
}

// Whether the folder can take new files: it exists and is writable, or it can be made (the
// folder above it exists and is writable). "" or why not.
std::string folder_problem(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) return "it is not a folder";
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
    return "";
  }
  if (errno != ENOENT) return std::strerror(errno);
  const std::string above = parent_of(folder);
  if (::stat(above.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return "neither it nor the folder it would be made in exists";
  }
  if (::access(above.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
  return "";
}

// The source tree the program was built in, when that is the current folder: it holds a
// CMakeLists.txt and the program's own file lies inside it.
bool in_source_tree(const CapturePlaces& places) {
  const std::string current = real_path(places.current);
  const std::string program = real_path(places.program_file);
  if (current.empty() || program.empty() || !is_under(program, current)) return false;
  struct stat st {};
  return ::stat((current + "/CMakeLists.txt").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A user folder as the desktop names it in user-dirs.dirs (XDG_PICTURES_DIR="$HOME/Pictures"),
// or home/`fallback`.
std::string user_folder(const CapturePlaces& places, const std::string& key,
                        const std::string& fallback) {
  std::ifstream dirs(places.config_home + "/user-dirs.dirs");
  const std::string prefix = "XDG_" + key + "_DIR=\"";
  for (std::string line; std::getline(dirs, line);) {
    if (!line.starts_with(prefix) || !line.ends_with("\"")) continue;
    std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
    if (value.starts_with("$HOME/")) value = places.home + value.substr(5);
    // Only these two forms are meant; a folder that is the home folder itself is no place of
    // its own for captures.
    if (value.starts_with("/") && value != places.home && value != places.home + "/") {
      return value;
    }
  }
  return places.home + "/" + fallback;
}

}  // namespace

CapturePlaces CapturePlaces::of_process() {
  CapturePlaces p;
  p.current.assign(1, '.');
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) p.program_file.assign(self, static_cast<size_t>(n));
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') p.home = home;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
    p.config_home = config;
  } else if (!p.home.empty()) {
    p.config_home = p.home + "/.config";
  }
  return p;
}

std::optional<CaptureFolders> choose_capture_folders(const std::string& asked,
                                                     const CapturePlaces& places,
                                                     std::string& error) {
  if (!asked.empty()) {
    if (const std::string why = folder_problem(asked); !why.empty()) {
      error = "--capture-dir " + quoted(asked, kShownPath) + ": " + why;
      return std::nullopt;
    }
    return CaptureFolders{asked, asked};
  }
  if (folder_problem(places.current).empty()) {
    if (!in_source_tree(places)) return CaptureFolders{places.current, places.current};
    // Beside the program's own folder (the build folder), named from the current folder.
    const std::string current = real_path(places.current);
    const std::string build = parent_of(parent_of(real_path(places.program_file)));
    std::string folder = build + "/captures";
    if (is_under(folder, current)) folder = folder.substr(current.size() + 1);
    return CaptureFolders{folder, folder};
  }
  if (places.home.empty()) {
    error = "the current folder cannot be written and there is no home folder: give --capture-dir";
    return std::nullopt;
  }
  return CaptureFolders{user_folder(places, "PICTURES", "Pictures"),
                        user_folder(places, "VIDEOS", "Videos")};
}

struct ReservedName::State {
  int folder = -1;
  std::string name, path;
  struct stat st {};
  int slot = -1;  // listed for remove_unfinished_outputs()
  bool kept = false;
  ~State() {
    unlist_unfinished(slot);
    if (!kept && folder >= 0) {
      // Only the empty file made here: whatever took its place since is left alone.
      struct stat now {};
      if (::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
          now.st_dev == st.st_dev && now.st_ino == st.st_ino && now.st_size == 0) {
        ::unlinkat(folder, name.c_str(), 0);
      }
    }
    if (folder >= 0) ::close(folder);
  }
};

ReservedName::ReservedName() = default;
ReservedName::~ReservedName() = default;
ReservedName::ReservedName(ReservedName&&) noexcept = default;
ReservedName& ReservedName::operator=(ReservedName&&) noexcept = default;

std::optional<ReservedName> ReservedName::take(const std::string& folder,
                                               const std::string& program,
                                               const std::string& extension, std::string& error) {
  auto state = std::make_unique<State>();
  auto fail = [&](const std::string& why) -> std::optional<ReservedName> {
    error = cannot_write(folder, why);
    return std::nullopt;
  };
  state->folder = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (state->folder < 0 && errno == ENOENT) {
    // Made with its first capture, as ordinary folders are.
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return fail(std::strerror(errno));
    state->folder = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  if (state->folder < 0) return fail(std::strerror(errno));
  for (int n = 1; n <= kLastCaptureNumber; ++n) {
    char name[NAME_MAX + 1];
    std::snprintf(name, sizeof name, "%s-%04d.%s", program.c_str(), n, extension.c_str());
    // Taken by anything, a link leading nowhere included: a name planted in a shared folder must
    // not lead the capture elsewhere.
    const int fd =
        ::openat(state->folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return fail(std::strerror(errno));
    const bool seen = ::fstat(fd, &state->st) == 0;
    ::close(fd);
    state->name = name;
    state->path = folder == "." ? state->name : folder + (folder.ends_with("/") ? "" : "/") + name;
    if (!seen) return fail(std::strerror(errno));
    state->slot = list_unfinished(state->folder, state->name);
    ReservedName reserved;
    reserved.state_ = std::move(state);
    return reserved;
  }
  char first[NAME_MAX + 1], last[NAME_MAX + 1];
  std::snprintf(first, sizeof first, "%s-0001.%s", program.c_str(), extension.c_str());
  std::snprintf(last, sizeof last, "%s-%04d.%s", program.c_str(), kLastCaptureNumber,
                extension.c_str());
  error = std::string("no free name left in ") + quoted(folder, kShownPath) + ": " + first +
          " to " + last + " are all taken";
  return std::nullopt;
}

const std::string& ReservedName::path() const {
  static const std::string none;
  return state_ ? state_->path : none;
}

void ReservedName::keep() {
  if (!state_) return;
  state_->kept = true;
  unlist_unfinished(state_->slot);
}

std::string shown_capture_path(const std::string& path, const CapturePlaces& places) {
  std::string_view p = path;
  if (p.starts_with("./")) p.remove_prefix(2);
  if (!places.home.empty() && is_under(std::string(p), places.home)) {
    std::string under_home(1, '~');
    under_home.append(p.substr(places.home.size()));
    return shown_path(under_home);
  }
  return shown_path(p);
}

}  // namespace host
