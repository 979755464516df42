#include "pc/vga.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "pc/cost.h"

namespace pc {

extern const uint8_t kVgaFont[256][16];

Vga::Vga() {
  for (auto& p : planes_) p.assign(65536, 0);
}

// ---------------------------------------------------------------------------------------------
// Timing

void Vga::recompute_timing(int64_t now) {
  // The line the beam is on under the old timing stays the line it is on under the new one.
  catch_up(now);
  int line = 0;
  if (now >= frame_start_) {
    const i128 dots = static_cast<i128>(now - frame_start_) * timing_.dot_clock_hz;
    line = static_cast<int>(dots /
                            (static_cast<i128>(timing_.line_dots()) * cost::kPicosecondsPerSecond));
  }
  VgaTiming t;
  // Misc output bits 3-2: 00 = 25.175 MHz, 01 = 28.322 MHz.
  t.dot_clock_hz = ((misc_ >> 2) & 3) == 1 ? 28'322'000 : 25'175'000;
  // Sequencer clocking mode bit 0: 8-dot characters, else 9.
  t.dots_per_char = (seq_[1] & 1) ? 8 : 9;
  t.h_total_chars = crtc_[0x00] + 5;
  t.h_display_chars = crtc_[0x01] + 1;
  const uint8_t ov = crtc_[0x07];
  t.v_total = (crtc_[0x06] | ((ov & 0x01) << 8) | ((ov & 0x20) << 4)) + 2;
  t.v_display = (crtc_[0x12] | ((ov & 0x02) << 7) | ((ov & 0x40) << 3)) + 1;
  t.v_retrace_start = crtc_[0x10] | ((ov & 0x04) << 6) | ((ov & 0x80) << 2);
  // Sync ends at the first line after its start whose low 4 bits equal CR11 bits 3-0.
  int end = t.v_retrace_start + 1;
  while ((end & 0x0F) != (crtc_[0x11] & 0x0F)) ++end;
  t.v_retrace_end = end;
  if (t.v_total < 2) t.v_total = 2;
  t.v_display = std::min(t.v_display, t.v_total);
  timing_ = t;
  line_start_.resize(static_cast<size_t>(t.v_total) + 2);
  line_reached_.resize(line_start_.size());
  for (size_t l = 0; l < line_start_.size(); ++l) {
    const i128 scaled = static_cast<i128>(l) * t.line_dots() * cost::kPicosecondsPerSecond;
    line_start_[l] = static_cast<int64_t>(scaled / t.dot_clock_hz);
    line_reached_[l] = static_cast<int64_t>((scaled + t.dot_clock_hz - 1) / t.dot_clock_hz);
  }
  status_until_ = -1;
  line = std::min(line, timing_.v_total - 1);
  frame_start_ = now - line_start_[static_cast<size_t>(line)];
  int w, h;
  output_size(w, h);
  if (w != frame_.width || h != frame_.height) {
    frame_.width = w;
    frame_.height = h;
    // The rows drawn so far were of the old size: the frame starts again, blank.
    frame_.pixels.assign(static_cast<size_t>(w) * h, 0);
    frame_.rgb.assign(colour_ || mixed_ ? static_cast<size_t>(w) * h : 0, 0);
    rows_done_ = 0;
  }
  frame_.text_mode = text_mode();
  lines_drawn_ = std::min(lines_drawn_, line);
  next_line_time_ = line_start_time(lines_drawn_ + 1);
  const int64_t frame_len = line_start_time(timing_.v_total) - frame_start_;
  next_retrace_ = line < timing_.v_retrace_start
                      ? line_start_time(timing_.v_retrace_start)
                      : line_start_time(timing_.v_retrace_start) + frame_len;
}

int64_t Vga::line_start_time(int line) const {
  if (line >= 0 && static_cast<size_t>(line) < line_start_.size()) {
    return frame_start_ + line_start_[static_cast<size_t>(line)];
  }
  return frame_start_ + static_cast<int64_t>(static_cast<i128>(line) * timing_.line_dots() *
                                             cost::kPicosecondsPerSecond / timing_.dot_clock_hz);
}

double Vga::refresh_hz() const {
  return static_cast<double>(timing_.dot_clock_hz) /
         (static_cast<double>(timing_.line_dots()) * timing_.v_total);
}

void Vga::registers_changed(int64_t now) {
  recompute_timing(now);
}

void Vga::reset_raster(int64_t now) {
  frame_start_ = now;
  lines_drawn_ = 0;
  status_until_ = -1;
  recompute_timing(now);
}

int64_t Vga::frame_containing(int64_t now, int64_t& frame_len) const {
  int64_t start = frame_start_;
  frame_len = line_start_time(timing_.v_total) - frame_start_;
  if (now < start) start -= frame_len * ((start - now + frame_len - 1) / frame_len);
  if (now >= start + frame_len) start += frame_len * ((now - start) / frame_len);
  return start;
}

uint8_t Vga::status_at(int64_t now) const {
  if (now >= status_from_ && now < status_until_) return status_cache_;
  return compute_status(now);
}

int64_t Vga::masked_change(int64_t now, uint8_t mask) const {
  status_at(now);
  if (mask & 0x01) return status_until_;
  if (!(mask & 0x08)) return INT64_MAX;
  // Only the retrace bit counts: it changes at the start or the end of the next sync.
  int64_t frame_len;
  const int64_t start = frame_containing(now, frame_len);
  const int64_t sync_start = start + (line_start_time(timing_.v_retrace_start) - frame_start_);
  const int64_t sync_end = start + (line_start_time(timing_.v_retrace_end) - frame_start_);
  if (now < sync_start) return sync_start;
  if (now < sync_end) return sync_end;
  return sync_start + frame_len;
}

uint8_t Vga::compute_status(int64_t now) const {
  int64_t frame_len;
  const int64_t start = frame_containing(now, frame_len);
  const i128 scale = cost::kPicosecondsPerSecond;
  const int64_t dots =
      static_cast<int64_t>(static_cast<i128>(now - start) * timing_.dot_clock_hz / scale);
  const int64_t line_dots = timing_.line_dots();
  const int line = static_cast<int>(dots / line_dots);
  const int dot = static_cast<int>(dots % line_dots);
  const int active = timing_.h_display_chars * timing_.dots_per_char;
  uint8_t s = 0;
  if (line >= timing_.v_retrace_start && line < timing_.v_retrace_end) s |= 0x08;
  if (line >= timing_.v_display || dot >= active) s |= 0x01;
  // The dot at which the next bit changes: the end of the active part or of the line while
  // the picture is drawn, else the next retrace edge or the end of the frame.
  int64_t edge;
  if (line < timing_.v_display) {
    edge = dot < active ? int64_t{line} * line_dots + active : int64_t{line + 1} * line_dots;
  } else if (line < timing_.v_retrace_start) {
    edge = int64_t{timing_.v_retrace_start} * line_dots;
  } else if (line < timing_.v_retrace_end) {
    edge = int64_t{timing_.v_retrace_end} * line_dots;
  } else {
    edge = int64_t{timing_.v_total} * line_dots;
  }
  // First picosecond at which the beam has reached `edge` dots.
  const int64_t until =
      start + static_cast<int64_t>((static_cast<i128>(edge) * scale + timing_.dot_clock_hz - 1) /
                                   timing_.dot_clock_hz);
  status_cache_ = s;
  status_from_ = now;
  status_until_ = std::min(until, start + frame_len);
  return s;
}

// ---------------------------------------------------------------------------------------------
// Scan-out

void Vga::output_size(int& w, int& h) const {
  if (text_mode()) {
    w = timing_.h_display_chars * timing_.dots_per_char;
    h = timing_.v_display;
  } else {
    // 256-colour mode: two dots a pixel; each pixel row scanned (CR09 bits 4-0) + 1 times and
    // twice more with CR09 bit 7.
    const bool wide = (attr_[0x10] & 0x40) != 0;
    w = timing_.h_display_chars * timing_.dots_per_char / (wide ? 2 : 1);
    const int per_row = ((crtc_[0x09] & 0x1F) + 1) * ((crtc_[0x09] & 0x80) ? 2 : 1);
    h = timing_.v_display / per_row;
  }
  w = std::max(w, 1);
  h = std::max(h, 1);
}

void Vga::catch_up(int64_t now) {
  if (now < next_line_time_) return;
  // Roll over into the next frame if the beam has passed the end of this one.
  const int64_t frame_len = line_start_time(timing_.v_total) - frame_start_;
  if (now >= frame_start_ + frame_len) {
    while (lines_drawn_ < timing_.v_display) draw_line(lines_drawn_++);
    frame_start_ += frame_len;
    while (now >= frame_start_ + frame_len) frame_start_ += frame_len;
    lines_drawn_ = 0;
  }
  if (!want_) {
    // Nobody looks at this frame: nothing to draw until the next one begins.
    next_line_time_ = frame_start_ + frame_len;
    return;
  }
  // The lines whose end the beam has reached: those before the line it is in.
  const int64_t t = now - frame_start_;
  while (lines_drawn_ < timing_.v_display &&
         line_reached_[static_cast<size_t>(lines_drawn_) + 1] <= t) {
    draw_line(lines_drawn_++);
  }
  next_line_time_ = lines_drawn_ < timing_.v_display ? line_start_time(lines_drawn_ + 1)
                                                     : frame_start_ + frame_len;
}

void Vga::begin_retrace(Frame& out, bool want_next, bool colour_next) {
  // The retrace of the current frame starts now: every visible line has been drawn.
  catch_up(next_retrace_);
  while (lines_drawn_ < timing_.v_display) draw_line(lines_drawn_++);
  ++frame_count_;
  frame_.number = frame_count_;
  frame_.start_ps = frame_start_;
  frame_.text_mode = text_mode();
  frame_.dac = dac_;
  if (want_) {
    std::swap(out, frame_);
    frame_.width = out.width;
    frame_.height = out.height;
    // Every visible line is drawn anew each frame: the buffers need the size, not zeros.
    frame_.pixels.resize(out.pixels.size());
  } else {
    out.number = frame_.number;
    out.start_ps = frame_.start_ps;
  }
  want_ = want_next;
  colour_ = want_next && colour_next;
  mixed_ = false;
  rows_done_ = 0;
  frame_.rgb.resize(colour_ ? frame_.pixels.size() : 0);
  // The CRTC loads the display start at the start of vertical retrace (CR0C high, CR0D low).
  start_latched_ = static_cast<uint16_t>((crtc_[0x0C] << 8) | crtc_[0x0D]);
  const int64_t frame_len = line_start_time(timing_.v_total) - frame_start_;
  next_retrace_ = next_retrace_ + frame_len;
  // Lines after the visible area are not drawn; the next draw happens in the next frame.
  next_line_time_ = frame_start_ + frame_len;
}

void Vga::set_frame_wanted(bool want, bool colour) {
  want_ = want;
  next_line_time_ = line_start_time(lines_drawn_ + 1);
  colour_ = want && colour;
  mixed_ = false;
  rows_done_ = 0;
  frame_.rgb.assign(colour_ ? frame_.pixels.size() : 0, 0);
}

void Vga::dac_changing() {
  if (!want_ || colour_ || mixed_ || rows_done_ == 0) return;
  // The rows drawn so far keep the old colours, so from now on this frame is kept in colour
  // as well: those rows now, the rest as the beam draws them.
  mixed_ = true;
  frame_.rgb.resize(frame_.pixels.size());
  const size_t w = static_cast<size_t>(frame_.width);
  for (int row = 0; row < rows_done_; ++row) {
    colour_line(frame_.pixels.data() + row * w, frame_.rgb.data() + row * w, frame_.width);
  }
}

void Vga::load_dac(const std::array<uint8_t, 768>& dac, int64_t now) {
  catch_up(now);
  if (dac == dac_) return;
  dac_changing();
  dac_ = dac;
  lut_dirty_ = true;
}

void Vga::draw_line(int line) {
  if (!want_) return;
  int w = frame_.width, h = frame_.height;
  int row;
  if (text_mode()) {
    row = line;
  } else {
    const int per_row = ((crtc_[0x09] & 0x1F) + 1) * ((crtc_[0x09] & 0x80) ? 2 : 1);
    if (line % per_row != 0) return;  // a repeated scan of a row already drawn
    row = line / per_row;
  }
  if (row >= h) return;
  uint8_t* out = frame_.pixels.data() + static_cast<size_t>(row) * w;
  uint32_t* rgb = colour_ || mixed_ ? frame_.rgb.data() + static_cast<size_t>(row) * w : nullptr;
  rows_done_ = row + 1;
  if ((attr_index_ & 0x20) == 0) {
    // Attribute index bit 5 clear: the palette is open for loading and the screen shows the
    // overscan colour.
    std::fill(out, out + w, attr_[0x11]);
  } else if (text_mode()) {
    draw_text_line(line, out, rgb);
    return;
  } else {
    draw_graphics_line(row, out);
  }
  if (rgb) colour_line(out, rgb, w);
}

void Vga::colour_line(const uint8_t* in, uint32_t* rgb, int w) {
  if (lut_dirty_) {
    dac_colours(dac_, lut_);
    lut_dirty_ = false;
  }
  const uint32_t* __restrict lut = lut_.data();
  const uint8_t* __restrict src = in;
  uint32_t* __restrict dst = rgb;
  for (int x = 0; x < w; ++x) dst[x] = lut[src[x]];
}

void Vga::draw_graphics_line(int row, uint8_t* out) {
  const int w = frame_.width;
  const uint32_t pitch = crtc_[0x13] * 2u;  // memory address units per row
  const bool dword = (crtc_[0x14] & 0x40) != 0;
  const bool byte_mode = (crtc_[0x17] & 0x40) != 0;
  const uint32_t ma = start_latched_ + pitch * static_cast<uint32_t>(row);
  // 256-colour panning shifts by pel/2 pixels; each address gives four pixels, one per plane.
  const int pan = (attr_[0x13] & 7) >> 1;
  const int groups = (w + pan + 3) / 4;
  // The widest line the CRTC can scan: 256 characters of 9 dots, plus the panning.
  uint8_t line[256 * 9 + 8];
  int groups_done = 0;
  const uint8_t* p0 = planes_[0].data();
  const uint8_t* p1 = planes_[1].data();
  const uint8_t* p2 = planes_[2].data();
  const uint8_t* p3 = planes_[3].data();
  const int wrap_bit = (crtc_[0x17] & 0x20) ? 15 : 13;
  const uint32_t first = ma & 0xFFFF;
  if (byte_mode && !dword && groups <= 256 && first + static_cast<uint32_t>(groups) <= 0x10000) {
    // Byte addressing without a wrap (unchained 256-colour modes): the four planes' bytes side
    // by side, a loop the compiler turns into vector code.
    const uint8_t* __restrict q0 = p0 + first;
    const uint8_t* __restrict q1 = p1 + first;
    const uint8_t* __restrict q2 = p2 + first;
    const uint8_t* __restrict q3 = p3 + first;
    uint8_t* __restrict o = line;
    for (int g = 0; g < groups; ++g) {
      o[4 * g] = q0[g];
      o[4 * g + 1] = q1[g];
      o[4 * g + 2] = q2[g];
      o[4 * g + 3] = q3[g];
    }
    groups_done = groups;
  }
  for (int g = groups_done; g < groups; ++g) {
    uint32_t addr = ma + static_cast<uint32_t>(g);
    if (dword)
      addr <<= 2;
    else if (!byte_mode)
      addr = (addr << 1) | ((addr >> wrap_bit) & 1);
    addr &= 0xFFFF;
    uint8_t* o = line + 4 * g;
    o[0] = p0[addr];
    o[1] = p1[addr];
    o[2] = p2[addr];
    o[3] = p3[addr];
  }
  std::memcpy(out, line + pan, static_cast<size_t>(std::min(w, 4 * groups - pan)));
  if (pel_mask_ != 0xFF)
    for (int x = 0; x < w; ++x) out[x] &= pel_mask_;
}

void Vga::draw_text_line(int line, uint8_t* out, uint32_t* rgb) {
  const int cell_h = (crtc_[0x09] & 0x1F) + 1;
  const int text_row = line / cell_h;
  const int glyph_line = line % cell_h;
  const uint32_t pitch = crtc_[0x13] * 2u;
  const uint32_t ma0 = start_latched_ + pitch * static_cast<uint32_t>(text_row);
  const int cw = timing_.dots_per_char;
  const bool blink_enabled = (attr_[0x10] & 0x08) != 0;
  const bool blink_on = ((frame_count_ >> 4) & 1) == 0;   // characters: 16 frames on, 16 off
  const bool cursor_on = ((frame_count_ >> 3) & 1) == 0;  // cursor: 8 frames on, 8 off
  const uint32_t cursor = (crtc_[0x0E] << 8) | crtc_[0x0F];
  const int cur_start = crtc_[0x0A] & 0x1F, cur_end = crtc_[0x0B] & 0x1F;
  const bool cursor_line = (crtc_[0x0A] & 0x20) == 0 && cur_start <= cur_end &&
                           glyph_line >= cur_start && glyph_line <= cur_end && cursor_on;
  const int underline = crtc_[0x14] & 0x1F;
  auto colour_of = [&](int attribute_colour) {
    // Attribute colour -> palette register -> DAC index (with AC 14h and AC 10h bit 7).
    uint8_t v = attr_[attribute_colour & 0x0F] & 0x3F;
    uint8_t hi = static_cast<uint8_t>((attr_[0x14] & 0x0C) << 4);
    if (attr_[0x10] & 0x80) v = static_cast<uint8_t>((v & 0x0F) | ((attr_[0x14] & 0x03) << 4));
    return static_cast<uint8_t>((hi | v) & pel_mask_);
  };
  // Never wider than the frame, whatever the registers say.
  const int cols = std::min(timing_.h_display_chars, frame_.width / cw);
  for (int col = 0; col < cols; ++col) {
    const uint32_t ma = ma0 + static_cast<uint32_t>(col);
    const uint32_t addr = (ma << 1) & 0xFFFF;
    const uint8_t ch = planes_[0][addr];
    const uint8_t at = planes_[1][addr];
    int fg = at & 0x0F;
    int bg = blink_enabled ? (at >> 4) & 7 : at >> 4;
    uint8_t bits = glyph_line < 16 ? kVgaFont[ch][glyph_line] : 0;
    if (blink_enabled && (at & 0x80) && !blink_on) bits = 0;
    if ((at & 0x77) == 0x01 && glyph_line == underline) bits = 0xFF;
    if (cursor_line && ma == cursor) bits = 0xFF;
    const uint8_t f = colour_of(fg), b = colour_of(bg);
    uint8_t* o = out + col * cw;
    for (int i = 0; i < 8; ++i) o[i] = (bits & (0x80 >> i)) ? f : b;
    if (cw == 9) {
      const bool line_graphics = (attr_[0x10] & 0x04) && ch >= 0xC0 && ch <= 0xDF;
      o[8] = (line_graphics && (bits & 1)) || (cursor_line && ma == cursor) ? f : b;
    }
  }
  if (rgb) colour_line(out, rgb, frame_.width);
}

// ---------------------------------------------------------------------------------------------
// Ports

uint8_t Vga::read_port(uint16_t port, int64_t now) {
  switch (port) {
    case 0x3C0:
      return attr_index_;
    case 0x3C1:
      return attr_[attr_index_ & 0x1F];
    case 0x3C4:
      return seq_index_;
    case 0x3C5:
      return seq_[seq_index_ & 7];
    case 0x3C6:
      return pel_mask_;
    case 0x3C7:
      return dac_reading_ ? 0x03 : 0x00;
    case 0x3C8:
      return dac_write_index_;
    case 0x3C9: {
      const uint8_t v = dac_[3 * dac_read_index_ + dac_step_];
      if (++dac_step_ == 3) {
        dac_step_ = 0;
        ++dac_read_index_;
      }
      return v;
    }
    case 0x3CC:
      return misc_;
    case 0x3CE:
      return gc_index_;
    case 0x3CF:
      return gc_[gc_index_ & 0x0F];
    case 0x3D4:
      return crtc_index_;
    case 0x3D5:
      return crtc_[crtc_index_ & 0x1F];
    case 0x3DA:
      // Reading input status 1 also puts the attribute controller's flip-flop back to index.
      attr_flipflop_data_ = false;
      return status_at(now);
    default:
      return 0xFF;
  }
}

void Vga::write_port(uint16_t port, uint8_t value, int64_t now) {
  switch (port) {
    case 0x3C0:
      if (!attr_flipflop_data_) {
        if ((value & 0x20) != (attr_index_ & 0x20)) catch_up(now);  // blanks or unblanks
        attr_index_ = value & 0x3F;
      } else {
        const int i = attr_index_ & 0x1F;
        if (i <= 0x14) {
          catch_up(now);
          attr_[i] = value;
          if (i == 0x10) recompute_timing(now);
        }
      }
      attr_flipflop_data_ = !attr_flipflop_data_;
      return;
    case 0x3C2:
      misc_ = value;
      recompute_timing(now);
      return;
    case 0x3C4:
      seq_index_ = value;
      return;
    case 0x3C5: {
      const int i = seq_index_ & 7;
      seq_[i] = value;
      if (i == 1) recompute_timing(now);
      return;
    }
    case 0x3C6:
      catch_up(now);
      pel_mask_ = value;
      return;
    case 0x3C7:
      // The read index; the write index follows one entry later, as on the hardware.
      dac_read_index_ = value;
      dac_write_index_ = static_cast<uint8_t>(value + 1);
      dac_step_ = 0;
      dac_reading_ = true;
      return;
    case 0x3C8:
      dac_write_index_ = value;
      dac_read_index_ = static_cast<uint8_t>(value - 1);
      dac_step_ = 0;
      dac_reading_ = false;
      return;
    case 0x3C9: {
      catch_up(now);
      uint8_t& c = dac_[3 * dac_write_index_ + dac_step_];
      if (c != (value & 0x3F)) {
        dac_changing();
        c = value & 0x3F;  // the DAC keeps 6 bits
        lut_dirty_ = true;
      }
      if (++dac_step_ == 3) {
        dac_step_ = 0;
        ++dac_write_index_;
      }
      return;
    }
    case 0x3CE:
      gc_index_ = value;
      return;
    case 0x3CF:
      gc_[gc_index_ & 0x0F] = value;
      if ((gc_index_ & 0x0F) == 6) catch_up(now);
      return;
    case 0x3D4:
      crtc_index_ = value;
      return;
    case 0x3D5: {
      const int i = crtc_index_ & 0x1F;
      if (i > 0x18) return;
      // CR11 bit 7 protects CR00-CR07, all but the line-compare bit 8 in CR07.
      if ((crtc_[0x11] & 0x80) && i <= 7) {
        if (i == 7) crtc_[7] = static_cast<uint8_t>((crtc_[7] & ~0x10) | (value & 0x10));
        return;
      }
      catch_up(now);
      crtc_[i] = value;
      switch (i) {
        case 0x00:
        case 0x01:
        case 0x06:
        case 0x07:
        case 0x09:
        case 0x10:
        case 0x11:
        case 0x12:
          recompute_timing(now);
          break;
        default:
          break;
      }
      return;
    }
    default:
      return;
  }
}

// ---------------------------------------------------------------------------------------------
// Memory

bool Vga::map_address(uint32_t addr, uint32_t& offset, int& plane) const {
  // Graphics controller misc (GC 06h) bits 3-2 select the CPU window.
  uint32_t base, size;
  switch ((gc_[6] >> 2) & 3) {
    case 0:
      base = 0x00000;
      size = 0x20000;
      break;
    case 1:
      base = 0x00000;
      size = 0x10000;
      break;
    case 2:
      base = 0x10000;
      size = 0x08000;
      break;
    default:
      base = 0x18000;
      size = 0x08000;
      break;
  }
  if (addr < base || addr >= base + size) return false;
  const uint32_t a = addr - base;
  if (seq_[4] & 0x08) {
    // Chain-4: the low two address bits pick the plane, the rest address it.
    plane = static_cast<int>(a & 3);
    offset = a & 0xFFFC;
  } else if ((seq_[4] & 0x04) == 0) {
    // Odd/even: even addresses in planes 0 and 2, odd ones in planes 1 and 3.
    plane = static_cast<int>(a & 1);
    offset = a & 0xFFFE;
  } else {
    plane = -1;  // planar: the map mask decides
    offset = a & 0xFFFF;
  }
  return true;
}

uint8_t Vga::read_mem(uint32_t addr, int64_t now) {
  (void)now;
  uint32_t off;
  int plane;
  if (!map_address(addr, off, plane)) return 0xFF;
  // Every read loads the four latches from the addressed offset.
  for (int p = 0; p < 4; ++p) latch_[p] = planes_[p][off];
  if (plane < 0) plane = gc_[4] & 3;  // read map select
  return planes_[plane][off];
}

void Vga::write_planes(uint32_t off, int plane, uint8_t value) {
  uint8_t mask = seq_[2] & 0x0F;
  // Chain-4 writes the one addressed plane; odd/even the even (0, 2) or odd (1, 3) pair.
  if (plane >= 0)
    mask &= static_cast<uint8_t>((seq_[4] & 0x08) ? (1 << plane) : (plane ? 0x0A : 0x05));
  const int mode = gc_[5] & 3;
  if (mode == 1) {
    for (int p = 0; p < 4; ++p)
      if (mask & (1 << p)) planes_[p][off] = latch_[p];
    return;
  }
  const uint8_t bit_mask = gc_[8];
  const int rot = gc_[3] & 7;
  const int func = (gc_[3] >> 3) & 3;
  uint8_t v = static_cast<uint8_t>((value >> rot) | (value << ((8 - rot) & 7)));
  for (int p = 0; p < 4; ++p) {
    if (!(mask & (1 << p))) continue;
    uint8_t d;
    if (mode == 2) {
      d = (value & (1 << p)) ? 0xFF : 0x00;
    } else {
      d = (gc_[1] & (1 << p)) ? ((gc_[0] & (1 << p)) ? 0xFF : 0x00) : v;
    }
    switch (func) {
      case 1:
        d &= latch_[p];
        break;
      case 2:
        d |= latch_[p];
        break;
      case 3:
        d ^= latch_[p];
        break;
      default:
        break;
    }
    const uint8_t bm = mode == 3 ? static_cast<uint8_t>(bit_mask & v) : bit_mask;
    planes_[p][off] = static_cast<uint8_t>((d & bm) | (latch_[p] & ~bm));
  }
}

void Vga::write_mem(uint32_t addr, uint8_t value, int64_t now) {
  uint32_t off;
  int plane;
  if (!map_address(addr, off, plane)) return;
  catch_up(now);
  write_planes(off, plane, value);
}

void Vga::write_block(uint32_t addr, const uint8_t* src, uint32_t count, int64_t now) {
  catch_up(now);
  uint32_t off;
  int plane;
  // Write mode 0 with nothing in the way (no rotate, set/reset, logic or bit mask) and planar
  // addressing: each byte goes straight to the planes the map mask enables.
  const bool plain = (gc_[5] & 3) == 0 && (gc_[3] & 0x1F) == 0 && (gc_[1] & 0x0F) == 0 &&
                     gc_[8] == 0xFF && (seq_[4] & 0x0C) == 0x04;
  if (plain && map_address(addr, off, plane) && off + count <= 65536) {
    uint32_t last_off;
    if (map_address(addr + count - 1, last_off, plane) && last_off == off + count - 1) {
      const uint8_t mask = seq_[2] & 0x0F;
      for (int p = 0; p < 4; ++p)
        if (mask & (1 << p)) std::memcpy(&planes_[p][off], src, count);
      return;
    }
  }
  for (uint32_t i = 0; i < count; ++i) write_mem(addr + i, src[i], now);
}

void Vga::fill_block(uint32_t addr, uint8_t value, uint32_t count, int64_t now) {
  catch_up(now);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t off;
    int plane;
    if (map_address(addr + i, off, plane)) write_planes(off, plane, value);
  }
}

void Vga::copy_block(uint32_t dst, uint32_t src, uint32_t count, int64_t now) {
  catch_up(now);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t v = read_mem(src + i, now);
    uint32_t off;
    int plane;
    if (map_address(dst + i, off, plane)) write_planes(off, plane, v);
  }
}

// ---------------------------------------------------------------------------------------------
// Text screen

// The plane offset of a cell of the page shown: characters in plane 0, attributes in plane 1.
uint32_t Vga::text_cell_address(int row, int col) const {
  const uint32_t start = (crtc_[0x0C] << 8) | crtc_[0x0D];
  const uint32_t ma =
      start + crtc_[0x13] * 2u * static_cast<uint32_t>(row) + static_cast<uint32_t>(col);
  return (ma << 1) & 0xFFFF;
}

uint8_t Vga::text_cell_char(int row, int col) const {
  return planes_[0][text_cell_address(row, col)];
}

uint8_t Vga::text_cell_attr(int row, int col) const {
  return planes_[1][text_cell_address(row, col)];
}

}  // namespace pc
