#include "host/script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

#include "host/options.h"
#include "host/output_names.h"
#include "host/text.h"

namespace host {

namespace {

// The BIOS keyboard buffer holds 15 keys; more in one frame could never all arrive.
constexpr size_t kBiosBufferKeys = 15;

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// Splits off the next blank-separated word of `rest`.
std::string_view next_word(std::string_view& rest) {
  size_t i = 0;
  while (i < rest.size() && is_blank(rest[i])) ++i;
  size_t j = i;
  while (j < rest.size() && !is_blank(rest[j])) ++j;
  const std::string_view word = rest.substr(i, j - i);
  rest.remove_prefix(j);
  return word;
}

// Cuts a comment: '#' at the start or after a blank.
std::string_view strip_comment(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '#' && (i == 0 || is_blank(s[i - 1]))) return s.substr(0, i);
  }
  return s;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

template <typename T>
std::optional<T> parse_number(std::string_view s) {
  T v{};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::string hex(char32_t c) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(c));
  return digits;
}

// An event of `base`'s frame and line.
template <typename What>
void add(const ScriptEvent& base, What what, std::vector<ScriptEvent>& out) {
  ScriptEvent e = base;
  e.what = std::move(what);
  out.push_back(std::move(e));
}

// Parses the part of a line after its frame and event word; returns an error text or "".
std::string parse_event(std::string_view verb, std::string_view rest, ScriptEvent base,
                        std::vector<ScriptEvent>& out) {
  if (verb == "type") {
    // The text is the rest of the line after the one blank that ends "type".
    if (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
    if (rest.empty()) return "type needs the text to type";
    // More keys than the buffer holds are refused by the caller; no need to decode the rest.
    const size_t first = out.size();
    while (!rest.empty() && out.size() - first <= kBiosBufferKeys) {
      const auto c = next_utf8(rest);
      if (!c) return "type: the text is not valid UTF-8";
      auto strokes = pc::strokes_typing(*c);
      if (!strokes) {
        return *c < 0x20 ? "type: cannot type control character " + std::to_string(*c)
                         : "type: no key types this character (U+" + hex(*c) + ")";
      }
      add(base, Input::keys(std::move(*strokes)), out);
    }
    return "";
  }
  if (verb == "screenshot") {
    const std::string_view file = trim(strip_comment(rest));
    if (file.empty()) return "screenshot needs a file name";
    if (const std::string other = other_format_named(file, OutputKind::kPng); !other.empty()) {
      return "screenshot writes " + kind_description(OutputKind::kPng) + ", not " + quoted(file) +
             ", which names " + other;
    }
    add(base, Screenshot{std::string(file)}, out);
    return "";
  }

  std::string_view args = strip_comment(rest);
  std::vector<std::string_view> words;
  for (std::string_view wd = next_word(args); !wd.empty(); wd = next_word(args)) {
    words.push_back(wd);
  }
  if (verb == "key") {
    if (words.size() != 1) return "key needs one key name, e.g. '1 key Esc'";
    auto strokes = key_strokes(words[0]);
    if (!strokes) return "unknown key name " + quoted(words[0]);
    add(base, Input::keys(std::move(*strokes)), out);
    return "";
  }
  if (verb == "mouse") {
    if (words.size() != 2) return "mouse needs two coordinates, X and Y";
    const auto x = parse_number<int16_t>(words[0]);
    const auto y = parse_number<int16_t>(words[1]);
    if (!x) return "mouse: bad X coordinate " + quoted(words[0]);
    if (!y) return "mouse: bad Y coordinate " + quoted(words[1]);
    add(base, Input::mouse(*x, *y), out);
    return "";
  }
  if (verb == "press" || verb == "release") {
    if (words.size() != 1 || (words[0] != "left" && words[0] != "right")) {
      return std::string(verb) + " needs 'left' or 'right'";
    }
    add(base, Input::mouse_button(words[0] == "left" ? 0 : 1, verb == "press"), out);
    return "";
  }
  return "unknown event " + quoted(verb) +
         " (expected key, type, mouse, press, release or screenshot)";
}

}  // namespace

