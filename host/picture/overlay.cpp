/*
 * Turns short texts into sprites and lays them over the picture: a passing message at the bottom
 * left, and a red light with a running length at the top right while something is recorded. The
 * calls on OnScreenMessages only store text and times; sprites() works out from the time it is
 * given what shows, where and how strongly. It gets each image from box(), which wraps the text
 * and has text_box() draw it again only when something about it has changed. Sprite pixels carry
 * straight alpha, and a separate opacity fades them without a new drawing; blend_sprite() and
 * premultiplied() both multiply the two.
 */
#include "host/picture/overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/text.h"
#include "pc/font.h"

namespace host {

namespace {

constexpr int kGlyphW = 8, kGlyphH = 16;
// These colours are 0xAARRGGBB with straight alpha, so B4h makes the box 180/255 opaque.
constexpr uint32_t kText = 0xFFFFFFFF;
constexpr uint32_t kInfoBack = 0xB4101010;   // dark, and the picture shows through
constexpr uint32_t kErrorBack = 0xD0801818;  // dark red
constexpr uint32_t kLight = 0xFFE02020;

// The character code of the PC's font that draws `c`, or '?'.
uint8_t font_code(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<uint8_t>(c);
  // Only the upper half of the table is searched, so control characters and 7Fh end up as '?'.
  for (int code = 0x80; code < 256; ++code) {
    if (pc::kCodePage437[code] == c) return static_cast<uint8_t>(code);
  }
  return '?';
}

std::vector<uint8_t> font_codes(std::string_view text) {
  std::vector<uint8_t> codes;
  while (!text.empty()) {
    if (const auto c = next_utf8(text)) {
      codes.push_back(font_code(*c));
    } else {
      // One byte is dropped by hand here, or the loop would stay at a malformed byte for good.
      codes.push_back('?');
      text.remove_prefix(1);
    }
  }
  return codes;
}

// The first `n` characters of UTF-8 text (a byte that is not UTF-8 counts as one).
std::string first_characters(std::string_view text, size_t n) {
  const std::string_view all = text;
  for (size_t i = 0; i < n && !text.empty(); ++i) {
    if (!next_utf8(text)) text.remove_prefix(1);
  }
  // What is left of `text` is the tail, so the difference in size is the byte length of the
  // characters taken.
  return std::string(all.substr(0, all.size() - text.size()));
}

// The characters of UTF-8 text (a byte that is not UTF-8 counts as one).
size_t characters(std::string_view text) {
  size_t n = 0;
  for (; !text.empty(); ++n) {
    if (!next_utf8(text)) text.remove_prefix(1);
  }
  return n;
}

// Text in lines of at most `most` characters, broken at blanks where it can and inside a word
// longer than a line.
std::vector<std::string> wrapped(std::string_view text, size_t most) {
  // `most` must be at least 1, or a long word would never get shorter; box() passes 4 or more.
  // Text that fits is returned untouched, while wrapped text loses doubled blanks. With 4 a line,
  // "ab cdefghi" becomes "ab c", "defg", "hi".
  if (characters(text) <= most) return {std::string(text)};
  std::vector<std::string> lines(1);
  size_t length = 0;  // of the last line
  while (!text.empty()) {
    const size_t blank = text.find(' ');
    std::string_view word = text.substr(0, blank);
    text = blank == std::string_view::npos ? std::string_view{} : text.substr(blank + 1);
    while (!word.empty()) {
      const size_t used = length + (length > 0);  // with the blank before the word
      const size_t room = used < most ? most - used : 0;
      const size_t size = characters(word);
      if (size <= room) {
        if (length > 0) lines.back() += ' ';
        lines.back() += word;
        length += size + (length > 0);
        break;
      }
      // The word fits on a line of its own, so it is tried again on a fresh one instead of being
      // split.
      if (length > 0 && size <= most) {
        lines.emplace_back();
        length = 0;
        continue;
      }
      // Longer than a line: as much as there is room for, then the rest.
      const std::string part = first_characters(word, room);
      if (length > 0) lines.back() += ' ';
      lines.back() += part;
      word.remove_prefix(part.size());
      lines.emplace_back();
      length = 0;
    }
  }
  return lines;
}

// `top` (straight alpha `a` of 255) over `under`, both straight 0xAARRGGBB.
uint32_t over(uint32_t top, uint32_t a, uint32_t under) {
  const uint32_t ua = under >> 24;
  // The result is straight alpha too, so the weighted colours are divided by the combined alpha
  // below.
  const uint32_t out_a = a + ua * (255 - a) / 255;
  if (out_a == 0) return 0;
  uint32_t out = out_a << 24;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t t = (top >> shift) & 0xFF, u = (under >> shift) & 0xFF;
    const uint32_t c = (t * a + u * ua * (255 - a) / 255) / out_a;
    // The alpha was rounded down, so the quotient can pass 255 and would spill into the next
    // channel: two white pixels of alpha 1 give 509.
    out |= std::min<uint32_t>(c, 255) << shift;
  }
  return out;
}

struct BoxMetrics {
  int pad_x, pad_y, light, gap;
  explicit BoxMetrics(int scale)
      : pad_x(6 * scale), pad_y(3 * scale), light(10 * scale), gap(5 * scale) {}
  // With `chars` 0 this is the part of the width that text cannot use, which box() subtracts to
  // find its room. Ten characters with the light at scale 1 take 12 + 15 + 80 = 107 pixels.
  int width(size_t chars, int scale, bool with_light) const {
    return 2 * pad_x + (with_light ? light + gap : 0) + static_cast<int>(chars) * kGlyphW * scale;
  }
};

}  // namespace

