// The host keyboard as the PC's, for the window and the page alike. A host key is named by its
// place, as the web's KeyboardEvent.code names it ("KeyA", "Digit1", "Escape", "Numpad7",
// "ShiftLeft", ...); a frontend gives its own key codes those names.
#pragma once

#include <optional>
#include <string_view>

#include "pc/keys.h"

namespace host {

// What the window or the page does with a key itself; such keys never reach the program.
enum class HostKey {
  kNone,
  kToggleFullscreen,
  kScreenshot,
  kRecord,
  kInsideView,
  kPause,  // the emulated PC stops at a frame's end, or goes on
  kStep,   // while it is stopped: one frame more
  kMute,
  kVolumeUp,
  kVolumeDown,
};
struct KeyModifiers {
  bool shift = false, ctrl = false, alt = false;
};
// Alt+Enter switches full screen; F12 (without Ctrl or Alt) or Print Screen saves a screenshot,
// Shift+F12 starts or stops a recording; F11 (without Ctrl or Alt) shows or hides the inside
// view. Pause (Alt+Pause too) stops the PC and starts it again; while it is stopped (`paused`),
// the full stop key (Period) runs one frame. Ctrl+F11 mutes the sound and gives it back,
// Ctrl+Up and Ctrl+Down make it louder and quieter; so do the keyboard's own sound keys where
// the desktop leaves them to the window.
HostKey host_key(std::string_view code, KeyModifiers mods, bool paused = false);

// The PC key of the host key `code`. Letters follow the host's layout: `typed`, the character
// the key types, picks the PC key where it is a Latin letter (A to Z in either case); every other
// key goes by its place, as on a US keyboard. The lock keys are none: the emulated keyboard
// follows the host's lock states instead (pc::Machine::set_locks).
std::optional<pc::Key> pc_key(std::string_view code, char32_t typed);

}  // namespace host
