#include "host/scaler.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {

// a + (b - a) * w / 256 for each of the three 8-bit channels.
inline uint32_t blend(uint32_t a, uint32_t b, uint32_t w) {
  const uint32_t rb = ((a & 0xFF00FF) * (256 - w) + (b & 0xFF00FF) * w) >> 8;
  const uint32_t g = ((a & 0x00FF00) * (256 - w) + (b & 0x00FF00) * w) >> 8;
  return (rb & 0xFF00FF) | (g & 0x00FF00);
}

// Two rows blended with one weight, byte by byte (the unused top byte stays 0); a loop the
// compiler turns into vector code.
void blend_row(const uint32_t* a, const uint32_t* b, uint32_t* out, size_t n, uint32_t w) {
  const auto* pa = reinterpret_cast<const uint8_t*>(a);
  const auto* pb = reinterpret_cast<const uint8_t*>(b);
  auto* po = reinterpret_cast<uint8_t*>(out);
  const uint32_t iw = 256 - w;
  for (size_t i = 0; i < n * 4; ++i) {
    po[i] = static_cast<uint8_t>((pa[i] * iw + pb[i] * w) >> 8);
  }
}

// Each of `n` pixels `factor` times; the common factors spelt out so the loops unroll.
template <int kFactor>
void repeat_fixed(const uint32_t* in, int n, uint32_t* out) {
  for (int x = 0; x < n; ++x) {
    const uint32_t v = in[x];
    for (int k = 0; k < kFactor; ++k) out[k] = v;
    out += kFactor;
  }
}

void repeat_pixels(const uint32_t* in, int n, int factor, uint32_t* out) {
  switch (factor) {
    case 1:
      std::memcpy(out, in, static_cast<size_t>(n) * sizeof(uint32_t));
      return;
    case 2:
      return repeat_fixed<2>(in, n, out);
    case 3:
      return repeat_fixed<3>(in, n, out);
    case 4:
      return repeat_fixed<4>(in, n, out);
    default:
      for (int x = 0; x < n; ++x) out = std::fill_n(out, factor, in[x]);
  }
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
  columns_whole_ = dst_w == src_w * fx;
  wide_rows_.assign(static_cast<size_t>(src_h) * static_cast<size_t>(dst_w), 0);
}

void SharpScaler::diff_rows(const uint32_t* a, const uint32_t* b, int w, int h,
                            std::vector<Span>& spans) {
  spans.assign(static_cast<size_t>(h), Span{});
  for (int y = 0; y < h; ++y) {
    const uint32_t* ra = a + static_cast<size_t>(y) * static_cast<size_t>(w);
    const uint32_t* rb = b + static_cast<size_t>(y) * static_cast<size_t>(w);
    if (std::memcmp(ra, rb, static_cast<size_t>(w) * 4) == 0) continue;
    int first = 0, last = w;
    while (ra[first] == rb[first]) ++first;
    while (ra[last - 1] == rb[last - 1]) --last;
    spans[static_cast<size_t>(y)] = {first, last};
  }
}

std::vector<Rect> SharpScaler::scale(const uint32_t* src, uint32_t* dst, int dst_pitch,
                                     const std::vector<Span>* changed) {
  auto span_of = [&](int r) {
    return changed ? (*changed)[static_cast<size_t>(r)] : Span{0, src_w_};
  };
  // The output columns that read a span of source columns.
  auto output_columns = [&](Span s) {
    if (s.first >= s.last) return s;
    return Span{column_reach_[static_cast<size_t>(s.first)].first,
                column_reach_[static_cast<size_t>(s.last - 1)].last};
  };

  const auto w = static_cast<size_t>(dst_w_);
  for (int r = 0; r < src_h_; ++r) {
    const Span s = span_of(r);
    if (s.first >= s.last) continue;
    const uint32_t* in = src + static_cast<size_t>(r) * static_cast<size_t>(src_w_);
    uint32_t* out = wide_rows_.data() + static_cast<size_t>(r) * w;
    if (columns_whole_) {
      // Whole multiples across: each pixel repeated.
      repeat_pixels(in + s.first, s.last - s.first, fx_,
                    out + static_cast<size_t>(s.first) * static_cast<size_t>(fx_));
      continue;
    }
    const Span cols = output_columns(s);
    const Tap* taps = columns_.data();
    for (int x = cols.first; x < cols.last; ++x) {
      const Tap t = taps[x];
      out[x] = blend(in[t.first], in[t.second], t.weight);
    }
  }

  std::vector<Rect> written;
  for (int y = 0; y < dst_h_; ++y) {
    const Tap& t = rows_[static_cast<size_t>(y)];
    const Span cols = output_columns(t.weight != 0 ? unite(span_of(t.first), span_of(t.second))
                                                   : span_of(t.first));
    if (cols.first >= cols.last) continue;
    Rect* last = written.empty() ? nullptr : &written.back();
    if (last && last->y + last->h == y && last->x == cols.first &&
        last->w == cols.last - cols.first) {
      ++last->h;
    } else {
      written.push_back({cols.first, y, cols.last - cols.first, 1});
    }
    uint32_t* out = dst + static_cast<size_t>(y) * static_cast<size_t>(dst_pitch);
    const uint32_t* a = wide_rows_.data() + static_cast<size_t>(t.first) * w;
    if (t.weight == 0) {
      std::memcpy(out + cols.first, a + cols.first,
                  static_cast<size_t>(cols.last - cols.first) * sizeof(uint32_t));
    } else {
      const uint32_t* b = wide_rows_.data() + static_cast<size_t>(t.second) * w;
      blend_row(a + cols.first, b + cols.first, out + cols.first,
                static_cast<size_t>(cols.last - cols.first), t.weight);
    }
  }
  return written;
}

}  // namespace host
