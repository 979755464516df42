#include "host/picture/scaler.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "host/picture/colour.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace host {

namespace {

// Two rows blended byte by byte (the unused top byte blends 0 with 0): a + (b - a) * w / 256,
// with the weight of `b` in 1/256 for each byte from `weight`. 16-bit arithmetic suffices, since
// the two weights add up to 256, and turns into vector code.
template <class Weight>
void blend_bytes(const uint8_t* __restrict a, const uint8_t* __restrict b, uint8_t* __restrict out,
                 size_t n, Weight weight) {
  for (size_t i = 0; i < n; ++i) {
    const auto wb = static_cast<uint16_t>(weight(i));
    const auto wa = static_cast<uint16_t>(256 - wb);
    const auto sum =
        static_cast<uint16_t>(static_cast<uint16_t>(a[i] * wa) + static_cast<uint16_t>(b[i] * wb));
    out[i] = static_cast<uint8_t>(sum >> 8);
  }
}

// Two rows of n pixels blended with one weight.
void blend_row(const uint32_t* a, const uint32_t* b, uint32_t* out, size_t n, uint32_t w) {
  blend_bytes(reinterpret_cast<const uint8_t*>(a), reinterpret_cast<const uint8_t*>(b),
              reinterpret_cast<uint8_t*>(out), n * 4, [w](size_t) { return w; });
}

// Each of `n` pixels in colour `factor` times; the common factors spelt out so the loops unroll.
template <int kFactor>
void repeat_fixed(const uint8_t* in, int n, const uint32_t* palette, uint32_t* out) {
  for (int x = 0; x < n; ++x) {
    const uint32_t v = palette[in[x]];
    for (int k = 0; k < kFactor; ++k) out[k] = v;
    out += kFactor;
  }
}

void repeat_pixels(const uint8_t* in, int n, int factor, const uint32_t* palette, uint32_t* out) {
  switch (factor) {
    case 1:
      return repeat_fixed<1>(in, n, palette, out);
    case 2:
      return repeat_fixed<2>(in, n, palette, out);
    case 3:
      return repeat_fixed<3>(in, n, palette, out);
    case 4:
      return repeat_fixed<4>(in, n, palette, out);
    default:
      for (int x = 0; x < n; ++x) out = std::fill_n(out, factor, palette[in[x]]);
  }
}

// `n` pixels into the window's pixels. Long runs go past the caches: the window's memory is
// read by the display, not by us, and its lines need not be fetched before being overwritten.
void publish(uint32_t* out, const uint32_t* line, size_t n) {
#if defined(__SSE2__)
  constexpr size_t kStreamed = 64;
  if (n >= kStreamed) {
    for (; (reinterpret_cast<uintptr_t>(out) & 15) != 0; --n) *out++ = *line++;
    for (; n >= 4; n -= 4, out += 4, line += 4) {
      _mm_stream_si128(reinterpret_cast<__m128i*>(out),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(line)));
    }
    for (; n > 0; --n) *out++ = *line++;
    return;
  }
#endif
  std::memcpy(out, line, n * sizeof(uint32_t));
}

void published() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

SharpScaler::Span unite(SharpScaler::Span a, SharpScaler::Span b) {
  if (a.first >= a.last) return b;
  if (b.first >= b.last) return a;
  return {std::min(a.first, b.first), std::max(a.last, b.last)};
}

}  // namespace

std::vector<SharpScaler::Tap> SharpScaler::taps(int src, int dst, int factor) {
  // The intermediate picture has src * factor texels; output pixel i samples it bilinearly at
  // its centre, u = (i + 1/2) * texels / dst - 1/2, in 1/256 of a texel.
  const int64_t texels = int64_t{src} * factor;
  std::vector<Tap> t(static_cast<size_t>(dst));
  for (int i = 0; i < dst; ++i) {
    int64_t u = ((2 * int64_t{i} + 1) * texels * 256) / (2 * int64_t{dst}) - 128;
    u = std::clamp<int64_t>(u, 0, (texels - 1) * 256);
    const int64_t t0 = u >> 8;
    const int64_t t1 = std::min(t0 + 1, texels - 1);
    Tap& tap = t[static_cast<size_t>(i)];
    tap.first = static_cast<int>(t0 / factor);
    tap.second = static_cast<int>(t1 / factor);
    // Within one source pixel's block the two texels are the same colour.
    tap.weight = tap.first == tap.second ? 0 : static_cast<uint32_t>(u & 0xFF);
  }
  return t;
}

