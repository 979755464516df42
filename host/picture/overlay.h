// What the window shows over the picture and never puts into a frame or a capture: short
// messages that fade after a few seconds ("Screenshot saved: intro-0001.png", "Paused", the
// volume), and a recording's red light with its length. Drawn in the PC's own text font, each
// dot a square of window pixels, on a dark box that lets the picture show through.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/picture/layout.h"

namespace host {

// One picture of the overlay, placed in the window's pixels: straight (not premultiplied)
// 0xAARRGGBB, rows packed, shared by the sprites that show it.
struct OverlaySprite {
  Rect at;
  std::shared_ptr<const std::vector<uint32_t>> pixels;
  uint8_t opacity = 255;  // over the pixels' own alpha, for a fade
  uint64_t id = 0;        // another id for other pixels; the same pixels keep theirs
  uint32_t pixel(int x, int y) const {
    return (*pixels)[static_cast<size_t>(y) * static_cast<size_t>(at.w) + static_cast<size_t>(x)];
  }
};
using Overlay = std::vector<OverlaySprite>;

// Whether two overlays draw the same: the same pictures at the same places and opacities.
bool same_overlay(const Overlay& a, const Overlay& b);

// Where two rectangles overlap (empty, w or h 0, where they do not).
Rect intersection(const Rect& a, const Rect& b);

// How a message looks.
enum class MessageTone { kInfo, kError };

// A box of text: `text` (UTF-8; what the PC's font lacks shows as '?') at `scale` window pixels a
// font dot, on the tone's background, with a red light before it when `light`.
OverlaySprite text_box(std::string_view text, int scale, MessageTone tone, bool light);

// A recording's length as the messages tell it: m:ss, or h:mm:ss from an hour on.
std::string recording_length(int64_t ms);

// How large the font's dots are over a picture `picture_h` window pixels high: 1 up to 480
// lines, 2 at 720, 3 at 1080.
int overlay_scale(int picture_h);

// `sprite` over the pixels `dst` (0x00RRGGBB, `pitch` pixels a row) whose top left is the window
// pixel (dst_x, dst_y); only the part inside `clip` (window pixels) is changed.
void blend_sprite(const OverlaySprite& sprite, uint32_t* dst, int pitch, int dst_x, int dst_y,
                  const Rect& clip);

// The sprite's pixels premultiplied by their alpha and its opacity, as compositors take them.
std::vector<uint32_t> premultiplied(const OverlaySprite& sprite);

// The window's messages over time.
class OnScreenMessages {
 public:
  using Clock = std::chrono::steady_clock;
  // A message is shown whole this long, then fades for kFade.
  static constexpr Clock::duration kShown = std::chrono::milliseconds(2500);
  static constexpr Clock::duration kFade = std::chrono::milliseconds(500);

  // Shows `text` in place of the message before it.
  void say(std::string text, Clock::time_point now, MessageTone tone = MessageTone::kInfo);
  // The message shown goes at once.
  void clear() { said_.reset(); }
  // While a recording runs: its name and its length so far. Its light stays as long as it runs;
  // the name goes after kShown, leaving the light and the length.
  void recording(const std::string& name, int64_t length_ms, Clock::time_point now);
  void recording_stopped();

  // Whether what shows changes by itself from `now` on (a message still shown or fading), so
  // that the window draws again though the picture stays.
  bool changing(Clock::time_point now) const;

  // The sprites over a picture at `picture` (window pixels) at `now`: the message at its bottom
  // left, the recording's light at its top right.
  const Overlay& sprites(const Rect& picture, Clock::time_point now);

 private:
  struct Box {
    std::string text;
    int scale = 0;
    MessageTone tone = MessageTone::kInfo;
    bool light = false;
    OverlaySprite sprite;
  };
  // The box for `text` at the largest scale up to `scale` that fits `width`, made again only when
  // something about it changed.
  const OverlaySprite& box(Box& b, const std::string& text, int scale, int width, MessageTone tone,
                           bool light);

  std::string message_;
  MessageTone tone_ = MessageTone::kInfo;
  std::optional<Clock::time_point> said_;
  std::optional<std::string> recording_;  // its name, while it runs
  Clock::time_point recording_since_{};
  int64_t recording_ms_ = 0;
  Box message_box_, recording_box_;
  Overlay sprites_;
  uint64_t next_id_ = 1;
};

}  // namespace host
