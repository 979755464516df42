// Input scripts: one event a line, each for a displayed frame.
//
//   FRAME key NAME         a key pressed and released, by its PC key name (Esc, Enter, Space, Tab,
//                          Backspace, A..Z, 0..9, F1..F12, Up, Down, Left, Right, ...), or Alt+NNN:
//                          the character NNN (1..255) typed with Alt on the numeric keypad
//   FRAME type TEXT        the keys that type TEXT, the rest of the line
//   FRAME mouse X Y        the pointer to driver coordinates X, Y
//   FRAME press left|right / FRAME release left|right
//   FRAME screenshot FILE  an indexed PNG of that frame
//
// A byte-order mark may start the file. A '#' at the start of a line or after a blank starts a
// comment, except in a type line's text. Frame 1 is the first vertical retrace after power-on; an
// event takes effect at the start of its frame's retrace.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/input.h"
#include "pc/keys.h"

namespace host {

// A screenshot a script asks for: an indexed PNG of its frame.
struct Screenshot {
  std::string file;
};

struct ScriptEvent {
  uint64_t frame = 0;
  std::variant<Input, Screenshot> what;
  uint64_t line = 0;  // where it was written, for messages

  const Input* input() const { return std::get_if<Input>(&what); }
  const Screenshot* screenshot() const { return std::get_if<Screenshot>(&what); }
};

// The events in the order they take effect: by frame, and within a frame as written.
struct Script {
  std::vector<ScriptEvent> events;
};

struct ScriptError {
  std::string message;  // "FILE:LINE: what is wrong"
};

// The strokes a script's key NAME stands for: the key pressed and released, or for "Alt+NNN"
// (NNN 1..255) the character NNN typed with Alt on the numeric keypad. nullopt for other names.
std::optional<std::vector<pc::KeyStroke>> key_strokes(std::string_view name);

// What messages call the script at `path`: the path, or "standard input" for "-".
std::string script_name(const std::string& path);

// `name` is the script's path, for messages.
std::variant<Script, ScriptError> parse_script(std::string_view text, const std::string& name);

// The largest script file: a million lines or so, an event every frame for four hours and more.
constexpr size_t kMaxScriptBytes = size_t{16} << 20;

// Reads and parses a script file (or a pipe; "-" is the standard input); a folder, a file that
// cannot be read and one larger than kMaxScriptBytes are errors.
std::variant<Script, ScriptError> load_script(const std::string& path);

}  // namespace host