std::vector<SharpScaler::Span> SharpScaler::reach(const std::vector<Tap>& taps, int src) {
  std::vector<Span> r(static_cast<size_t>(src));
  auto touch = [&](int s, int i) {
    r[static_cast<size_t>(s)] = unite(r[static_cast<size_t>(s)], {i, i + 1});
  };
  for (size_t i = 0; i < taps.size(); ++i) {
    touch(taps[i].first, static_cast<int>(i));
    if (taps[i].weight != 0) touch(taps[i].second, static_cast<int>(i));
  }
  // A picture made smaller skips source columns. Such a column gets the empty span between its
  // neighbours' output columns, so that a run of source columns still starts at the first output
  // column of the first one read and ends after the last.
  int next = static_cast<int>(taps.size());
  std::vector<int> firsts(r.size());
  for (size_t s = r.size(); s-- > 0;) {
    if (r[s].first < r[s].last) next = r[s].first;
    firsts[s] = next;
  }
  int previous = 0;
  for (size_t s = 0; s < r.size(); ++s) {
    if (r[s].first < r[s].last) previous = r[s].last;
    r[s] = {firsts[s], previous};
  }
  return r;
}

void SharpScaler::configure(int src_w, int src_h, int dst_w, int dst_h, int fx, int fy) {
  if (src_w == src_w_ && src_h == src_h_ && dst_w == dst_w_ && dst_h == dst_h_ && fx == fx_ &&
      fy == fy_ && !columns_.empty()) {
    return;
  }
  src_w_ = src_w;
  src_h_ = src_h;
  dst_w_ = dst_w;
  dst_h_ = dst_h;
  fx_ = fx;
  fy_ = fy;
  columns_ = taps(src_w, dst_w, fx);
  rows_ = taps(src_h, dst_h, fy);
  column_reach_ = reach(columns_, src_w);
  row_reach_ = reach(rows_, src_h);
  columns_whole_ = dst_w == src_w * fx;
  column_weights_.resize(4 * static_cast<size_t>(dst_w));
  for (size_t x = 0; x < static_cast<size_t>(dst_w); ++x) {
    std::fill_n(column_weights_.begin() + static_cast<ptrdiff_t>(4 * x), 4,
                static_cast<uint16_t>(columns_[x].weight));
  }
  row_colours_.assign(static_cast<size_t>(src_w), 0);
  left_.assign(static_cast<size_t>(dst_w), 0);
  right_.assign(static_cast<size_t>(dst_w), 0);
}

Rect SharpScaler::reach(const Rect& source) const {
  if (source.w <= 0 || source.h <= 0) return {};
  const Span cols{column_reach_[static_cast<size_t>(source.x)].first,
                  column_reach_[static_cast<size_t>(source.x + source.w - 1)].last};
  const Span rows{row_reach_[static_cast<size_t>(source.y)].first,
                  row_reach_[static_cast<size_t>(source.y + source.h - 1)].last};
  if (cols.first >= cols.last || rows.first >= rows.last) return {};
  return {cols.first, rows.first, cols.last - cols.first, rows.last - rows.first};
}

void SharpScaler::cover(std::vector<Rect>& rects, int y, Span cols) {
  const int w = cols.last - cols.first;
  if (!rects.empty()) {
    Rect& last = rects.back();
    if (last.y + last.h == y) {
      const int x0 = std::min(last.x, cols.first);
      const int x1 = std::max(last.x + last.w, cols.last);
      const int64_t needed = int64_t{last.w} * last.h + w;
      const int64_t area = int64_t{x1 - x0} * (last.h + 1);
      if (area <= needed + needed / 4) {
        last = {x0, last.y, x1 - x0, last.h + 1};
        return;
      }
    }
  }
  rects.push_back({cols.first, y, w, 1});
}

void SharpScaler::across(const uint8_t* in, const uint32_t* palette, Span cols, uint32_t* out) {
  if (columns_whole_) {
    // Whole multiples across: each pixel repeated. The columns of a span of source pixels
    // start and end on whole blocks.
    repeat_pixels(in + cols.first / fx_, (cols.last - cols.first) / fx_, fx_, palette,
                  out + cols.first);
    return;
  }
  // The source pixels in colour, the two of each output column, then all of them blended at
  // once.
  const Tap* taps = columns_.data();
  uint32_t* row = row_colours_.data();
  colour_row(in, palette, taps[cols.first].first, taps[cols.last - 1].second + 1, row);
  uint32_t* a = left_.data();
  uint32_t* b = right_.data();
  for (int x = cols.first; x < cols.last; ++x) {
    a[x] = row[taps[x].first];
    b[x] = row[taps[x].second];
  }
  const uint16_t* weights = column_weights_.data() + 4 * static_cast<size_t>(cols.first);
  blend_bytes(reinterpret_cast<const uint8_t*>(a + cols.first),
              reinterpret_cast<const uint8_t*>(b + cols.first),
              reinterpret_cast<uint8_t*>(out + cols.first),
              4 * static_cast<size_t>(cols.last - cols.first),
              [weights](size_t i) { return weights[i]; });
}

