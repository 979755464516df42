// The VGA: 256 KiB in four planes, its register files, the DAC, the CRTC's frame timing and the
// beam that scans the picture out line by line in emulated time.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pc/machine.h"

namespace pc {

struct VgaTiming {
  int64_t dot_clock_hz = 28'322'000;
  int dots_per_char = 9;
  int h_total_chars = 100;    // CR00 + 5
  int h_display_chars = 80;   // CR01 + 1
  int v_total = 449;          // lines per frame
  int v_display = 400;        // visible lines
  int v_retrace_start = 412;  // line at which sync starts
  int v_retrace_end = 414;    // first line after sync
  int64_t line_dots() const { return int64_t{h_total_chars} * dots_per_char; }
};

class Vga {
 public:
  Vga();

  // Port I/O at `now` (picoseconds).
  uint8_t read_port(uint16_t port, int64_t now);
  void write_port(uint16_t port, uint8_t value, int64_t now);

  // CPU access to the memory window, offset from A0000h (0..1FFFFh).
  uint8_t read_mem(uint32_t addr, int64_t now);
  void write_mem(uint32_t addr, uint8_t value, int64_t now);
  void write_block(uint32_t addr, const uint8_t* src, uint32_t count, int64_t now);
  void fill_block(uint32_t addr, uint8_t value, uint32_t count, int64_t now);
  void copy_block(uint32_t dst, uint32_t src, uint32_t count, int64_t now);

  // The beam: when the next vertical retrace starts.
  int64_t next_retrace_start() const { return next_retrace_; }
  // Finishes the frame that ends at the retrace due now, hands it over and starts the next one.
  void begin_retrace(Frame& out, bool want_next, bool colour_next);
  void set_frame_wanted(bool want, bool colour);

  const VgaTiming& timing() const { return timing_; }
  double refresh_hz() const;
  // The first time after `now` at which the bits `mask` of input status 1 may change.
  int64_t masked_change(int64_t now, uint8_t mask) const;

  // Text mode helpers for the BIOS and the runner.
  bool text_mode() const { return (attr_[0x10] & 1) == 0; }
  uint8_t text_cell_char(int row, int col) const;  // the visible page of an 80x25 screen
  uint8_t text_cell_attr(int row, int col) const;

  // Register files, for the BIOS's mode set and for tests.
  std::array<uint8_t, 8> seq_{};
  std::array<uint8_t, 16> gc_{};
  std::array<uint8_t, 32> crtc_{};
  std::array<uint8_t, 32> attr_{};
  uint8_t misc_ = 0x67;
  std::array<uint8_t, 768> dac_{};
  uint8_t pel_mask_ = 0xFF;
  std::array<std::vector<uint8_t>, 4> planes_;  // 64 KiB each

  // The BIOS is about to write video memory or registers directly: draw what the beam has
  // passed first, so the change shows where it would on the hardware.
  void before_change(int64_t now) { catch_up(now); }
  // The BIOS opens the attribute palette, so the screen shows the overscan colour, from `now`.
  void blank(int64_t now) {
    catch_up(now);
    attr_index_ &= static_cast<uint8_t>(~0x20);
  }
  // The BIOS loads all 256 DAC entries at once (a mode set).
  void load_dac(const std::array<uint8_t, 768>& dac, int64_t now);
  // Called after the BIOS (or a test) loads registers directly, before anything else reaches the
  // VGA: the timing and the frame size follow the registers.
  void registers_changed(int64_t now);
  // Starts the raster anew at line 0 at `now` (power-on).
  void reset_raster(int64_t now);

  uint8_t dac_read_index_ = 0, dac_write_index_ = 0, dac_step_ = 0;
  bool dac_reading_ = false;
  uint8_t latch_[4] = {};
  uint8_t seq_index_ = 0, gc_index_ = 0, crtc_index_ = 0, attr_index_ = 0;
  bool attr_flipflop_data_ = false;

 private:
  void recompute_timing(int64_t now);
  int64_t line_start_time(int line) const;
  void catch_up(int64_t now);  // draw the lines the beam has passed by `now`
  void draw_line(int line);
  void draw_text_line(int line, uint8_t* out, uint32_t* rgb);
  void draw_graphics_line(int row, uint8_t* out);
  bool map_address(uint32_t addr, uint32_t& offset, int& plane) const;
  uint8_t status_at(int64_t now) const;
  uint8_t compute_status(int64_t now) const;
  // The start of the frame that the beam is in at `now`, and the length of a frame.
  int64_t frame_containing(int64_t now, int64_t& frame_len) const;
  uint32_t text_cell_address(int row, int col) const;
  void write_planes(uint32_t offset, int plane, uint8_t value);
  void output_size(int& w, int& h) const;
  void colour_line(const uint8_t* in, uint32_t* rgb, int w);
  // The DAC is about to change: a frame already begun keeps its rows' colours in Frame::rgb.
  void dac_changing();

  VgaTiming timing_;
  int64_t frame_start_ = 0;     // emulated time of line 0 of the current frame
  int64_t next_retrace_ = 0;    // time at which the current frame's retrace starts
  int lines_drawn_ = 0;         // scan lines of the current frame drawn so far
  int64_t next_line_time_ = 0;  // when the beam finishes the next undrawn visible line
  // For each line 0 to v_total + 1, in picoseconds from the start of the frame: when it starts
  // (rounded down), and the first picosecond at which the beam has reached it (rounded up).
  std::vector<int64_t> line_start_, line_reached_;
  uint16_t start_latched_ = 0;  // display start, latched at the start of each retrace
  uint64_t frame_count_ = 0;
  bool want_ = false, colour_ = false;
  bool mixed_ = false;  // the DAC changed after the beam began this frame
  int rows_done_ = 0;   // rows of this frame drawn so far
  Frame frame_;         // the frame being drawn
  // Input status 1 holds still between two beam events: the last value read and until when.
  mutable uint8_t status_cache_ = 0;
  std::array<uint32_t, 256> lut_{};  // the DAC as 0x00RRGGBB
  bool lut_dirty_ = true;
  mutable int64_t status_from_ = 0, status_until_ = -1;
};

}  // namespace pc
