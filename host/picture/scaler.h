// The sharp scaler on the CPU, for displays without a graphics processor: the same picture as
// nearest-neighbour scaling by whole factors followed by one bilinear step, done in one pass.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/picture/layout.h"

namespace host {

class SharpScaler {
 public:
  // The columns [first, last) of a row; empty when first >= last.
  struct Span {
    int first = 0, last = 0;
    friend bool operator==(const Span&, const Span&) = default;
  };

  // What differs between two frames of the same size: for each row, the runs of columns that
  // changed, in order. Runs that only a few equal pixels apart are one run.
  struct Changes {
    std::vector<Span> runs;
    std::vector<uint32_t> row_start;  // row r's runs are runs[row_start[r], row_start[r + 1])
    std::span<const Span> row(int r) const {
      return std::span(runs).subspan(
          row_start[static_cast<size_t>(r)],
          row_start[static_cast<size_t>(r) + 1] - row_start[static_cast<size_t>(r)]);
    }
    bool none() const { return runs.empty(); }
  };
  // Equal pixels between two changed ones that still leave them in one run.
  static constexpr int kRunGap = 8;

  // Frames of src_w x src_h pixels into dst_w x dst_h, through an intermediate picture scaled by
  // whole factors fx, fy (see layout_picture).
  void configure(int src_w, int src_h, int dst_w, int dst_h, int fx, int fy);
  // `src`: src_w x src_h palette indices, rows packed, row r in the colours of `palettes[r]` (256
  // colours 0x00RRGGBB each). `dst`: dst_w x dst_h, `dst_pitch` pixels from one row to the next.
  // With `changed` only the output pixels that depend on changed source pixels are written; the
  // rest must still hold the last picture. Returns rectangles of `dst` that cover every pixel
  // written.
  std::vector<Rect> scale(const uint8_t* src, std::span<const uint32_t* const> palettes,
                          uint32_t* dst, int dst_pitch, const Changes* changed = nullptr);

  // The output pixels that depend on the source pixels `source` (see configure).
  Rect reach(const Rect& source) const;

  // Adds the columns [first, last) of row y, the row below the last one added, to rectangles
  // covering the rows so far: the last rectangle grows while that adds little the rows did not
  // need.
  static void cover(std::vector<Rect>& rects, int y, Span cols);

 private:
  // One output column or row: the two source pixels it lies between and the second one's weight
  // in 1/256.
  struct Tap {
    int first, second;
    uint32_t weight;
  };
  static std::vector<Tap> taps(int src, int dst, int factor);
  // For each source column, the output columns [first, last) that read it (empty for a column
  // that none reads).
  static std::vector<Span> reach(const std::vector<Tap>& taps, int src);

  // Source row `in` scaled across into the output columns `cols` of `out`.
  void across(const uint8_t* in, const uint32_t* palette, Span cols, uint32_t* out);
  // The output columns that the source runs `runs` (of one or two rows) reach, merged.
  void output_runs(std::span<const Span> a, std::span<const Span> b);

  // A source row scaled across, kept for the output rows that blend it with its neighbour.
  struct WideRow {
    int row = -1;  // the source row, -1 for none
    Span done;     // the output columns filled
    std::vector<uint32_t> pixels;
  };

  int src_w_ = 0, src_h_ = 0, dst_w_ = 0, dst_h_ = 0, fx_ = 1, fy_ = 1;
  std::vector<Tap> columns_, rows_;
  std::vector<Span> column_reach_, row_reach_;
  bool columns_whole_ = false;            // every output column a plain copy of one source pixel
  std::vector<uint16_t> column_weights_;  // each output column's weight, once for each byte
  std::vector<uint32_t> row_colours_;     // a source row of indices in colour
  std::vector<uint32_t> left_, right_;    // the two source pixels of each output column
  std::vector<uint32_t> line_;            // the output row being made
  std::vector<Span> out_runs_;            // the output columns of the row being made
  WideRow wide_[2];                       // the two source rows an output row lies between
};

}  // namespace host
