// The CPU scaler: the picture of whole-multiple nearest-neighbour scaling plus one bilinear step,
// and redrawing only what changed.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>

#include "host/picture/colour.h"
#include "host/picture/scaler.h"

namespace {

using host::SharpScaler;

// A palette of random colours for each of `h` rows, and the rows' palettes as the scaler takes
// them.
struct RowPalettes {
  RowPalettes(int h, unsigned seed) : palettes(static_cast<size_t>(h)) {
    std::mt19937 rng(seed);
    for (host::Palette& p : palettes) {
      for (uint32_t& c : p) c = rng() & 0xFFFFFF;
      rows.push_back(p.data());
    }
  }
  std::vector<host::Palette> palettes;
  std::vector<const uint32_t*> rows;
};

// Index x in column x: through a palette of its own for each row every pixel has a colour of its
// own. (Pictures narrower than 128 columns: index x + 128 gives a pixel another colour.)
std::vector<uint8_t> picture(int w, int h) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i % static_cast<size_t>(w));
  return p;
}
constexpr uint8_t kOtherColour = 128;

std::vector<uint32_t> colours_of(const std::vector<uint8_t>& indices, int w,
                                 const RowPalettes& palettes) {
  std::vector<uint32_t> c(indices.size());
  for (size_t i = 0; i < c.size(); ++i) {
    c[i] = palettes.rows[i / static_cast<size_t>(w)][indices[i]];
  }
  return c;
}

// The same picture the slow way: the whole-multiple texture, then a bilinear sample at each
// output pixel's centre with the edges clamped.
std::vector<uint32_t> reference(const std::vector<uint32_t>& src, int w, int h, int dw, int dh,
                                int fx, int fy) {
  const int tw = w * fx, th = h * fy;
  auto texel = [&](int x, int y) { return src[static_cast<size_t>((y / fy) * w + x / fx)]; };
  std::vector<uint32_t> out(static_cast<size_t>(dw) * static_cast<size_t>(dh));
  for (int y = 0; y < dh; ++y) {
    const double v = std::clamp((y + 0.5) * th / dh - 0.5, 0.0, th - 1.0);
    const int y0 = static_cast<int>(v), y1 = std::min(y0 + 1, th - 1);
    const double wy = v - y0;
    for (int x = 0; x < dw; ++x) {
      const double u = std::clamp((x + 0.5) * tw / dw - 0.5, 0.0, tw - 1.0);
      const int x0 = static_cast<int>(u), x1 = std::min(x0 + 1, tw - 1);
      const double wx = u - x0;
      uint32_t pixel = 0;
      for (int shift : {0, 8, 16}) {
        auto c = [&](int tx, int ty) { return (texel(tx, ty) >> shift) & 0xFF; };
        const double top = c(x0, y0) * (1 - wx) + c(x1, y0) * wx;
        const double bottom = c(x0, y1) * (1 - wx) + c(x1, y1) * wx;
        pixel |= static_cast<uint32_t>(std::lround(top * (1 - wy) + bottom * wy)) << shift;
      }
      out[static_cast<size_t>(y * dw + x)] = pixel;
    }
  }
  return out;
}

int max_channel_difference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    for (int shift : {0, 8, 16}) {
      const int d = std::abs(static_cast<int>((a[i] >> shift) & 0xFF) -
                             static_cast<int>((b[i] >> shift) & 0xFF));
      worst = std::max(worst, d);
    }
  }
  return worst;
}

struct Size {
  int w, h, dw, dh, fx, fy;
};
// Whole multiples, stretches in one or both directions, and a shrink.
const Size kSizes[] = {
    {8, 6, 16, 12, 2, 2}, {8, 6, 24, 18, 3, 3}, {8, 5, 24, 18, 3, 3}, {9, 5, 16, 12, 1, 2},
    {8, 6, 21, 13, 2, 2}, {8, 6, 8, 6, 1, 1},   {8, 6, 5, 4, 1, 1},
};

TEST(HostScaler, MatchesWholeMultiplesThenOneBilinearStep) {
  for (const Size& s : kSizes) {
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " -> " << s.dw << "x" << s.dh);
    const auto src = picture(s.w, s.h);
    const RowPalettes palettes(s.h, 7);
    SharpScaler scaler;
    scaler.configure(s.w, s.h, s.dw, s.dh, s.fx, s.fy);
    std::vector<uint32_t> dst(static_cast<size_t>(s.dw) * static_cast<size_t>(s.dh), 0xDEADBEEF);
    const auto rects = scaler.scale(src.data(), palettes.rows, dst.data(), s.dw);
    const auto colours = colours_of(src, s.w, palettes);
    EXPECT_LE(max_channel_difference(dst, reference(colours, s.w, s.h, s.dw, s.dh, s.fx, s.fy)), 2);
    int area = 0;
    for (const auto& r : rects) area += r.w * r.h;
    EXPECT_EQ(area, s.dw * s.dh);
  }
}

