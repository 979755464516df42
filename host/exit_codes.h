// The runner's exit codes, besides the program's own return code.
#pragma once

namespace host {

inline constexpr int kExitOutput = 1;  // an output cannot be written or was not; no display
inline constexpr int kExitUsage = 2;   // a bad option or input script; outputs that clash

// A run that signal `n` stopped.
constexpr int exit_for_signal(int n) {
  return 128 + n;
}

}  // namespace host
