// The C API's calls that need no machine: the host's own code for what the page and the
// desktop window share, so that the page places, colours, saves and maps exactly as the window
// does. Where the picture goes in its box and which driver point the pointer over it is, a
// frame's colours, a frame as a PNG screenshot, which PC key a host key is and which keys the
// window keeps for itself. Each checks every value it is handed, as c_api.cpp does: a value
// out of its range, a missing or misaligned buffer, or buffers that share bytes are refused with
// VUX_BAD_VALUE, and nothing is read or written.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/key_map.h"
#include "host/picture/colour.h"
#include "host/picture/layout.h"
#include "host/png.h"
#include "pc/frame.h"
#include "pc/keys.h"
#include "web/c_api.h"
#include "web/c_api_checks.h"

namespace {

using web::is_array;
using web::is_buffer;
using web::overlap;

// The largest box, picture and mouse range taken, in pixels; and the largest frame.
constexpr int kMaxSide = 1 << 16;
constexpr int kMaxFrameSide = 4096;

bool is_frame_size(int width, int height) {
  return width >= 1 && height >= 1 && width <= kMaxFrameSide && height <= kMaxFrameSide;
}

size_t pixel_count(int width, int height) {
  return static_cast<size_t>(width) * static_cast<size_t>(height);
}

// The last PNG made, for the page to copy.
std::vector<uint8_t> g_png;

}  // namespace

