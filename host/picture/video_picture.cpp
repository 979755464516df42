#include "host/picture/video_picture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <unordered_map>
#include <vector>

#include "host/picture/colour.h"
#include "host/picture/frame_changes.h"
#include "host/picture/layout.h"
#include "host/picture/scaler.h"

namespace host {

uint32_t yuv_of(uint32_t rgb) {
  const int r = static_cast<int>((rgb >> 16) & 0xFF), g = static_cast<int>((rgb >> 8) & 0xFF),
            b = static_cast<int>(rgb & 0xFF);
  // Coefficients in 1/65536: Kr = 0.2126, Kb = 0.0722, scaled to 219 steps of luma and 224 of
  // chroma out of 255.
  const int y = (11966 * r + 40254 * g + 4064 * b + (16 << 16) + 32768) >> 16;
  const int cb = (-6596 * r - 22189 * g + 28785 * b + (128 << 16) + 32768) >> 16;
  const int cr = (28785 * r - 26145 * g - 2640 * b + (128 << 16) + 32768) >> 16;
  return static_cast<uint32_t>(y) | static_cast<uint32_t>(cb) << 8 |
         static_cast<uint32_t>(cr) << 16;
}

namespace {

void clear_rows(const PicturePlanes& p, int width_bytes, int height) {
  for (int y = 0; y < height; ++y) {
    std::memset(p.data[0] + static_cast<ptrdiff_t>(y) * p.pitch[0], 0,
                static_cast<size_t>(width_bytes));
  }
}

// Colour pictures through the window's sharp scaler: whole multiples, then at most one linear
// step. Only what changed since the last frame is scaled again.
class ScaledPainter : public VideoPainter {
 public:
  ScaledPainter(int width, int height, const SideBySide* layout)
      : width_(width),
        height_(height),
        area_(layout ? layout->picture : Rect{0, 0, width, height}) {
    if (layout) {
      side_ = layout->side;
      side_scale_ = layout->side_scale;
    }
  }

 protected:
  // The frame's changes scaled into `out` (`pitch` pixels a row), which holds the picture of the
  // frame before: each row's indices through the DAC it was drawn with, the colours packed by
  // `convert`. Returns the rectangles written.
  template <class Convert>
  std::vector<Rect> scale(const pc::Frame& frame, uint32_t* out, int pitch, Convert convert) {
    const PictureLayout l = layout_picture(area_, frame.width, frame.height);
    const bool resized = frame.width != frame_w_ || frame.height != frame_h_;
    frame_w_ = frame.width;
    frame_h_ = frame.height;
    scaler_.configure(frame.width, frame.height, l.picture.w, l.picture.h, l.scale_x, l.scale_y);
    const bool all = changes_.take(frame, resized);
    if (!all && changes_.changes().none()) return {};
    const SharpScaler::Changes* changed = all ? nullptr : &changes_.changes();
    // The rows' palettes packed, each once: a band of rows shares its palette.
    const std::span<const uint32_t* const> rows = changes_.palettes().rows();
    palettes_.resize(frame.dac_bands.size() + 1);
    rows_.resize(rows.size());
    const uint32_t* last = nullptr;
    size_t n = 0;
    for (size_t y = 0; y < rows.size(); ++y) {
      if (rows[y] != last) {
        last = rows[y];
        for (size_t i = 0; i < 256; ++i) palettes_[n][i] = convert(last[i]);
        ++n;
      }
      rows_[y] = palettes_[n - 1].data();
    }
    uint32_t* at = out + static_cast<ptrdiff_t>(l.picture.y) * pitch + l.picture.x;
    std::vector<Rect> written = scaler_.scale(frame.pixels.data(), rows_, at, pitch, changed);
    for (Rect& r : written) {
      r.x += l.picture.x;
      r.y += l.picture.y;
    }
    return written;
  }

  // What changed of the view, each pixel a whole-multiple block, into `out` (`pitch` pixels a
  // row), packed by `convert`. Returns the rectangles written.
  template <class Convert>
  std::vector<Rect> scale_side(const SidePicture& side, uint32_t* out, int pitch, Convert convert) {
    std::vector<Rect> written;
    const int s = side_scale_;
    if (side.width * s != side_.w || side.height * s != side_.h) return written;
    const uint32_t* in = side.pixels.data();
    for (const Rect& r : side.rects) {
      for (int y = r.y; y < r.y + r.h; ++y, in += r.w) {
        uint32_t* row = out + static_cast<ptrdiff_t>(side_.y + y * s) * pitch + side_.x + r.x * s;
        for (int x = 0; x < r.w; ++x) {
          const uint32_t c = convert(in[x]);
          for (int dx = 0; dx < s; ++dx) row[x * s + dx] = c;
        }
        for (int dy = 1; dy < s; ++dy) {
          std::memcpy(row + static_cast<ptrdiff_t>(dy) * pitch, row,
                      static_cast<size_t>(r.w * s) * sizeof(uint32_t));
        }
      }
      written.push_back({side_.x + r.x * s, side_.y + r.y * s, r.w * s, r.h * s});
    }
    return written;
  }