// Compares ids instead of pixels. That works because box() gives a sprite a new id each time it
// draws one.
bool same_overlay(const Overlay& a, const Overlay& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const OverlaySprite& x, const OverlaySprite& y) {
                      return x.id == y.id && x.at == y.at && x.opacity == y.opacity;
                    });
}

Rect intersection(const Rect& a, const Rect& b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  // Rectangles that only touch count as apart, and the size is set to 0 so that it never goes
  // negative.
  if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
  return {x0, y0, x1 - x0, y1 - y0};
}

std::string recording_length(int64_t ms) {
  // Negative lengths count as 0 and part seconds are dropped: 65,999 ms reads "1:05", 3,725,000 ms
  // "1:02:05".
  const int64_t s = std::max<int64_t>(ms, 0) / 1000;
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(s / 60),
                  static_cast<long long>(s % 60));
  }
  return text;
}

int overlay_scale(int picture_h) {
  // The dots grow to 2 at a picture height of 600 and to 3 at 960.
  return std::max(1, (picture_h + 120) / 360);
}

OverlaySprite text_box(std::string_view text, int scale, MessageTone tone, bool light) {
  scale = std::max(scale, 1);
  std::vector<std::vector<uint8_t>> lines;
  size_t widest = 0;
  // The `<=` gives empty text one blank line, and likewise text that ends in a line break.
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(font_codes(text.substr(at, end - at)));
    widest = std::max(widest, lines.back().size());
    at = end + 1;
  }
  const BoxMetrics m(scale);
  const int line_h = kGlyphH * scale;
  OverlaySprite s;
  // The box is placed at the origin; sprites() moves its own copy into position.
  s.at = {0, 0, m.width(widest, scale, light),
          static_cast<int>(lines.size()) * line_h + 2 * m.pad_y};
  auto pixels = std::make_shared<std::vector<uint32_t>>(
      static_cast<size_t>(s.at.w) * static_cast<size_t>(s.at.h),
      tone == MessageTone::kError ? kErrorBack : kInfoBack);
  auto pixel = [&](int x, int y) -> uint32_t& {
    return (*pixels)[static_cast<size_t>(y) * static_cast<size_t>(s.at.w) + static_cast<size_t>(x)];
  };
  int x0 = m.pad_x;
  if (light) {
    // A disc beside the first line, its edge smoothed by how much of each pixel it covers.
    const double r = m.light / 2.0, cx = x0 + r, cy = m.pad_y + line_h / 2.0;
    for (int y = 0; y < s.at.h; ++y) {
      for (int x = x0; x < x0 + m.light; ++x) {
        const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
        // Distance is taken from the pixel's centre: full cover up to r - 0.5, half at r, none
        // from r + 0.5.
        const double cover = std::clamp(r - d + 0.5, 0.0, 1.0);
        if (cover > 0) {
          pixel(x, y) = over(kLight, static_cast<uint32_t>(cover * 255 + 0.5), pixel(x, y));
        }
      }
    }
    x0 += m.light + m.gap;
  }
  for (size_t line = 0; line < lines.size(); ++line) {
    const int y0 = m.pad_y + static_cast<int>(line) * line_h;
    for (size_t i = 0; i < lines[line].size(); ++i) {
      const uint8_t* glyph = pc::kVgaFont[lines[line][i]];
      const int gx = x0 + static_cast<int>(i) * kGlyphW * scale;
      for (int row = 0; row < kGlyphH; ++row) {
        for (int col = 0; col < kGlyphW; ++col) {
          // Each glyph row is one byte with its leftmost dot in the top bit.
          if (!(glyph[row] & (0x80 >> col))) continue;
          for (int dy = 0; dy < scale; ++dy) {
            for (int dx = 0; dx < scale; ++dx) {
              pixel(gx + col * scale + dx, y0 + row * scale + dy) = kText;
            }
          }
        }
      }
    }
  }
  s.pixels = std::move(pixels);
  return s;
}

