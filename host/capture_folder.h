// Where the window's keys save their screenshots and recordings, and the names they take there.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace host {

// The folders the window's captures go into, chosen once before the window opens.
struct CaptureFolders {
  std::string pictures;  // the screenshots
  std::string videos;    // the recordings
  friend bool operator==(const CaptureFolders&, const CaptureFolders&) = default;
};

// What the choice looks at: the process's own by default (tests give their own).
struct CapturePlaces {
  std::string current;       // the current folder
  std::string program_file;  // the running program's own file
  std::string home;          // the user's home folder ("" when unknown)
  std::string config_home;   // where the desktop keeps user-dirs.dirs ($XDG_CONFIG_HOME)
  static CapturePlaces of_process();
};

// The folders for the window's captures: `asked` (--capture-dir) when given; by default the
// current folder, unless it cannot be written or it is the source tree the program was built in
// (its folder holds a CMakeLists.txt and the program itself), where `captures` beside the
// program's own folder is taken (build/captures for build/bin/intro). Where the current folder
// cannot be written, the user's pictures and videos folders as the desktop names them
// (~/Pictures and ~/Videos unless user-dirs.dirs says otherwise). A folder that does not exist
// yet is made with the first capture, when the folder above it does. nullopt with `error` set
// when `asked` cannot be used, or no folder can.
std::optional<CaptureFolders> choose_capture_folders(const std::string& asked,
                                                     const CapturePlaces& places,
                                                     std::string& error);

// The last number of the names the window's keys give: PROGRAM-0001.png to PROGRAM-9999.png.
constexpr int kLastCaptureNumber = 9999;

// A name reserved for one capture: PROGRAM-NNNN.EXT with the first number free in the folder,
// created there empty and exclusively, so that another window saving into the same folder at
// the same time takes the next one. Until kept() the empty file is removed when the reservation
// goes (also by remove_unfinished_outputs(), on a second signal).
class ReservedName {
 public:
  ReservedName();
  ~ReservedName();
  ReservedName(ReservedName&&) noexcept;
  ReservedName& operator=(ReservedName&&) noexcept;

  // nullopt with `error` set when every name is taken ("no free name left ...") or the folder
  // cannot be made or written.
  static std::optional<ReservedName> take(const std::string& folder, const std::string& program,
                                          const std::string& extension, std::string& error);

  // The file's path: the folder's and its name.
  const std::string& path() const;
  // The capture was written over the empty file: it stays.
  void keep();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A path as the window's messages show it: shorter under the current folder ("a.png" rather
// than "./a.png") and under the home folder ("~/Pictures/a.png").
std::string shown_capture_path(const std::string& path, const CapturePlaces& places);

}  // namespace host
