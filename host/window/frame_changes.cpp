#include "host/window/frame_changes.h"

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
// `bits` where the colour changed and, with `out`, writes those pixels' colours there. Returns
// whether any changed.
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
      for (; i < n; ++i) m |= static_cast<uint64_t>(pixel(x + i, old_[x + i])) << i;
      bits[x / 64] = m;
      any |= m != 0;
    }
    return any;
  }

 private:
  // Pixel x, whose index was `before`: whether its colour changed (then put into colour).
  bool pixel(int x, uint8_t before) {
    const uint8_t a = now_[x];
    old_[x] = a;
    const bool changed =
        a != before ? p_[a] != q_[before] : entry_changed_ != nullptr && entry_changed_[a];
    if (changed && out_) out_[x] = p_[a];
    return changed;
  }

#if defined(__SSE2__)
  // The 16 pixels from x, compared at once: the bits of those whose colour changed.
  uint32_t block(int x) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(now_ + x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(old_ + x));
    const auto same = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
    if (same == 0xFFFF) {
      // The same indices: their colours changed only with their palette entries.
      if (!entry_changed_) return 0;
      const __m128i first = _mm_set1_epi8(static_cast<char>(now_[x]));
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(a, first)) == 0xFFFF) {
        // One index throughout (a background): one look at its entry.
        if (!entry_changed_[now_[x]]) return 0;
        if (out_) std::fill_n(out_ + x, 16, p_[now_[x]]);
        return 0xFFFF;
      }
    }
    alignas(16) uint8_t before[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(before), b);
    uint32_t bits = 0;
    if (!entry_changed_) {
      // The same palette: only the pixels with new indices may show another colour.
      for (uint32_t d = ~same & 0xFFFF; d != 0; d &= d - 1) {
        const int k = std::countr_zero(d);
        bits |= static_cast<uint32_t>(pixel(x + k, before[k])) << k;
      }
      return bits;
    }
    for (int k = 0; k < 16; ++k) bits |= static_cast<uint32_t>(pixel(x + k, before[k])) << k;
    return bits;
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
    for (uint64_t m = bits[k]; m != 0; m &= m - 1) {
      const int x = static_cast<int>(64 * k) + std::countr_zero(m);
      if (x - run.last < gap) {
        run.last = x + 1;
      } else {
        if (run.first < run.last) runs.push_back(run);
        run = {x, x + 1};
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
  return false;
}

}  // namespace host
