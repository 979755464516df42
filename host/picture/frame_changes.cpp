#include "host/picture/frame_changes.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace host {

namespace {

// One row's pixels against the same row of the last frame. `now`: the new indices; `old`: the
// last frame's, brought up to date here; `p`: the row's palette now, `q`: the palette it had, and
// `entry_changed` the entries in which they differ (nullptr when they are the same). Sets bit x of
// `bits` where the pixel is to be drawn again (its index changed or, after a palette change, its
// colour) and, with `out`, writes those pixels' colours there. Returns whether any is.
class RowChanges {
 public:
  RowChanges(const uint8_t* now, uint8_t* old, const uint32_t* p, const uint32_t* q,
             const bool* entry_changed, uint32_t* out)
      : now_(now), old_(old), p_(p), q_(q), entry_changed_(entry_changed), out_(out) {}

  bool find(int w, uint64_t* bits) {
    bool any = false;
    for (int x = 0; x < w; x += 64) {
      const int n = std::min(64, w - x);
      uint64_t m = 0;
      int i = 0;
#if defined(__SSE2__)
      for (; i + 16 <= n; i += 16) m |= static_cast<uint64_t>(block(x + i)) << i;
#endif
      for (; i < n; ++i) {
        uint32_t colour;
        m |= static_cast<uint64_t>(pixels(x + i, 1, old_ + x + i, &colour)) << i;
        if (out_) out_[x + i] = colour;
      }
      bits[x / 64] = m;
      any |= m != 0;
    }
    return any;
  }

 private:
  // `n` pixels from x whose indices were `before`: the bits of those whose colour changed, put
  // into colour. The colour of an index through the palette it had, against the colour of the
  // new index through the new palette: without a new palette, the pixels with new indices.
  uint32_t pixels(int x, int n, const uint8_t* before, uint32_t* colours) {
    uint32_t bits = 0;
    for (int k = 0; k < n; ++k) {
      const uint8_t a = now_[x + k], b = before[k];
      const uint32_t colour = p_[a];
      const bool changed = entry_changed_ ? colour != q_[b] : a != b;
      bits |= static_cast<uint32_t>(changed) << k;
      colours[k] = colour;
      old_[x + k] = a;
    }
    return bits;
  }

#if defined(__SSE2__)
  // The 16 pixels from x, compared at once.
  uint32_t block(int x) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(now_ + x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(old_ + x));
    const auto same = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
    if (!entry_changed_) {
      if (same == 0xFFFF) return 0;
      // The same palette: the pixels with new indices. All sixteen are put into colour, which
      // for the others is the colour they have.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(old_ + x), a);
      if (out_) {
        alignas(16) uint32_t colours[16];
        for (int k = 0; k < 16; ++k) colours[k] = p_[now_[x + k]];
        put(x, colours);
      }
      return ~same & 0xFFFF;
    }
    if (same == 0xFFFF) {
      // The same indices: the pixels whose entries changed colour.
      const __m128i first = _mm_set1_epi8(static_cast<char>(now_[x]));
      alignas(16) uint32_t colours[16];
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(a, first)) == 0xFFFF) {
        // One index throughout (a background): one look at its entry.
        if (!entry_changed_[now_[x]]) return 0;
        if (out_) {
          std::fill_n(colours, 16, p_[now_[x]]);
          put(x, colours);
        }
        return 0xFFFF;
      }
      uint32_t bits = 0;
      for (int k = 0; k < 16; ++k) {
        bits |= static_cast<uint32_t>(entry_changed_[now_[x + k]]) << k;
      }
      if (bits == 0 || !out_) return bits;
      for (int k = 0; k < 16; ++k) colours[k] = p_[now_[x + k]];
      put(x, colours);
      return bits;
    }
    alignas(16) uint8_t before[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(before), b);
    alignas(16) uint32_t colours[16];
    const uint32_t bits = pixels(x, 16, before, colours);
    if (out_) put(x, colours);
    return bits;
  }

  // 16 colours into the image from pixel x. The image is read by the display, not by us: where
  // they fill a cache line, it is written past the caches, without first being fetched.
  void put(int x, const uint32_t* colours) {
    uint32_t* to = out_ + x;
    if ((reinterpret_cast<uintptr_t>(to) & 63) != 0) {
      std::memcpy(to, colours, 64);
      return;
    }
    for (int k = 0; k < 16; k += 4) {
      _mm_stream_si128(reinterpret_cast<__m128i*>(to + k),
                       _mm_load_si128(reinterpret_cast<const __m128i*>(colours + k)));
    }
  }