  int width_, height_;
  Rect area_;  // the picture's
  Rect side_;  // the view's, when there is one
  int side_scale_ = 1;

 private:
  SharpScaler scaler_;
  FrameChanges changes_;
  int frame_w_ = 0, frame_h_ = 0;
  std::vector<Palette> palettes_;
  std::vector<const uint32_t*> rows_;
};

// RGB: the scaler writes straight into the picture.
class RgbPainter final : public ScaledPainter {
 public:
  using ScaledPainter::ScaledPainter;
  void clear(const PicturePlanes& p) override { clear_rows(p, width_ * 4, height_); }
  void paint(const pc::Frame& frame, const PicturePlanes& p, const SidePicture* side) override {
    auto* out = reinterpret_cast<uint32_t*>(p.data[0]);
    const auto same = [](uint32_t c) { return c; };
    scale(frame, out, p.pitch[0] / 4, same);
    if (side) scale_side(*side, out, p.pitch[0] / 4, same);
  }
};

// 4:2:0: the scaler makes packed Y'CbCr from a palette in Y'CbCr, then the changed rectangles go
// into the planes, chroma as the mean of each 2x2 block.
class YuvPainter final : public ScaledPainter {
 public:
  using ScaledPainter::ScaledPainter;
  void clear(const PicturePlanes& p) override {
    packed_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), yuv_of(0));
    convert({0, 0, width_, height_}, p);
  }
  void paint(const pc::Frame& frame, const PicturePlanes& p, const SidePicture* side) override {
    for (const Rect& r : scale(frame, packed_.data(), width_, yuv_of)) convert(r, p);
    if (side) {
      for (const Rect& r : scale_side(*side, packed_.data(), width_, yuv_of)) convert(r, p);
    }
  }

 private:
  void convert(Rect r, const PicturePlanes& p) {
    // Whole 2x2 blocks.
    const int x0 = r.x & ~1, y0 = r.y & ~1;
    const int x1 = std::min(width_, (r.x + r.w + 1) & ~1);
    const int y1 = std::min(height_, (r.y + r.h + 1) & ~1);
    const size_t w = static_cast<size_t>(width_);
    for (int y = y0; y < y1; y += 2) {
      const uint32_t* a = packed_.data() + static_cast<size_t>(y) * w;
      const uint32_t* b = a + w;
      uint8_t* ya = p.data[0] + static_cast<ptrdiff_t>(y) * p.pitch[0];
      uint8_t* yb = ya + p.pitch[0];
      uint8_t* u = p.data[1] + static_cast<ptrdiff_t>(y / 2) * p.pitch[1];
      uint8_t* v = p.data[2] + static_cast<ptrdiff_t>(y / 2) * p.pitch[2];
      for (int x = x0; x < x1; x += 2) {
        const uint32_t p0 = a[x], p1 = a[x + 1], p2 = b[x], p3 = b[x + 1];
        ya[x] = static_cast<uint8_t>(p0);
        ya[x + 1] = static_cast<uint8_t>(p1);
        yb[x] = static_cast<uint8_t>(p2);
        yb[x + 1] = static_cast<uint8_t>(p3);
        auto mean = [&](int shift) {
          return static_cast<uint8_t>((((p0 >> shift) & 0xFF) + ((p1 >> shift) & 0xFF) +
                                       ((p2 >> shift) & 0xFF) + ((p3 >> shift) & 0xFF) + 2) >>
                                      2);
        };
        u[x / 2] = mean(8);
        v[x / 2] = mean(16);
      }
    }
  }

  std::vector<uint32_t> packed_;  // the whole picture, as the scaler makes it
};

// Indexed colour: the palette is the DAC's; a frame whose DAC changed while the beam drew it gets
// a palette of the colours it shows.
class IndexedPainter final : public VideoPainter {
 public:
  IndexedPainter(int width, int height) : width_(width), height_(height) {}
  void clear(const PicturePlanes& p) override { clear_rows(p, width_, height_); }
  void paint(const pc::Frame& frame, const PicturePlanes& p, const SidePicture*) override {
    const PictureLayout l = layout_picture(width_, height_, frame.width, frame.height);
    if (frame.width != frame_w_ || frame.height != frame_h_) {
      columns_ = nearest(frame.width, l.picture.w, l.scale_x);
      rows_ = nearest(frame.height, l.picture.h, l.scale_y);
      frame_w_ = frame.width;
      frame_h_ = frame.height;
    }
    const uint8_t* indices = frame.pixels.data();
    Palette colours{};
    palette_of(frame.dac, colours);
    if (!frame.dac_bands.empty() && own_palette(frame)) {
      indices = own_indices_.data();
      colours = own_colours_;
    }
    if (l.picture != Rect{0, 0, width_, height_}) paint_bars(l.picture, indices, frame, colours, p);
    auto* palette = reinterpret_cast<uint32_t*>(p.data[1]);
    for (size_t i = 0; i < 256; ++i) palette[i] = 0xFF000000u | colours[i];
    for (size_t y = 0; y < rows_.size(); ++y) {
      const uint8_t* in = indices + static_cast<size_t>(rows_[y]) * frame.width;
      uint8_t* out =
          p.data[0] + (l.picture.y + static_cast<ptrdiff_t>(y)) * p.pitch[0] + l.picture.x;
      for (size_t x = 0; x < columns_.size(); ++x) out[x] = in[columns_[x]];
    }
  }