// `dst` points at the pixel that stands at (dst_x, dst_y) in the sprite's coordinates, and `pitch`
// counts pixels, not bytes. The clip must lie inside the destination, as nothing else bounds the
// writes.
void blend_sprite(const OverlaySprite& sprite, uint32_t* dst, int pitch, int dst_x, int dst_y,
                  const Rect& clip) {
  const int x0 = std::max(sprite.at.x, clip.x), y0 = std::max(sprite.at.y, clip.y);
  const int x1 = std::min(sprite.at.x + sprite.at.w, clip.x + clip.w);
  const int y1 = std::min(sprite.at.y + sprite.at.h, clip.y + clip.h);
  for (int y = y0; y < y1; ++y) {
    // Both row pointers are shifted back by their left edge, so the same x indexes source and
    // destination.
    const uint32_t* from =
        sprite.pixels->data() + static_cast<ptrdiff_t>(y - sprite.at.y) * sprite.at.w - sprite.at.x;
    uint32_t* to = dst + static_cast<ptrdiff_t>(y - dst_y) * pitch - dst_x;
    for (int x = x0; x < x1; ++x) {
      const uint32_t a = (from[x] >> 24) * sprite.opacity / 255;
      if (a == 0) continue;
      uint32_t out = 0;
      for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t t = (from[x] >> shift) & 0xFF, u = (to[x] >> shift) & 0xFF;
        // Adding 127 rounds to the nearest value. The destination's top byte ends up 0 wherever a
        // pixel is blended.
        out |= ((t * a + u * (255 - a) + 127) / 255) << shift;
      }
      to[x] = out;
    }
  }
}

std::vector<uint32_t> premultiplied(const OverlaySprite& sprite) {
  std::vector<uint32_t> out(sprite.pixels->size());
  for (size_t i = 0; i < out.size(); ++i) {
    const uint32_t p = (*sprite.pixels)[i];
    const uint32_t a = (p >> 24) * sprite.opacity / 255;
    uint32_t v = a << 24;
    for (int shift = 0; shift <= 16; shift += 8) {
      // Colours are scaled by the final alpha, opacity included: at full opacity the dark box
      // B4101010h becomes B40B0B0Bh.
      v |= (((p >> shift) & 0xFF) * a + 127) / 255 << shift;
    }
    out[i] = v;
  }
  return out;
}

void OnScreenMessages::say(std::string text, Clock::time_point now, MessageTone tone) {
  // A new message replaces the old one at once and restarts its time, even in the middle of a
  // fade.
  message_ = std::move(text);
  tone_ = tone;
  said_ = now;
}

void OnScreenMessages::recording(const std::string& name, int64_t length_ms,
                                 Clock::time_point now) {
  // May be called again and again with a growing length; only a new name, or a start after a stop,
  // brings the name back into the box.
  if (!recording_ || *recording_ != name) recording_since_ = now;
  recording_ = name;
  recording_ms_ = length_ms;
}