#endif

  const uint8_t* now_;
  uint8_t* old_;
  const uint32_t *p_, *q_;
  const bool* entry_changed_;
  uint32_t* out_;
};

// Appends the runs of a row's set bits: changed columns fewer than `gap` apart are one run.
void runs_of_bits(const std::vector<uint64_t>& bits, int gap,
                  std::vector<SharpScaler::Span>& runs) {
  SharpScaler::Span run{0, -gap};
  for (size_t k = 0; k < bits.size(); ++k) {
    // Each stretch of set bits in turn: where it starts, and the first clear bit after it.
    uint64_t m = bits[k];
    int at = 0;
    while (m != 0) {
      const int skip = std::countr_zero(m);
      m >>= skip;
      const int ones = std::countr_one(m);
      const int first = static_cast<int>(64 * k) + at + skip;
      at += skip + ones;
      m = ones < 64 ? m >> ones : 0;
      if (first - run.last < gap) {
        run.last = first + ones;
      } else {
        if (run.first < run.last) runs.push_back(run);
        run = {first, first + ones};
      }
    }
  }
  if (run.first < run.last) runs.push_back(run);
}

}  // namespace

const FrameChanges::PalettePair& FrameChanges::pair(const uint32_t* now, const uint32_t* before) {
  for (const PalettePair& p : pairs_) {
    if (p.now == now && p.before == before) return p;
  }
  PalettePair& p = pairs_.emplace_back();
  p.now = now;
  p.before = before;
  p.same = std::equal(now, now + 256, before);
  for (int i = 0; i < 256; ++i) p.entry_changed[i] = now[i] != before[i];
  return p;
}

bool FrameChanges::take(const pc::Frame& frame, bool redraw, ColourImage colours) {
  std::swap(palettes_, previous_palettes_);
  palettes_.take(frame);
  const int w = frame.width, h = frame.height;
  changed_.runs.clear();
  changed_.row_start.assign(static_cast<size_t>(h) + 1, 0);
  auto row = [&](int y) { return static_cast<size_t>(y) * static_cast<size_t>(w); };
  if (redraw || w != width_ || previous_.size() != frame.pixels.size()) {
    width_ = w;
    previous_ = frame.pixels;
    for (int y = 0; colours.pixels && y < h; ++y) {
      colour_row(frame.pixels.data() + row(y), palettes_.row(y), 0, w,
                 colours.pixels + y * colours.pitch);
    }
    return true;
  }
  pairs_.clear();
  bits_.resize(static_cast<size_t>(w + 63) / 64);
  for (int y = 0; y < h; ++y) {
    changed_.row_start[static_cast<size_t>(y)] = static_cast<uint32_t>(changed_.runs.size());
    const PalettePair& palettes = pair(palettes_.row(y), previous_palettes_.row(y));
    RowChanges changes(frame.pixels.data() + row(y), previous_.data() + row(y), palettes.now,
                       palettes.before, palettes.same ? nullptr : palettes.entry_changed,
                       colours.pixels ? colours.pixels + y * colours.pitch : nullptr);
    if (changes.find(w, bits_.data())) runs_of_bits(bits_, gap_, changed_.runs);
  }
  changed_.row_start[static_cast<size_t>(h)] = static_cast<uint32_t>(changed_.runs.size());
#if defined(__SSE2__)
  if (colours.pixels) _mm_sfence();  // the image's streamed stores done before it is shown
#endif
  return false;
}

}  // namespace host