 private:
  // The bars around a picture of another shape are black: in an entry of the palette that is
  // black, or else in one the frame does not show, made black; when the frame shows all 256
  // colours and none is black, in the darkest of them.
  void paint_bars(const Rect& picture, const uint8_t* indices, const pc::Frame& frame,
                  Palette& colours, const PicturePlanes& p) {
    std::array<bool, 256> shown{};
    for (size_t i = 0; i < frame.pixels.size(); ++i) shown[indices[i]] = true;
    int bar = -1, unshown = -1, darkest = 0;
    auto light = [&](int i) {
      const uint32_t c = colours[static_cast<size_t>(i)];
      return ((c >> 16) & 0xFF) * 2 + ((c >> 8) & 0xFF) * 5 + (c & 0xFF);
    };
    for (int i = 0; i < 256 && bar < 0; ++i) {
      if (colours[static_cast<size_t>(i)] == 0) bar = i;
      if (!shown[static_cast<size_t>(i)] && unshown < 0) unshown = i;
      if (light(i) < light(darkest)) darkest = i;
    }
    if (bar < 0 && unshown >= 0) {
      bar = unshown;
      colours[static_cast<size_t>(bar)] = 0;
    }
    if (bar < 0) bar = darkest;
    if (bar == bar_index_) return;
    bar_index_ = bar;
    for (int y = 0; y < height_; ++y) {
      uint8_t* row = p.data[0] + static_cast<ptrdiff_t>(y) * p.pitch[0];
      if (y < picture.y || y >= picture.y + picture.h) {
        std::memset(row, bar, static_cast<size_t>(width_));
        continue;
      }
      std::memset(row, bar, static_cast<size_t>(picture.x));
      std::memset(row + picture.x + picture.w, bar,
                  static_cast<size_t>(width_ - picture.x - picture.w));
    }
  }

  // For each of `dst` output pixels, the source pixel it shows: the nearest pixel of the
  // picture scaled by `factor`.
  static std::vector<int> nearest(int src, int dst, int factor) {
    std::vector<int> map(static_cast<size_t>(dst));
    const int64_t texels = int64_t{src} * factor;
    for (int i = 0; i < dst; ++i) {
      map[static_cast<size_t>(i)] =
          static_cast<int>((2 * int64_t{i} + 1) * texels / (2 * int64_t{dst}) / factor);
    }
    return map;
  }
  // The colours the frame shows as indices into a palette of their own; false when there are
  // more than 256 (then the DAC at the retrace stands for the frame).
  bool own_palette(const pc::Frame& frame) {
    palettes_.take(frame);
    own_indices_.resize(frame.pixels.size());
    lookup_.clear();
    size_t count = 0;
    for (int y = 0; y < frame.height; ++y) {
      const uint32_t* palette = palettes_.row(y);
      const size_t row = static_cast<size_t>(y) * static_cast<size_t>(frame.width);
      for (size_t i = row; i < row + static_cast<size_t>(frame.width); ++i) {
        const uint32_t colour = palette[frame.pixels[i]];
        auto [it, added] = lookup_.try_emplace(colour, static_cast<uint8_t>(count));
        if (added && ++count > 256) return false;
        own_indices_[i] = it->second;
        if (added) own_colours_[count - 1] = colour;
      }
    }
    return true;
  }

  int width_, height_;
  std::vector<int> columns_, rows_;
  int frame_w_ = 0, frame_h_ = 0;
  int bar_index_ = -1;  // the palette entry the bars are painted in
  FramePalettes palettes_;
  std::vector<uint8_t> own_indices_;
  Palette own_colours_{};
  std::unordered_map<uint32_t, uint8_t> lookup_;
};

}  // namespace

std::unique_ptr<VideoPainter> make_video_painter(PictureKind kind, int width, int height,
                                                 const SideBySide* layout) {
  switch (kind) {
    case PictureKind::kRgb:
      return std::make_unique<RgbPainter>(width, height, layout);
    case PictureKind::kYuv420:
      return std::make_unique<YuvPainter>(width, height, layout);
    case PictureKind::kIndexed:
      if (layout) return nullptr;
      return std::make_unique<IndexedPainter>(width, height);
  }
  return nullptr;
}

}  // namespace host
