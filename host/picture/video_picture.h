// A run's frames as the pictures of a video, sharp as in the window: painted into memory that the
// encoder owns, each picture over the one of the frame before, so that only what changed is
// painted again where the format allows it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "host/picture/layout.h"
#include "pc/frame.h"

namespace host {

// The encoder's picture: up to three planes, each with the bytes from one row to the next.
struct PicturePlanes {
  std::array<uint8_t*, 3> data{};
  std::array<int, 3> pitch{};
};

enum class PictureKind {
  // One plane of 0x00RRGGBB in the machine's byte order: the DAC's colours exactly.
  kRgb,
  // Studio-range BT.709 in 4:2:0: Y', then Cb and Cr at half the size, each the mean of a 2x2
  // block (sited at its centre). Needs an even width and height.
  kYuv420,
  // Plane 0 the indices, plane 1 the 256 colours of a palette of the frame's own as 0xFFRRGGBB:
  // whole multiples, then the nearest pixel, since a linear step would make colours the palette
  // lacks.
  kIndexed,
};

// A 0x00RRGGBB colour as studio-range BT.709 Y'CbCr, packed the same way: Y' in the low byte, Cb
// above it, Cr above that. The conversion is affine, so blending packed values byte by byte gives
// the same as blending the colours and converting.
uint32_t yuv_of(uint32_t rgb);

// A view shown beside the picture (the inside view), as it changed since the one before: the
// rectangles that changed, their pixels 0x00RRGGBB packed in order, each row by row.
struct SidePicture {
  int width = 0, height = 0;
  std::vector<Rect> rects;
  std::vector<uint32_t> pixels;
};

class VideoPainter {
 public:
  virtual ~VideoPainter() = default;
  // The first picture, before any frame: black.
  virtual void clear(const PicturePlanes& picture) = 0;
  // Paints `frame` over the picture of the frame painted last, letterboxed at 4:3, and what
  // changed of the view beside it.
  virtual void paint(const pc::Frame& frame, const PicturePlanes& picture,
                     const SidePicture* side = nullptr) = 0;
};

// A painter of `width` x `height` pictures of that kind; with `layout`, of a picture beside a
// view, in the colour kinds only (the view has more colours than a palette holds).
std::unique_ptr<VideoPainter> make_video_painter(PictureKind kind, int width, int height,
                                                 const SideBySide* layout = nullptr);

}  // namespace host