void OnScreenMessages::recording_stopped() {
  recording_.reset();
}

// True while the passing of time alone can alter the overlay. The running length does not count
// here.
bool OnScreenMessages::changing(Clock::time_point now) const {
  if (said_ && now - *said_ < kShown + kFade) return true;
  return recording_ && now - recording_since_ < kShown + kFade;
}

const OverlaySprite& OnScreenMessages::box(Box& b, const std::string& text, int scale, int width,
                                           MessageTone tone, bool light) {
  // The largest dots up to `scale` at which the text fits on at most kMostLines lines, broken
  // between words; at the smallest, what does not fit is cut short.
  constexpr size_t kMostLines = 3;
  std::vector<std::string> lines;
  int s = scale;
  for (;; --s) {
    // In a width of 304 without the light, scale 2 leaves (304 - 24) / 16 = 17 characters a line
    // and scale 1 leaves 36. A text of 60 cannot fit three lines of 17, so it drops to scale 1.
    const int room = (width - BoxMetrics(s).width(0, s, light)) / (kGlyphW * s);
    lines = wrapped(text, static_cast<size_t>(std::max(room, 4)));
    if (lines.size() <= kMostLines || s == 1) break;
  }
  if (lines.size() > kMostLines) {
    lines.resize(kMostLines);
    const int room = (width - BoxMetrics(1).width(0, 1, light)) / kGlyphW;
    // Three characters of room are given up for the dots, so the cut line still fits the box.
    lines.back() =
        first_characters(lines.back(), static_cast<size_t>(std::max(room - 3, 1))) + "...";
  }
  std::string shown;
  for (const std::string& line : lines) shown += (shown.empty() ? "" : "\n") + line;
  // An unchanged box keeps its pixels and its id, so same_overlay() can see that nothing has
  // changed.
  if (b.text != shown || b.scale != s || b.tone != tone || b.light != light || !b.sprite.pixels) {
    b.text = shown;
    b.scale = s;
    b.tone = tone;
    b.light = light;
    b.sprite = text_box(shown, s, tone, light);
    // Set after the assignment above, which replaces the whole sprite, id included.
    b.sprite.id = next_id_++;
  }
  return b.sprite;
}

// The result refers to a member that the next call refills, so it must be used or copied before
// then.
const Overlay& OnScreenMessages::sprites(const Rect& picture, Clock::time_point now) {
  sprites_.clear();
  const int scale = overlay_scale(picture.h);
  const int margin = 8 * scale;
  const int width = picture.w - 2 * margin;
  if (width <= 0) return sprites_;
  if (said_ && now - *said_ < kShown + kFade) {
    // A copy, so that position and opacity can change while the kept box stays as drawn.
    OverlaySprite s = box(message_box_, message_, scale, width, tone_, false);
    const auto age = now - *said_;
    if (age > kShown) {
      const double left =
          1.0 - std::chrono::duration<double>(age - kShown) / std::chrono::duration<double>(kFade);
      // Halfway through the fade this gives 128; adding 0.5 rounds to the nearest.
      s.opacity = static_cast<uint8_t>(std::clamp(left, 0.0, 1.0) * 255 + 0.5);
    }
    s.at.x = picture.x + margin;
    s.at.y = picture.y + picture.h - margin - s.at.h;
    if (s.opacity > 0) sprites_.push_back(std::move(s));
  }
  if (recording_) {
    const std::string length = recording_length(recording_ms_);
    // The name shows for the first kShown only, then the box shrinks to the length alone.
    const bool named = now - recording_since_ < kShown;
    OverlaySprite s =
        box(recording_box_, named ? "Recording " + *recording_ + "  " + length : length, scale,
            width, MessageTone::kInfo, true);
    // Placed by its right edge, so a change in width moves only the left side.
    s.at.x = picture.x + picture.w - margin - s.at.w;
    s.at.y = picture.y + margin;
    sprites_.push_back(std::move(s));
  }
  return sprites_;
}

}  // namespace host
