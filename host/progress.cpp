#include "host/progress.h"

#include <unistd.h>

#include <cinttypes>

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

}  // namespace

CaptureProgress::CaptureProgress(std::FILE* out, std::string what, bool terminal)
    : out_(out), what_(std::move(what)), terminal_(terminal) {}

CaptureProgress::CaptureProgress(std::FILE* out, std::string what)
    : CaptureProgress(out, std::move(what), ::isatty(::fileno(out)) == 1) {}

std::string CaptureProgress::describe(uint64_t frames, int64_t emulated_ps, Clock::duration wall) {
  const double emulated = static_cast<double>(emulated_ps) * 1e-12;
  const double real = std::chrono::duration<double>(wall).count();
  std::string s = std::to_string(frames) + (frames == 1 ? " frame, " : " frames, ") +
                  clock_time(emulated) + " of the run in " + clock_time(real);
  if (real > 0) {
    char speed[40];
    std::snprintf(speed, sizeof speed, " (%.1fx real time)", emulated / real);
    s += speed;
  }
  return s;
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
  std::fprintf(out_, "\r%s: %s\033[K", what_.c_str(),
               describe(frames_, emulated_ps_, now - started_).c_str());
  std::fflush(out_);
  shown_ = now;
  showing_ = true;
}

}  // namespace host
