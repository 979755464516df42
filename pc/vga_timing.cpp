#include "pc/vga_timing.h"

#include <algorithm>
#include <climits>

#include "pc/cost.h"

namespace pc {

using namespace vga;

int VgaTiming::retime(const VgaRegisters& r, int64_t now) {
  int line = 0;
  if (now >= frame_start_) {
    const i128 dots = static_cast<i128>(now - frame_start_) * values_.dot_clock_hz;
    line = static_cast<int>(dots /
                            (static_cast<i128>(values_.line_dots()) * cost::kPicosecondsPerSecond));
  }
  Values t;
  t.dot_clock_hz = ((r.misc >> kMiscClockShift) & 3) == 1 ? 28'322'000 : 25'175'000;
  t.dots_per_char = (r.seq[seq::kClockingMode] & seq::kClocking8Dots) ? 8 : 9;
  t.h_total_chars = r.crtc[crtc::kHorizontalTotal] + 5;
  t.h_display_chars = r.crtc[crtc::kHorizontalDisplayEnd] + 1;
  // The overflow register holds bits 8 and 9 of the vertical counts.
  const uint8_t ov = r.crtc[crtc::kOverflow];
  t.v_total = (r.crtc[crtc::kVerticalTotal] | ((ov & 0x01) << 8) | ((ov & 0x20) << 4)) + 2;
  t.v_display = (r.crtc[crtc::kVerticalDisplayEnd] | ((ov & 0x02) << 7) | ((ov & 0x40) << 3)) + 1;
  t.v_retrace_start = r.crtc[crtc::kVerticalRetraceStart] | ((ov & 0x04) << 6) | ((ov & 0x80) << 2);
  // Sync ends at the first line after its start whose low 4 bits equal those of the retrace end.
  const int end_bits = r.crtc[crtc::kVerticalRetraceEnd] & 0x0F;
  int end = t.v_retrace_start + 1;
  while ((end & 0x0F) != end_bits) ++end;
  t.v_retrace_end = end;
  if (t.v_total < 2) t.v_total = 2;
  t.v_display = std::min(t.v_display, t.v_total);
  values_ = t;
  line_start_.resize(static_cast<size_t>(t.v_total) + 2);
  line_reached_.resize(line_start_.size());
  for (size_t l = 0; l < line_start_.size(); ++l) {
    const i128 scaled = static_cast<i128>(l) * t.line_dots() * cost::kPicosecondsPerSecond;
    line_start_[l] = static_cast<int64_t>(scaled / t.dot_clock_hz);
    line_reached_[l] = static_cast<int64_t>((scaled + t.dot_clock_hz - 1) / t.dot_clock_hz);
  }
  status_until_ = -1;
  line = std::min(line, t.v_total - 1);
  frame_start_ = now - line_start_[static_cast<size_t>(line)];
  const int64_t sync = line_start_time(t.v_retrace_start);
  next_retrace_ = line < t.v_retrace_start ? sync : sync + frame_length();
  return line;
}

int64_t VgaTiming::line_start_time(int line) const {
  if (line >= 0 && static_cast<size_t>(line) < line_start_.size()) {
    return frame_start_ + line_start_[static_cast<size_t>(line)];
  }
  return frame_start_ + static_cast<int64_t>(static_cast<i128>(line) * values_.line_dots() *
                                             cost::kPicosecondsPerSecond / values_.dot_clock_hz);
}

double VgaTiming::refresh_hz() const {
  return static_cast<double>(values_.dot_clock_hz) /
         (static_cast<double>(values_.line_dots()) * values_.v_total);
}

int64_t VgaTiming::frame_containing(int64_t now, int64_t& frame_len) const {
  int64_t start = frame_start_;
  frame_len = frame_length();
  if (now < start) start -= frame_len * ((start - now + frame_len - 1) / frame_len);
  if (now >= start + frame_len) start += frame_len * ((now - start) / frame_len);
  return start;
}

int64_t VgaTiming::masked_change(int64_t now, uint8_t mask) const {
  status(now);
  if (mask & kStatusDisplayDisabled) return status_until_;
  if (!(mask & kStatusVerticalRetrace)) return INT64_MAX;
  // Only the retrace bit counts: it changes at the start or the end of the next sync.
  int64_t frame_len;
  const int64_t start = frame_containing(now, frame_len);
  const int64_t sync_start = start + (line_start_time(values_.v_retrace_start) - frame_start_);
  const int64_t sync_end = start + (line_start_time(values_.v_retrace_end) - frame_start_);
  if (now < sync_start) return sync_start;
  if (now < sync_end) return sync_end;
  return sync_start + frame_len;
}

uint8_t VgaTiming::compute_status(int64_t now) const {
  int64_t frame_len;
  const int64_t start = frame_containing(now, frame_len);
  const i128 scale = cost::kPicosecondsPerSecond;
  const Values& t = values_;
  const int64_t dots =
      static_cast<int64_t>(static_cast<i128>(now - start) * t.dot_clock_hz / scale);
  const int64_t line_dots = t.line_dots();
  const int line = static_cast<int>(dots / line_dots);
  const int dot = static_cast<int>(dots % line_dots);
  const int active = t.h_display_chars * t.dots_per_char;
  uint8_t s = 0;
  if (line >= t.v_retrace_start && line < t.v_retrace_end) s |= kStatusVerticalRetrace;
  if (line >= t.v_display || dot >= active) s |= kStatusDisplayDisabled;
  // The dot at which the next bit changes: the end of the active part or of the line while
  // the picture is drawn, else the next retrace edge or the end of the frame.
  int64_t edge;
  if (line < t.v_display) {
    edge = dot < active ? int64_t{line} * line_dots + active : int64_t{line + 1} * line_dots;
  } else if (line < t.v_retrace_start) {
    edge = int64_t{t.v_retrace_start} * line_dots;
  } else if (line < t.v_retrace_end) {
    edge = int64_t{t.v_retrace_end} * line_dots;
  } else {
    edge = int64_t{t.v_total} * line_dots;
  }
  // First picosecond at which the beam has reached `edge` dots.
  const int64_t until =
      start +
      static_cast<int64_t>((static_cast<i128>(edge) * scale + t.dot_clock_hz - 1) / t.dot_clock_hz);
  status_cache_ = s;
  status_from_ = now;
  status_until_ = std::min(until, start + frame_len);
  return s;
}

}  // namespace pc
