// The programs of the release, in one table: the name each one's executable and messages go by,
// what the DOS prompt shows for it, and its entry point.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "host/picture/layout.h"
#include "intro/VUX.h"
#include "pattern/pattern.h"
#include "pc/machine.h"

namespace host {

struct ProgramInfo {
  const char* name;     // its name in a build tree; messages use the name it was started by
  const char* command;  // what the DOS prompt shows, e.g. INTRO
  pc::ProgramEntry entry;
  // Where on its virtual screen the program draws in each pass, for the inside view.
  std::span<const Rect> drawn = {};
  // The name an installation gives the executable (vux-intro), which is also the window's
  // class, by which the desktop finds the program's entry and icon.
  const char* installed = nullptr;
};

// The intro's two copies of the dot object and its writer's band.
inline constexpr Rect kIntroDrawn[] = {
    {intro::kLeftCopyX, intro::kCopyY, intro::kPageWidth, intro::kPageHeight},
    {intro::kRightCopyX, intro::kCopyY, intro::kPageWidth, intro::kPageHeight},
    {intro::kBandX, intro::kBandTop, intro::kBandWidth, intro::kBandBottom - intro::kBandTop},
};

inline constexpr ProgramInfo kIntro{"intro", "INTRO", &intro::Program, kIntroDrawn, "vux-intro"};
inline constexpr ProgramInfo kPattern{"pattern", "PATTERN", &pattern::Program, {}, "vux-pattern"};
inline constexpr std::array kPrograms{kIntro, kPattern};

// The program of that name, or nullptr.
constexpr const ProgramInfo* program_named(std::string_view name) {
  for (const ProgramInfo& p : kPrograms) {
    if (name == p.name) return &p;
  }
  return nullptr;
}

}  // namespace host