extern "C" {

// Where a frame_w x frame_h frame goes in a box of box_w x box_h pixels, as the window places it
// in its own: the largest 4:3 area that fits, centred, and the whole multiples that fill it
// before at most one linear step. Writes to `out` the area's x, y, width and height, the
// multiples across and down, and 1 when they fill the area exactly (no linear step), else 0.
// VUX_BAD_VALUE for a box below zero (an empty one is taken as one pixel) or a frame below one
// pixel, either over 65536 pixels, or no `out`.
VUX_EXPORT int vux_layout_picture(int box_w, int box_h, int frame_w, int frame_h, int* out) {
  if (box_w < 0 || box_h < 0 || box_w > kMaxSide || box_h > kMaxSide || frame_w < 1 ||
      frame_h < 1 || frame_w > kMaxSide || frame_h > kMaxSide || !is_array(out)) {
    return VUX_BAD_VALUE;
  }
  const host::PictureLayout l = host::layout_picture(box_w, box_h, frame_w, frame_h);
  const int values[] = {l.picture.x, l.picture.y, l.picture.w,    l.picture.h,
                        l.scale_x,   l.scale_y,   l.exact ? 1 : 0};
  std::copy(std::begin(values), std::end(values), out);
  return VUX_OK;
}

// The host's pointer at (px, py) in a picture of w x h pixels (from its top left) as a point of
// the mouse driver's range_w x range_h range, held to it, as the window's pointer is. Writes its
// x and y to `out`. Any point is taken; VUX_BAD_VALUE for a picture below zero (an empty one is
// taken as one pixel) or over 65536 pixels, a range below one or over 65536, or no `out`.
VUX_EXPORT int vux_picture_to_driver(int px, int py, int w, int h, int range_w, int range_h,
                                     int* out) {
  if (w < 0 || h < 0 || w > kMaxSide || h > kMaxSide || range_w < 1 || range_h < 1 ||
      range_w > kMaxSide || range_h > kMaxSide || !is_array(out)) {
    return VUX_BAD_VALUE;
  }
  host::picture_to_driver({0, 0, w, h}, px, py, range_w, range_h, out[0], out[1]);
  return VUX_OK;
}

// A frame's colours as a canvas takes them, width x height pixels of red, green, blue and 255,
// each row in the DAC the beam drew it with: `pixels`, its width x height DAC indices; `bands`
// DAC bands, the rows of band i ending before band_ends[i] (in rising order, from 1 to the
// height); `dacs`, bands + 1 DACs of 768 bytes (6-bit red, green, blue), each band's and then
// the one the rows below the last band were drawn with (the frame's own). Writes to `out`
// (4-byte aligned). VUX_BAD_VALUE for a width or height below 1 or over 4096, bands below zero
// or ends out of order, a buffer missing or misaligned, or `out` over any of the others.
VUX_EXPORT int vux_frame_colours(const uint8_t* pixels, int width, int height, const uint8_t* dacs,
                                 const int* band_ends, int bands, uint8_t* out) {
  if (!is_frame_size(width, height) || bands < 0 || bands > height || !pixels || !dacs ||
      (bands > 0 && !is_array(band_ends)) || !is_array(reinterpret_cast<uint32_t*>(out))) {
    return VUX_BAD_VALUE;
  }
  const size_t count = pixel_count(width, height), dac_bytes = 768 * (size_t(bands) + 1);
  if (overlap(out, 4 * count, pixels, count) || overlap(out, 4 * count, dacs, dac_bytes) ||
      overlap(out, 4 * count, band_ends, sizeof(int) * size_t(bands))) {
    return VUX_BAD_VALUE;
  }
  std::vector<pc::Frame::DacBand> list(static_cast<size_t>(bands));
  for (int b = 0, previous = 0; b < bands; ++b) {
    if (band_ends[b] <= previous || band_ends[b] > height) return VUX_BAD_VALUE;
    previous = list[size_t(b)].end_row = band_ends[b];
    std::copy_n(dacs + 768 * size_t(b), 768, list[size_t(b)].dac.begin());
  }
  pc::DacTable dac;
  std::copy_n(dacs + 768 * size_t(bands), 768, dac.begin());
  // Kept from call to call: the page colours every frame it shows.
  static host::FramePalettes palettes;
  palettes.take(height, dac, list, host::ColourOrder::kRgbaBytes);
  auto* words = reinterpret_cast<uint32_t*>(out);
  for (int y = 0; y < height; ++y) {
    const size_t row = size_t(y) * size_t(width);
    host::colour_row(pixels + row, palettes.row(y), 0, width, words + row);
  }
  return VUX_OK;
}

// A frame as the native runner's --screenshot saves it: an 8-bit indexed PNG of its width x
// height DAC indices at `pixels`, with the 256 entries of the DAC at `dac` (768 bytes) as its
// palette. Returns its size, its bytes at vux_png() until the next call; VUX_BAD_VALUE for a
// width or height below 1 or over 4096, a buffer missing, or when it could not be made.
VUX_EXPORT int vux_indexed_png(const uint8_t* pixels, int width, int height, const uint8_t* dac) {
  g_png.clear();
  if (!is_frame_size(width, height) || !pixels || !dac) return VUX_BAD_VALUE;
  pc::DacTable table;
  std::copy_n(dac, table.size(), table.begin());
  std::string why;
  g_png = host::indexed_png(width, height, {pixels, pixel_count(width, height)}, table, why);
  return g_png.empty() ? VUX_BAD_VALUE : static_cast<int>(g_png.size());
}
VUX_EXPORT const uint8_t* vux_png() {
  return g_png.data();
}

// The PC key (vux_key) in the place of the host key `code`, named as KeyboardEvent.code names
// it ("KeyA", "Digit1", "Numpad7", ...), with `typed`, the character it types (0 for none),
// picking the letter: the window's own mapping (host/key_map.h). -1 for a key the PC lacks, no
// code, or a character outside Unicode.
VUX_EXPORT int vux_pc_key(const char* code, int typed) {
  if (!code || typed < 0 || typed > 0x10FFFF) return -1;
  const auto key = host::pc_key(code, static_cast<char32_t>(typed));
  return key ? static_cast<int>(*key) : -1;
}

// The name of the PC key `key` (vux_key_named's), or null for a number that is no key.
VUX_EXPORT const char* vux_key_name(int key) {
  static std::string name;
  if (key < 0 || key > static_cast<int>(pc::Key::kNumLock)) return nullptr;
  name = pc::key_name(static_cast<pc::Key>(key));
  return name.c_str();
}

// Which of the keys the window keeps for itself the host key `code` is with the modifiers
// `mods` (VUX_SHIFT, VUX_CTRL, VUX_ALT) held: a VuxHostKey, VUX_HOST_NONE for one that is the
// program's. VUX_BAD_VALUE for no code or other bits in `mods`.
VUX_EXPORT int vux_host_key(const char* code, int mods) {
  if (!code || (mods & ~(VUX_SHIFT | VUX_CTRL | VUX_ALT)) != 0) return VUX_BAD_VALUE;
  const host::KeyModifiers m{.shift = (mods & VUX_SHIFT) != 0,
                             .ctrl = (mods & VUX_CTRL) != 0,
                             .alt = (mods & VUX_ALT) != 0};
  using enum host::HostKey;
  static constexpr std::pair<host::HostKey, VuxHostKey> kNumbers[] = {
      {kNone, VUX_HOST_NONE},
      {kToggleFullscreen, VUX_HOST_FULLSCREEN},
      {kScreenshot, VUX_HOST_SCREENSHOT},
      {kRecord, VUX_HOST_RECORD},
      {kInsideView, VUX_HOST_INSIDE_VIEW},
      {kPause, VUX_HOST_PAUSE},
      {kStep, VUX_HOST_STEP},
      {kMute, VUX_HOST_MUTE},
      {kVolumeUp, VUX_HOST_VOLUME_UP},
      {kVolumeDown, VUX_HOST_VOLUME_DOWN},
  };
  // Every one of the window's keys has its number (the last is kVolumeDown).
  static_assert(std::size(kNumbers) == static_cast<size_t>(kVolumeDown) + 1);
  const host::HostKey key = host::host_key(code, m);
  for (const auto& [k, number] : kNumbers) {
    if (k == key) return number;
  }
  return VUX_HOST_NONE;
}

}  // extern "C"
