// The CPU scaler: the picture of whole-multiple nearest-neighbour scaling plus one bilinear step,
// and redrawing only what changed.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "host/scaler.h"

namespace {

using host::SharpScaler;

std::vector<uint32_t> random_picture(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> p(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (uint32_t& v : p) v = rng() & 0xFFFFFF;
  return p;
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
    const auto src = random_picture(s.w, s.h, 7);
    SharpScaler scaler;
    scaler.configure(s.w, s.h, s.dw, s.dh, s.fx, s.fy);
    std::vector<uint32_t> dst(static_cast<size_t>(s.dw) * static_cast<size_t>(s.dh), 0xDEADBEEF);
    const auto rects = scaler.scale(src.data(), dst.data(), s.dw);
    EXPECT_LE(max_channel_difference(dst, reference(src, s.w, s.h, s.dw, s.dh, s.fx, s.fy)), 2);
    int area = 0;
    for (const auto& r : rects) area += r.w * r.h;
    EXPECT_EQ(area, s.dw * s.dh);
  }
}

TEST(HostScaler, WholeMultiplesRepeatEachPixelExactly) {
  const std::vector<uint32_t> src = {0x000001, 0x000002, 0x000003, 0x000004, 0x000005, 0x000006};
  SharpScaler scaler;
  scaler.configure(3, 2, 6, 6, 2, 3);
  std::vector<uint32_t> dst(36);
  scaler.scale(src.data(), dst.data(), 6);
  const std::vector<uint32_t> expected = {
      1, 1, 2, 2, 3, 3, 1, 1, 2, 2, 3, 3, 1, 1, 2, 2, 3, 3,
      4, 4, 5, 5, 6, 6, 4, 4, 5, 5, 6, 6, 4, 4, 5, 5, 6, 6,
  };
  EXPECT_EQ(dst, expected);
}

TEST(HostScaler, RedrawingTheChangedSpansGivesTheWholePicture) {
  for (const Size& s : kSizes) {
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " -> " << s.dw << "x" << s.dh);
    const auto before = random_picture(s.w, s.h, 1);
    auto after = before;
    after[static_cast<size_t>(2 * s.w + 3)] ^= 0x808080;  // one pixel in row 2
    after[static_cast<size_t>(4 * s.w + 0)] ^= 0x010101;  // the first and last of row 4
    after[static_cast<size_t>(4 * s.w + s.w - 1)] ^= 0x010101;

    std::vector<SharpScaler::Span> spans;
    SharpScaler::diff_rows(after.data(), before.data(), s.w, s.h, spans);
    ASSERT_EQ(spans.size(), static_cast<size_t>(s.h));
    for (int y = 0; y < s.h; ++y) {
      const auto [first, last] = spans[static_cast<size_t>(y)];
      if (y == 2) {
        EXPECT_EQ(std::make_pair(first, last), std::make_pair(3, 4));
      } else if (y == 4) {
        EXPECT_EQ(std::make_pair(first, last), std::make_pair(0, s.w));
      } else {
        EXPECT_GE(first, last) << y;
      }
    }

    SharpScaler scaler;
    scaler.configure(s.w, s.h, s.dw, s.dh, s.fx, s.fy);
    std::vector<uint32_t> dst(static_cast<size_t>(s.dw) * static_cast<size_t>(s.dh));
    scaler.scale(before.data(), dst.data(), s.dw);
    const auto untouched = dst;
    const auto rects = scaler.scale(after.data(), dst.data(), s.dw, &spans);

    SharpScaler fresh;
    fresh.configure(s.w, s.h, s.dw, s.dh, s.fx, s.fy);
    std::vector<uint32_t> whole(dst.size());
    fresh.scale(after.data(), whole.data(), s.dw);
    EXPECT_EQ(dst, whole);
    // Every pixel that changed lies in a rectangle reported written, and the rest was left alone.
    std::vector<bool> covered(dst.size());
    for (const auto& r : rects) {
      for (int y = r.y; y < r.y + r.h; ++y) {
        for (int x = r.x; x < r.x + r.w; ++x) covered[static_cast<size_t>(y * s.dw + x)] = true;
      }
    }
    int written = 0;
    for (size_t i = 0; i < dst.size(); ++i) {
      if (dst[i] != untouched[i]) {
        EXPECT_TRUE(covered[i]) << i;
      }
      written += covered[i];
    }
    EXPECT_LT(written, s.dw * s.dh);
  }
}

}  // namespace
