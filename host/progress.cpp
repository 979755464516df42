#include "host/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <string_view>

namespace host {

namespace {

constexpr auto kQuietFor = std::chrono::seconds(1);  // a short capture shows nothing
constexpr auto kEvery = std::chrono::milliseconds(250);

// m:ss.t
std::string clock_time(double seconds) {
  const auto tenths = static_cast<int64_t>(seconds * 10 + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64 ".%" PRId64, tenths / 600,
                tenths / 10 % 60, tenths % 10);
  return text;
}

// Where a terminal's width is not known.
constexpr int kColumns = 80;

// The characters of UTF-8 text (its bytes but the continuation bytes).
size_t characters(std::string_view s) {
  size_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// The first `n` characters of UTF-8 text, and its last `n`.
std::string first_characters(std::string_view s, size_t n) {
  size_t at = 0;
  for (size_t seen = 0; at < s.size(); ++at) {
    if ((static_cast<unsigned char>(s[at]) & 0xC0) != 0x80 && seen++ == n) break;
  }
  return std::string(s.substr(0, at));
}
std::string last_characters(std::string_view s, size_t n) {
  const size_t total = characters(s);
  if (total <= n) return std::string(s);
  size_t at = 0;
  for (size_t skip = total - n; at < s.size(); ++at) {
    if ((static_cast<unsigned char>(s[at]) & 0xC0) != 0x80 && skip-- == 0) break;
  }
  return std::string(s.substr(at));
}

int terminal_columns(std::FILE* out) {
  struct winsize ws {};
  if (::ioctl(::fileno(out), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return kColumns;
}

}  // namespace

CaptureProgress::CaptureProgress(std::FILE* out, std::string what, bool terminal, int columns)
    : out_(out), what_(std::move(what)), terminal_(terminal), columns_(columns) {}

CaptureProgress::CaptureProgress(std::FILE* out, std::string what)
    : CaptureProgress(out, std::move(what), ::isatty(::fileno(out)) == 1) {}

std::string CaptureProgress::describe(uint64_t frames, int64_t emulated_ps, Clock::duration wall,
                                      bool brief) {
  const double emulated = static_cast<double>(emulated_ps) * 1e-12;
  const double real = std::chrono::duration<double>(wall).count();
  std::string s = std::to_string(frames) + (frames == 1 ? " frame, " : " frames, ") +
                  clock_time(emulated) + (brief ? " in " : " of the run in ") + clock_time(real);
  if (real > 0) {
    char speed[40];
    std::snprintf(speed, sizeof speed, brief ? ", %.1fx" : " (%.1fx real time)", emulated / real);
    s += speed;
  }
  return s;
}

std::string CaptureProgress::fit(const std::string& what, uint64_t frames, int64_t emulated_ps,
                                 Clock::duration wall, int columns) {
  const size_t room = static_cast<size_t>(std::max(columns, 2) - 1);
  const std::string full = what + ": " + describe(frames, emulated_ps, wall);
  if (characters(full) <= room) return full;
  const std::string figures = describe(frames, emulated_ps, wall, true);
  const size_t figures_size = characters(figures);
  const size_t what_size = characters(what);
  // The name as much as there is room for beside the figures: its end, which tells the files
  // apart, after "...".
  if (what_size + 2 + figures_size <= room) return what + ": " + figures;
  constexpr size_t kLeast = 8;  // less of a name than this tells nothing
  if (figures_size + 2 + kLeast <= room) {
    return "..." + last_characters(what, room - figures_size - 2 - 3) + ": " + figures;
  }
  return first_characters(figures, room);
}

void CaptureProgress::update(uint64_t frames, int64_t emulated_ps, Clock::time_point now) {
  if (!terminal_) return;
  if (!began_) {
    began_ = true;
    started_ = now;
  }
  frames_ = frames;
  emulated_ps_ = emulated_ps;
  if (now - started_ < kQuietFor || (showing_ && now - shown_ < kEvery)) return;
  show(now);
}

void CaptureProgress::finish(Clock::time_point now) {
  if (!showing_) return;
  show(now);
  std::fputc('\n', out_);
  std::fflush(out_);
  showing_ = false;
}

void CaptureProgress::show(Clock::time_point now) {
  // Back to the start of the line, the figures, and the rest of the line cleared.
  const int columns = columns_ > 0 ? columns_ : terminal_columns(out_);
  std::fprintf(out_, "\r%s\033[K",
               fit(what_, frames_, emulated_ps_, now - started_, columns).c_str());
  std::fflush(out_);
  shown_ = now;
  showing_ = true;
}

}  // namespace host
