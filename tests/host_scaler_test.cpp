// The CPU scaler: the picture of whole-multiple nearest-neighbour scaling plus one bilinear step,
// and redrawing only what changed.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>

#include "host/colour.h"
#include "host/scaler.h"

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

TEST(HostScaler, ChangesComeAsRunsJoinedAcrossShortGaps) {
  constexpr int kW = 200;  // more than 64, the pixels compared at once, and not a multiple
  constexpr int kGap = SharpScaler::kRunGap, kWhole = SharpScaler::kWholeRow;
  using Runs = std::vector<std::pair<int, int>>;
  struct Case {
    const char* what;
    int gap;
    std::vector<int> changed;  // columns that differ
    Runs runs;
  };
  const Case cases[] = {
      {"nothing", kGap, {}, {}},
      {"one pixel", kGap, {5}, {{5, 6}}},
      {"first and last", kGap, {0, kW - 1}, {{0, 1}, {kW - 1, kW}}},
      {"a gap one short of breaking the run", kGap, {3, 3 + kGap}, {{3, 4 + kGap}}},
      {"a gap that breaks it", kGap, {3, 4 + kGap}, {{3, 4}, {4 + kGap, 5 + kGap}}},
      {"a block of them", kGap, {10, 11, 12, 13, 20}, {{10, 21}}},
      {"across 64 pixels", kGap, {60, 66}, {{60, 67}}},
      {"either side of 64 and apart", kGap, {50, 70}, {{50, 51}, {70, 71}}},
      {"the whole row", kGap, {}, {{0, kW}}},
      {"nothing, in one run a row", kWhole, {}, {}},
      {"one pixel, in one run a row", kWhole, {130}, {{130, 131}}},
      {"far apart, in one run a row", kWhole, {1, 64, 199}, {{1, 200}}},
      {"within the last word, in one run a row", kWhole, {193, 197}, {{193, 198}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> before(2 * kW, 7), after = before;
    for (int x : c.changed) after[static_cast<size_t>(kW + x)] = 9;  // row 1; row 0 stays
    if (std::string(c.what) == "the whole row") std::fill(after.begin() + kW, after.end(), 1);
    SharpScaler::Changes changes;
    SharpScaler::diff_rows(after.data(), before.data(), kW, 2, changes, c.gap);
    EXPECT_EQ(runs_of(changes, 0), Runs{});
    EXPECT_EQ(runs_of(changes, 1), c.runs);
    EXPECT_EQ(changes.none(), c.runs.empty());
  }
}

TEST(HostScaler, AfterANewPaletteTheChangesAreThoseOfColour) {
  // Row 0: the same indices, entry 2 given a new colour. Row 1: index 3 for index 1, which both
  // palettes show in the same colour. Row 2: an index whose entry kept its colour.
  const std::vector<uint8_t> before = {0, 2, 0, 0, 1, 0, 4, 0, 0};
  const std::vector<uint8_t> after = {0, 2, 0, 0, 3, 0, 4, 0, 0};
  std::vector<uint32_t> old_palette(256, 0), new_palette(256, 0);
  old_palette[1] = new_palette[1] = new_palette[3] = 0x102030;
  old_palette[2] = 0x00FF00;
  new_palette[2] = 0x00FE00;
  old_palette[4] = new_palette[4] = 0x777777;
  SharpScaler::Changes changes;
  SharpScaler::diff_colours(after.data(), new_palette.data(), before.data(), old_palette.data(), 3,
                            3, changes);
  using Runs = std::vector<std::pair<int, int>>;
  EXPECT_EQ(runs_of(changes, 0), (Runs{{1, 2}}));
  EXPECT_EQ(runs_of(changes, 1), Runs{});
  EXPECT_EQ(runs_of(changes, 2), Runs{});
}

TEST(HostScaler, ANewPaletteOverLongRowsChangesThePixelsWhoseColourChanged) {
  // Rows of 200 pixels, looked at 16 and 64 at a time: stretches of one index (a background)
  // whose entry changed colour or kept it, next to pixels of all kinds.
  constexpr int kW = 200;
  std::vector<uint32_t> old_palette(256), new_palette(256);
  for (int i = 0; i < 256; ++i) old_palette[i] = new_palette[i] = 0x010203u * i;
  new_palette[9] = 0xABCDEF;            // entry 9 changes
  new_palette[200] = old_palette[100];  // index 200 now shows what 100 showed
  struct Case {
    const char* what;
    void (*make)(std::vector<uint8_t>& before, std::vector<uint8_t>& after);
  };
  const Case cases[] = {
      {"a background that kept its colour",
       [](auto& b, auto& a) {
         std::fill(b.begin(), b.end(), 4);
         a = b;
       }},
      {"a background whose colour changed",
       [](auto& b, auto& a) {
         std::fill(b.begin(), b.end(), 9);
         a = b;
       }},
      {"a background with a pixel of a changed entry in it",
       [](auto& b, auto& a) {
         std::fill(b.begin(), b.end(), 4);
         b[70] = 9;
         a = b;
       }},
      {"a changed background with a new index at the end of a block",
       [](auto& b, auto& a) {
         std::fill(b.begin(), b.end(), 9);
         a = b;
         a[79] = 4;
       }},
      {"another index of the same colour over a background",
       [](auto& b, auto& a) {
         std::fill(b.begin(), b.end(), 100);
         a = b;
         std::fill(a.begin() + 30, a.begin() + 90, 200);
       }},
      {"every index once",
       [](auto& b, auto& a) {
         for (size_t x = 0; x < b.size(); ++x) b[x] = static_cast<uint8_t>(x);
         a = b;
         for (size_t x = 0; x < a.size(); x += 3) a[x] = static_cast<uint8_t>(255 - x);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> before(kW), after;
    c.make(before, after);
    std::vector<std::pair<int, int>> expected;
    for (int x = 0; x < kW; ++x) {
      if (new_palette[after[x]] == old_palette[before[x]]) continue;
      if (!expected.empty() && expected.back().second == x) {
        ++expected.back().second;
      } else {
        expected.emplace_back(x, x + 1);
      }
    }
    SharpScaler::Changes changes;
    // A gap of one joins only neighbours: the runs are exactly the changed pixels.
    SharpScaler::diff_colours(after.data(), new_palette.data(), before.data(), old_palette.data(),
                              kW, 1, changes, 1);
    EXPECT_EQ(runs_of(changes, 0), expected);
  }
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
    SharpScaler::Changes changes;
    SharpScaler::diff_rows(after.data(), before.data(), 16, 2, changes);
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

    SharpScaler::Changes changes;
    SharpScaler::diff_rows(after.data(), before.data(), w, s.h, changes);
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
