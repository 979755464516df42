// The sharp scaler on the CPU, for displays without a graphics processor: the same picture as
// nearest-neighbour scaling by whole factors followed by one bilinear step, done in one pass.
#pragma once

#include <cstdint>
#include <vector>

#include "host/layout.h"

namespace host {

class SharpScaler {
 public:
  // The columns [first, last) of one source row that changed; empty when first >= last.
  struct Span {
    int first = 0, last = 0;
  };

  // Frames of src_w x src_h pixels into dst_w x dst_h, through an intermediate picture scaled by
  // whole factors fx, fy (see layout_picture).
  void configure(int src_w, int src_h, int dst_w, int dst_h, int fx, int fy);
  // `src`: src_w x src_h pixels 0x00RRGGBB, rows packed. `dst`: dst_w x dst_h, `dst_pitch` pixels
  // from one row to the next. With `changed` (a span per source row) only the output pixels that
  // depend on changed source pixels are written; the rest must still hold the last picture.
  // Returns the rectangles of `dst` written.
  std::vector<Rect> scale(const uint32_t* src, uint32_t* dst, int dst_pitch,
                          const std::vector<Span>* changed = nullptr);

  // The changed span of each row between two frames of the same size.
  static void diff_rows(const uint32_t* a, const uint32_t* b, int w, int h,
                        std::vector<Span>& spans);

 private:
  // One output column or row: the two source pixels it lies between and the second one's weight
  // in 1/256.
  struct Tap {
    int first, second;
    uint32_t weight;
  };
  static std::vector<Tap> taps(int src, int dst, int factor);
  // For each source column, the output columns [first, last) that read it.
  static std::vector<Span> reach(const std::vector<Tap>& taps, int src);

  int src_w_ = 0, src_h_ = 0, dst_w_ = 0, dst_h_ = 0, fx_ = 1, fy_ = 1;
  std::vector<Tap> columns_, rows_;
  std::vector<Span> column_reach_;
  bool columns_whole_ = false;       // every output column a plain copy of one source pixel
  std::vector<uint32_t> wide_rows_;  // each source row scaled horizontally
};

}  // namespace host