void SharpScaler::output_runs(std::span<const Span> a, std::span<const Span> b) {
  // Both lists are in order: merge them, and the output columns come out in order too.
  out_runs_.clear();
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    const Span s = j == b.size() || (i < a.size() && a[i].first <= b[j].first) ? a[i++] : b[j++];
    const Span o{column_reach_[static_cast<size_t>(s.first)].first,
                 column_reach_[static_cast<size_t>(s.last - 1)].last};
    if (o.first >= o.last) continue;  // source columns no output column reads
    if (!out_runs_.empty() && o.first <= out_runs_.back().last) {
      out_runs_.back().last = std::max(out_runs_.back().last, o.last);
    } else {
      out_runs_.push_back(o);
    }
  }
}

std::vector<Rect> SharpScaler::scale(const uint8_t* src, std::span<const uint32_t* const> palettes,
                                     uint32_t* dst, int dst_pitch, const Changes* changed) {
  const Span whole_row{0, src_w_};
  auto runs_of = [&](int r) {
    return changed ? changed->row(r) : std::span<const Span>(&whole_row, 1);
  };
  auto source_row = [&](int r) {
    return src + static_cast<size_t>(r) * static_cast<size_t>(src_w_);
  };
  auto covers = [](Span outer, Span inner) {
    return outer.first <= inner.first && outer.last >= inner.last;
  };
  // Source row r scaled across over at least `cols`, in the slot not holding row `keep`.
  for (WideRow& w : wide_) w.row = -1;
  auto slot_of = [&](int r) {
    return wide_[0].row == r ? &wide_[0] : wide_[1].row == r ? &wide_[1] : nullptr;
  };
  auto wide = [&](int r, Span cols, int keep) -> const uint32_t* {
    WideRow* slot = slot_of(r);
    if (!slot) {
      slot = wide_[0].row != keep ? &wide_[0] : &wide_[1];
      slot->row = r;
      slot->done = {};
    }
    if (!covers(slot->done, cols)) {
      slot->done = unite(slot->done, cols);
      slot->pixels.resize(static_cast<size_t>(dst_w_));
      across(source_row(r), palettes[static_cast<size_t>(r)], slot->done, slot->pixels.data());
    }
    return slot->pixels.data();
  };

  std::vector<Rect> written;
  line_.resize(static_cast<size_t>(dst_w_));
  int line_row = -1;  // the source row line_ holds scaled across, in this row's output runs
  int runs_first = -1, runs_second = -1;  // the source rows out_runs_ was made from
  for (int y = 0; y < dst_h_; ++y) {
    const Tap& t = rows_[static_cast<size_t>(y)];
    // The output runs depend only on the source rows read: rows of whole multiples repeat them.
    const int second = t.weight != 0 ? t.second : -1;
    if (t.first != runs_first || second != runs_second) {
      output_runs(runs_of(t.first), second >= 0 ? runs_of(second) : std::span<const Span>{});
      runs_first = t.first;
      runs_second = second;
    }
    if (out_runs_.empty()) {
      line_row = -1;
      continue;
    }
    const Span hull{out_runs_.front().first, out_runs_.back().last};
    cover(written, y, hull);
    uint32_t* out = dst + static_cast<size_t>(y) * static_cast<size_t>(dst_pitch);
    const uint32_t* line = line_.data();
    if (t.weight == 0) {
      // A row of whole multiples: the row made last again, a row already scaled across, or the
      // source row scaled across.
      const WideRow* slot = slot_of(t.first);
      if (line_row != t.first) {
        if (slot && covers(slot->done, hull)) {
          line = slot->pixels.data();
        } else {
          for (const Span& run : out_runs_) {
            across(source_row(t.first), palettes[static_cast<size_t>(t.first)], run, line_.data());
          }
          line_row = t.first;
        }
      }
    } else {
      const uint32_t* a = wide(t.first, hull, t.second);
      const uint32_t* b = wide(t.second, hull, t.first);
      for (const Span& run : out_runs_) {
        blend_row(a + run.first, b + run.first, line_.data() + run.first,
                  static_cast<size_t>(run.last - run.first), t.weight);
      }
      line_row = -1;
    }
    for (const Span& run : out_runs_) {
      publish(out + run.first, line + run.first, static_cast<size_t>(run.last - run.first));
    }
  }
  published();
  return written;
}

}  // namespace host