TEST(HostScaler, WholeMultiplesRepeatEachPixelExactly) {
  const std::vector<uint8_t> src = {0, 1, 2, 3, 4, 5};
  host::Palette palette{1, 2, 3, 4, 5, 6};
  const uint32_t* rows[] = {palette.data(), palette.data()};
  SharpScaler scaler;
  scaler.configure(3, 2, 6, 6, 2, 3);
  std::vector<uint32_t> dst(36);
  scaler.scale(src.data(), rows, dst.data(), 6);
  const std::vector<uint32_t> expected = {
      1, 1, 2, 2, 3, 3, 1, 1, 2, 2, 3, 3, 1, 1, 2, 2, 3, 3,
      4, 4, 5, 5, 6, 6, 4, 4, 5, 5, 6, 6, 4, 4, 5, 5, 6, 6,
  };
  EXPECT_EQ(dst, expected);
}

std::vector<std::pair<int, int>> runs_of(const SharpScaler::Changes& c, int row) {
  std::vector<std::pair<int, int>> r;
  for (const auto& [first, last] : c.row(row)) r.emplace_back(first, last);
  return r;
}

// The pixels that differ between two pictures of w x h, each run of them one run.
SharpScaler::Changes changes_between(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                                     int w, int h) {
  SharpScaler::Changes c;
  for (int y = 0; y < h; ++y) {
    c.row_start.push_back(static_cast<uint32_t>(c.runs.size()));
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y * w + x);
      if (a[i] == b[i]) continue;
      if (!c.runs.empty() && c.row_start.back() < c.runs.size() && c.runs.back().last == x) {
        ++c.runs.back().last;
      } else {
        c.runs.push_back({x, x + 1});
      }
    }
  }
  c.row_start.push_back(static_cast<uint32_t>(c.runs.size()));
  return c;
}

TEST(HostScaler, AShrunkPictureRedrawsWhatItSamplesOfAChange) {
  // 16 columns into 4: each output column reads two source columns, and half of them none.
  struct Case {
    const char* what;
    std::vector<int> changed;
  };
  const Case cases[] = {
      {"a column no output reads", {3}},
      {"columns no output reads, apart", {0, 15}},
      {"a run from an unread column into a read one", {3, 4, 5}},
      {"a run from a read column into an unread one", {6, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = picture(16, 2);
    const RowPalettes palettes(2, 5);
    auto after = before;
    for (int x : c.changed) after[static_cast<size_t>(16 + x)] += kOtherColour;
    const SharpScaler::Changes changes = changes_between(after, before, 16, 2);
    SharpScaler scaler, fresh;
    scaler.configure(16, 2, 4, 2, 1, 1);
    fresh.configure(16, 2, 4, 2, 1, 1);
    std::vector<uint32_t> dst(8), whole(8);
    scaler.scale(before.data(), palettes.rows, dst.data(), 4);
    scaler.scale(after.data(), palettes.rows, dst.data(), 4, &changes);
    fresh.scale(after.data(), palettes.rows, whole.data(), 4);
    EXPECT_EQ(dst, whole);
  }
}

TEST(HostScaler, RedrawingTheChangedRunsGivesTheWholePicture) {
  for (const Size& s : kSizes) {
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " -> " << s.dw << "x" << s.dh);
    // A wide enough picture for two runs in one row.
    const int w = s.w * 3, dw = s.dw * 3;
    const auto before = picture(w, s.h);
    const RowPalettes palettes(s.h, 1);
    auto after = before;
    after[static_cast<size_t>(2 * w + 3)] += kOtherColour;      // one pixel in row 2
    after[static_cast<size_t>(2 * w + w - 2)] += kOtherColour;  // and another far from it
    after[static_cast<size_t>(4 * w + 0)] += kOtherColour;      // the first and last of row 4
    after[static_cast<size_t>(4 * w + w - 1)] += kOtherColour;

    const SharpScaler::Changes changes = changes_between(after, before, w, s.h);
    EXPECT_EQ(runs_of(changes, 2), (std::vector<std::pair<int, int>>{{3, 4}, {w - 2, w - 1}}));

    SharpScaler scaler;
    scaler.configure(w, s.h, dw, s.dh, s.fx, s.fy);
    std::vector<uint32_t> dst(static_cast<size_t>(dw) * static_cast<size_t>(s.dh));
    scaler.scale(before.data(), palettes.rows, dst.data(), dw);
    const auto untouched = dst;
    const auto rects = scaler.scale(after.data(), palettes.rows, dst.data(), dw, &changes);

    SharpScaler fresh;
    fresh.configure(w, s.h, dw, s.dh, s.fx, s.fy);
    std::vector<uint32_t> whole(dst.size());
    fresh.scale(after.data(), palettes.rows, whole.data(), dw);
    EXPECT_EQ(dst, whole);
    // Every pixel that changed lies in a rectangle reported written, and they cover far less
    // than the picture.
    std::vector<bool> covered(dst.size());
    for (const auto& r : rects) {
      for (int y = r.y; y < r.y + r.h; ++y) {
        for (int x = r.x; x < r.x + r.w; ++x) covered[static_cast<size_t>(y * dw + x)] = true;
      }
    }
    int area = 0;
    for (size_t i = 0; i < dst.size(); ++i) {
      if (dst[i] != untouched[i]) {
        EXPECT_TRUE(covered[i]) << i;
      }
      area += covered[i];
    }
    EXPECT_LT(area, dw * s.dh);
  }
}

}  // namespace