std::optional<std::vector<pc::KeyStroke>> key_strokes(std::string_view name) {
  constexpr std::string_view kAlt = "alt+";
  const bool alt = name.size() > kAlt.size() &&
                   std::equal(kAlt.begin(), kAlt.end(), name.begin(), [](char a, char b) {
                     return a == std::tolower(static_cast<unsigned char>(b));
                   });
  if (alt) {
    const std::string_view digits = name.substr(kAlt.size());
    if (digits.size() > 3) return std::nullopt;
    const auto code = parse_number<unsigned>(digits);
    // The BIOS stores nothing for a code that comes out as 0 (mod 256).
    if (!code || *code == 0 || *code > 255) return std::nullopt;
    return pc::alt_keypad_strokes(static_cast<uint8_t>(*code));
  }
  const auto key = pc::key_named(name);
  if (!key) return std::nullopt;
  return std::vector<pc::KeyStroke>{{*key, true}, {*key, false}};
}

std::string script_name(const std::string& path) {
  return path == kStandardStream ? "standard input" : shown_path(path);
}

std::variant<Script, ScriptError> parse_script(std::string_view text, const std::string& name) {
  Script script;
  std::map<uint64_t, size_t> keys_per_frame;
  // A byte-order mark is no part of the first line (editors on some systems write one).
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const std::string shown_name = script_name(name);
  uint64_t line_no = 0;
  while (!text.empty()) {
    ++line_no;
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    auto fail = [&](const std::string& what) {
      return ScriptError{shown_name + ":" + std::to_string(line_no) + ": " + what};
    };
    std::string_view rest = line;
    if (trim(strip_comment(rest)).empty()) continue;
    const std::string_view frame_word = next_word(rest);
    const auto frame = parse_number<uint64_t>(frame_word);
    if (!frame || *frame == 0 || *frame > kMaxFrames) {
      return fail("expected a frame number from 1 to " + std::to_string(kMaxFrames) + ", got " +
                  quoted(frame_word));
    }
    const std::string_view verb = next_word(rest);
    if (verb.empty() || verb.front() == '#') return fail("an event must follow the frame number");

    ScriptEvent base;
    base.frame = *frame;
    base.line = line_no;
    const size_t before = script.events.size();
    const std::string error = parse_event(verb, rest, base, script.events);
    if (!error.empty()) return fail(error);
    for (size_t i = before; i < script.events.size(); ++i) {
      const Input* input = script.events[i].input();
      if (!input || input->kind != Input::Kind::kKeys) continue;
      if (++keys_per_frame[*frame] > kBiosBufferKeys) {
        return fail("more than " + std::to_string(kBiosBufferKeys) + " keys in frame " +
                    std::to_string(*frame) + ": the BIOS keyboard buffer holds " +
                    std::to_string(kBiosBufferKeys));
      }
    }
  }
  std::stable_sort(script.events.begin(), script.events.end(),
                   [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
  return script;
}

std::variant<Script, ScriptError> load_script(const std::string& path) {
  const std::string name = script_name(path);
  auto failed = [&](int error) {
    return ScriptError{name + ": cannot read: " + std::strerror(error)};
  };
  // The standard input is read through a descriptor of its own, which closing leaves it open.
  const int fd = path == kStandardStream ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                                         : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failed(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return failed(error);
  }
  // Read up to one byte past the limit, from a file or from a pipe alike.
  std::string text;
  for (;;) {
    const size_t have = text.size();
    if (have > kMaxScriptBytes) break;
    text.resize(std::min(std::max<size_t>(have * 2, 4096), kMaxScriptBytes + 1));
    const ssize_t got = ::read(fd, text.data() + have, text.size() - have);
    if (got < 0 && errno == EINTR) {
      text.resize(have);
      continue;
    }
    if (got <= 0) {
      const int error = errno;
      text.resize(have);
      if (got < 0) {
        ::close(fd);
        return failed(error);
      }
      break;
    }
    text.resize(have + static_cast<size_t>(got));
  }
  ::close(fd);
  if (text.size() > kMaxScriptBytes) {
    return ScriptError{name + ": larger than " + std::to_string(kMaxScriptBytes >> 20) +
                       " MiB, more than an input script can be"};
  }
  return parse_script(text, path);
}

}  // namespace host
