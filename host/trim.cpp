#include "host/trim.h"

#include <algorithm>
#include <vector>

namespace host {

namespace {

constexpr int64_t kPsPerSecond = 1'000'000'000'000;

// How far ahead of a moment a headless run draws its frames: more than any frame lasts, so that
// the frame displayed at the moment is drawn whatever the mode.
constexpr int64_t kDrawAhead = kPsPerSecond;

// A whole number of at most `digits` digits.
std::optional<uint64_t> digits_of(std::string_view s, size_t digits) {
  if (s.empty() || s.size() > digits) return std::nullopt;
  uint64_t v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  return v;
}

}  // namespace

std::optional<Moment> parse_moment(std::string_view text, int64_t longest_ps, uint64_t max_frames) {
  Moment m;
  m.text = std::string(text);
  if (text.ends_with('f')) {
    const auto frame = digits_of(text.substr(0, text.size() - 1), 10);
    if (!frame || *frame < 1 || *frame > max_frames) return std::nullopt;
    m.kind = Moment::Kind::kFrame;
    m.frame = *frame;
    return m;
  }
  // [[H:]M:]S[.fraction]: the parts before the seconds are whole numbers, and below 60 but for
  // the first.
  std::vector<std::string_view> parts;
  for (size_t at = 0;;) {
    const size_t colon = text.find(':', at);
    parts.push_back(text.substr(at, colon == std::string_view::npos ? colon : colon - at));
    if (colon == std::string_view::npos) break;
    at = colon + 1;
  }
  if (parts.size() > 3) return std::nullopt;
  std::string_view seconds = parts.back(), fraction;
  if (const size_t dot = seconds.find('.'); dot != std::string_view::npos) {
    fraction = seconds.substr(dot + 1);
    seconds = seconds.substr(0, dot);
    if (fraction.empty()) return std::nullopt;
  }
  uint64_t total = 0;  // whole seconds
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool first = i == 0;
    const auto v = digits_of(i + 1 == parts.size() ? seconds : parts[i], first ? 12 : 2);
    if (!v || (!first && *v >= 60)) return std::nullopt;
    total = total * 60 + *v;
  }
  const auto below = fraction.empty() ? std::optional<uint64_t>(0) : digits_of(fraction, 12);
  if (!below) return std::nullopt;
  uint64_t picoseconds = *below;
  for (size_t n = fraction.size(); n < 12; ++n) picoseconds *= 10;
  if (total > static_cast<uint64_t>(longest_ps / kPsPerSecond)) return std::nullopt;
  const int64_t ps = static_cast<int64_t>(total) * kPsPerSecond + static_cast<int64_t>(picoseconds);
  if (ps > longest_ps) return std::nullopt;
  m.ps = ps;
  return m;
}

Trim::Trim(std::optional<Moment> from, std::optional<Moment> to, uint32_t sample_rate)
    : from_(std::move(from)), to_(std::move(to)), sample_rate_(sample_rate) {
  if (from_ && from_->kind == Moment::Kind::kTime) from_ps_ = from_->ps;
  if (to_ && to_->kind == Moment::Kind::kTime) to_ps_ = to_->ps;
}

Trim::Place Trim::on_frame(uint64_t number, int64_t start_ps) {
  held_first_ = false;
  if (ended_) return Place::kAfter;
  if (from_ && from_->kind == Moment::Kind::kFrame && number == from_->frame) from_ps_ = start_ps;
  if (to_ && to_->kind == Moment::Kind::kFrame && number == to_->frame) to_ps_ = start_ps;
  if (to_ps_ && start_ps >= *to_ps_) {
    ended_ = true;
    // A part shorter than a frame: the frame held aside is all of it.
    if (!started_ && held_) started_ = held_first_ = true;
    held_ = false;
    return Place::kAfter;
  }
  if (started_) return Place::kIn;
  if (from_ && from_->kind == Moment::Kind::kFrame && number < from_->frame) return Place::kBefore;
  if (from_ps_ && start_ps < *from_ps_) {
    held_ = true;
    return Place::kHeld;
  }
  started_ = true;
  // The frame held aside was displayed at the start unless this one began exactly there.
  held_first_ = held_ && start_ps > *from_ps_;
  held_ = false;
  return Place::kIn;
}

bool Trim::may_keep(uint64_t number, int64_t now_ps) const {
  if (ended_) return false;
  if (!from_ || started_) return true;
  if (from_->kind == Moment::Kind::kFrame) return number >= from_->frame;
  return now_ps + kDrawAhead >= *from_ps_;
}

bool Trim::may_be_last(uint64_t number, int64_t now_ps) const {
  if (!to_ || ended_) return false;
  if (to_->kind == Moment::Kind::kFrame) return number + 1 >= to_->frame;
  return now_ps + kDrawAhead >= *to_ps_;
}

std::pair<uint64_t, uint64_t> Trim::kept_samples(uint64_t first, uint64_t count) const {
  uint64_t from = 0, to = UINT64_MAX;
  if (from_) {
    if (!from_ps_) return {0, 0};
    from = sample_at(*from_ps_);
  }
  if (to_ps_) to = sample_at(*to_ps_);
  const uint64_t lo = std::max(first, from), hi = std::min(first + count, to);
  if (lo >= hi) return {0, 0};
  return {lo - first, hi - lo};
}

std::optional<int64_t> Trim::start_ps() const {
  if (!from_) return 0;  // power-on: the sound of the whole run
  if (from_->kind == Moment::Kind::kTime) return from_->ps;
  return std::nullopt;  // the start of the first frame kept
}

std::optional<int64_t> Trim::end_ps() const {
  if (to_ && to_->kind == Moment::Kind::kTime) return to_->ps;
  return std::nullopt;
}

uint64_t Trim::sample_at(int64_t ps) const {
  const auto whole = static_cast<uint64_t>(ps / kPsPerSecond);
  const auto part = static_cast<uint64_t>(ps % kPsPerSecond);
  return whole * sample_rate_ + (part * sample_rate_ + kPsPerSecond - 1) / kPsPerSecond;
}

}  // namespace host
