#include "host/window/sdl_present.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/picture/frame_changes.h"
#include "host/picture/layout.h"
#include "host/picture/scaler.h"

namespace host {

namespace {

// Nearest-neighbour whole multiples into a target texture, then one linear step to the picture.
class GpuPresenter : public Presenter {
 public:
  explicit GpuPresenter(SDL_Renderer* r) : renderer_(r) {}
  ~GpuPresenter() override {
    for (const auto& [id, t] : sprites_) {
      if (t) SDL_DestroyTexture(t);
    }
    if (side_tex_) SDL_DestroyTexture(side_tex_);
    if (scaled_) SDL_DestroyTexture(scaled_);
    if (frame_tex_) SDL_DestroyTexture(frame_tex_);
    SDL_DestroyRenderer(renderer_);
  }

  void output_size(int& w, int& h) override { SDL_GetRendererOutputSize(renderer_, &w, &h); }
  const char* kind() const override { return "renderer"; }

  bool present(const pc::Frame& frame, bool full, const SideView* side,
               const Overlay& overlay) override {
    if (!texture(frame_tex_, frame_w_, frame_h_, frame.width, frame.height,
                 SDL_TEXTUREACCESS_STREAMING)) {
      return false;
    }
    colours_.resize(frame.pixels.size());
    // A picture that has not changed is not sent again; otherwise the rows from its first change
    // to its last.
    const bool all = changes_.take(frame, full, {colours_.data(), frame.width});
    const SharpScaler::Changes& c = changes_.changes();
    const bool side_changed = side && (full || !side_tex_ || !side->changed.empty());
    const bool overlay_changed = !same_overlay(overlay, last_overlay_);
    if (!all && c.none() && !side_changed && !overlay_changed) return true;
    if (all || !c.none()) {
      int first = 0, last = frame.height;
      if (!all) {
        while (c.row(first).empty()) ++first;
        while (c.row(last - 1).empty()) --last;
      }
      const SDL_Rect rows{0, first, frame.width, last - first};
      if (SDL_UpdateTexture(frame_tex_, &rows, colours_.data() + first * frame.width,
                            frame.width * 4) != 0) {
        return false;
      }
    }
    int ow = 0, oh = 0;
    output_size(ow, oh);
    const SideBySide areas = window_areas(ow, oh, side);
    const PictureLayout l = layout_picture(areas.picture, frame.width, frame.height);
    SDL_Texture* source = frame_tex_;
    if (l.exact) {
      SDL_SetTextureScaleMode(frame_tex_, SDL_ScaleModeNearest);
    } else if (l.scale_x == 1 && l.scale_y == 1) {
      SDL_SetTextureScaleMode(frame_tex_, SDL_ScaleModeLinear);
    } else {
      SDL_SetTextureScaleMode(frame_tex_, SDL_ScaleModeNearest);
      const int sw = frame.width * l.scale_x, sh = frame.height * l.scale_y;
      if (texture(scaled_, scaled_w_, scaled_h_, sw, sh, SDL_TEXTUREACCESS_TARGET) &&
          SDL_SetRenderTarget(renderer_, scaled_) == 0) {
        SDL_RenderCopy(renderer_, frame_tex_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
        source = scaled_;
      } else {
        SDL_SetTextureScaleMode(frame_tex_, SDL_ScaleModeLinear);
      }
    }
    const SDL_Rect dst{l.picture.x, l.picture.y, l.picture.w, l.picture.h};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, source, nullptr, &dst);
    if (side && !draw_side(*side, areas.side, full)) return false;
    draw_overlay(overlay, l.picture);
    SDL_RenderPresent(renderer_);
    return true;
  }

 private:
  // Each sprite a texture of its own, made once for its pixels, blended over the picture.
  void draw_overlay(const Overlay& overlay, const Rect& picture) {
    std::map<uint64_t, SDL_Texture*> kept;
    for (const OverlaySprite& sprite : overlay) {
      SDL_Texture*& t = kept[sprite.id];
      if (auto old = sprites_.find(sprite.id); old != sprites_.end()) {
        t = old->second;
        sprites_.erase(old);
      } else {
        t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                              sprite.at.w, sprite.at.h);
        if (t) {
          SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
          SDL_UpdateTexture(t, nullptr, sprite.pixels->data(), sprite.at.w * 4);
        }
      }
      const Rect shown = intersection(sprite.at, picture);
      if (!t || shown.w <= 0 || shown.h <= 0) continue;
      SDL_SetTextureAlphaMod(t, sprite.opacity);
      const SDL_Rect from{shown.x - sprite.at.x, shown.y - sprite.at.y, shown.w, shown.h};
      const SDL_Rect to{shown.x, shown.y, shown.w, shown.h};
      SDL_RenderCopy(renderer_, t, &from, &to);
    }
    for (const auto& [id, t] : sprites_) {
      if (t) SDL_DestroyTexture(t);
    }
    sprites_ = std::move(kept);
    last_overlay_ = overlay;
  }

  bool texture(SDL_Texture*& t, int& tw, int& th, int w, int h, int access) {
    if (t && tw == w && th == h) return true;
    if (t) SDL_DestroyTexture(t);
    t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, access, w, h);
    tw = w;
    th = h;
    return t != nullptr;
  }

  // What changed of the view into its texture (all of it in a new one): the rows from the first
  // change to the last, in one upload. Then the texture into the window by whole multiples.
  bool draw_side(const SideView& side, const Rect& at, bool full) {
    const bool fresh = !side_tex_ || side_w_ != side.width || side_h_ != side.height;
    if (!texture(side_tex_, side_w_, side_h_, side.width, side.height,
                 SDL_TEXTUREACCESS_STREAMING)) {
      return false;
    }
    int first = 0, last = side.height;
    if (!fresh && !full) {
      first = side.height;
      last = 0;
      for (const Rect& r : side.changed) {
        first = std::min(first, r.y);
        last = std::max(last, r.y + r.h);
      }
    }
    if (last > first) {
      const SDL_Rect rows{0, first, side.width, last - first};
      if (SDL_UpdateTexture(side_tex_, &rows, side.pixels.data() + first * side.width,
                            side.width * 4) != 0) {
        return false;
      }
    }
    SDL_SetTextureScaleMode(side_tex_, SDL_ScaleModeNearest);
    const SDL_Rect dst{at.x, at.y, at.w, at.h};
    return SDL_RenderCopy(renderer_, side_tex_, nullptr, &dst) == 0;
  }

  SDL_Renderer* renderer_;
  SDL_Texture* frame_tex_ = nullptr;  // the frame at its own resolution
  SDL_Texture* scaled_ = nullptr;     // the frame in whole multiples
  int frame_w_ = 0, frame_h_ = 0, scaled_w_ = 0, scaled_h_ = 0;
  SDL_Texture* side_tex_ = nullptr;  // the view beside the picture, at its own size
  int side_w_ = 0, side_h_ = 0;
  // What differs from the last frame sent, and the frame in colour.
  FrameChanges changes_;
  std::vector<uint32_t> colours_;
  Overlay last_overlay_;
  std::map<uint64_t, SDL_Texture*> sprites_;  // by the sprites' ids
};

// The sharp scaler writing into the window's own pixels, only the picture's rectangle each frame.
class SurfacePresenter : public Presenter {
 public:
  explicit SurfacePresenter(SDL_Window* w) : window_(w) {}

  void output_size(int& w, int& h) override {
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    w = s ? s->w : 0;
    h = s ? s->h : 0;
  }
  const char* kind() const override { return "window surface"; }

  bool present(const pc::Frame& frame, bool full, const SideView* side,
               const Overlay& overlay) override {
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (!s) return false;
    const SideBySide areas = window_areas(s->w, s->h, side);
    const PictureLayout l = layout_picture(areas.picture, frame.width, frame.height);
    if (l.picture.w > s->w || l.picture.h > s->h) return false;
    const Rect side_at = side ? areas.side : Rect{};
    const bool moved =
        !(l.picture == last_.picture) || s != last_surface_ || !(side_at == last_side_);
    scaler_.configure(frame.width, frame.height, l.picture.w, l.picture.h, l.scale_x, l.scale_y);
    if (full || moved) {
      SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
      under_.clear();
    }
    last_ = l;
    last_surface_ = s;
    last_side_ = side_at;

    // Only what changed since the last picture is drawn and sent.
    const bool all = changes_.take(frame, full || moved);
    const bool direct = s->format->format == SDL_PIXELFORMAT_RGB888 ||
                        s->format->format == SDL_PIXELFORMAT_ARGB8888;
    const bool overlay_changed = !same_overlay(overlay, last_overlay_);
    const bool picture_changed = all || !changes_.changes().none();
    rects_.clear();
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    if (direct && (picture_changed || overlay_changed)) {
      // The picture as it was under the last overlay first, so that only the picture is scaled
      // over and the overlay goes over it once.
      restore_under(s);
      if (picture_changed) draw_picture(s, frame, l, all, direct, overlay);
      blend_overlay(s, overlay, l.picture);
    } else if (picture_changed || overlay_changed) {
      draw_picture(s, frame, l, all, direct, overlay);
    }
    if (side) draw_side(s, *side, side_at, full || moved, direct);
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    last_overlay_ = overlay;

    if (all) {
      SDL_UpdateWindowSurface(window_);
    } else if (!rects_.empty()) {
      SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
    }
    return true;
  }

 private:
  void draw_picture(SDL_Surface* s, const pc::Frame& frame, const PictureLayout& l, bool all,
                    bool direct, const Overlay& overlay) {
    const SharpScaler::Changes* changed = all ? nullptr : &changes_.changes();
    auto scale = [&](uint32_t* out, int pitch, const SharpScaler::Changes* spans) {
      return scaler_.scale(frame.pixels.data(), changes_.palettes().rows(), out, pitch, spans);
    };
    std::vector<Rect> written;
    if (direct) {
      auto* base = static_cast<uint8_t*>(s->pixels) + l.picture.y * s->pitch + l.picture.x * 4;
      written = scale(reinterpret_cast<uint32_t*>(base), s->pitch / 4, changed);
    } else {
      // Another pixel format: scale into a buffer, the overlay over it, then let SDL convert.
      buffer_.resize(static_cast<size_t>(l.picture.w) * static_cast<size_t>(l.picture.h));
      scale(buffer_.data(), l.picture.w, nullptr);
      for (const OverlaySprite& sprite : overlay) {
        blend_sprite(sprite, buffer_.data(), l.picture.w, l.picture.x, l.picture.y, l.picture);
      }
      written = {{0, 0, l.picture.w, l.picture.h}};
      const int bpp = s->format->BytesPerPixel;
      auto* base = static_cast<uint8_t*>(s->pixels) + l.picture.y * s->pitch + l.picture.x * bpp;
      SDL_ConvertPixels(l.picture.w, l.picture.h, SDL_PIXELFORMAT_RGB888, buffer_.data(),
                        l.picture.w * 4, s->format->format, base, s->pitch);
    }
    for (const Rect& r : written)
      rects_.push_back({l.picture.x + r.x, l.picture.y + r.y, r.w, r.h});
  }

  // The window's pixels under a sprite, as the picture had them before the sprite went over.
  struct Under {
    Rect at;
    std::vector<uint32_t> pixels;
  };
  static uint32_t* pixel_at(SDL_Surface* s, int x, int y) {
    return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch) + x;
  }
  static void copy_rows(const uint32_t* from, int from_pitch, uint32_t* to, int to_pitch,
                        const Rect& r) {
    for (int y = 0; y < r.h; ++y) {
      std::memcpy(to + static_cast<ptrdiff_t>(y) * to_pitch,
                  from + static_cast<ptrdiff_t>(y) * from_pitch, static_cast<size_t>(r.w) * 4);
    }
  }
  void restore_under(SDL_Surface* s) {
    for (const Under& u : under_) {
      copy_rows(u.pixels.data(), u.at.w, pixel_at(s, u.at.x, u.at.y), s->pitch / 4, u.at);
      rects_.push_back({u.at.x, u.at.y, u.at.w, u.at.h});
    }
    under_.clear();
  }
  // Each sprite over the window's pixels, what it covers kept first.
  void blend_overlay(SDL_Surface* s, const Overlay& overlay, const Rect& picture) {
    for (const OverlaySprite& sprite : overlay) {
      const Rect at = intersection(sprite.at, picture);
      if (at.w <= 0 || at.h <= 0) continue;
      Under& u = under_.emplace_back();
      u.at = at;
      u.pixels.resize(static_cast<size_t>(at.w) * static_cast<size_t>(at.h));
      copy_rows(pixel_at(s, at.x, at.y), s->pitch / 4, u.pixels.data(), at.w, at);
      blend_sprite(sprite, reinterpret_cast<uint32_t*>(s->pixels), s->pitch / 4, 0, 0, at);
      rects_.push_back({at.x, at.y, at.w, at.h});
    }
  }

  // What changed of the view (all of it with `all`), each pixel a block of the whole multiple,
  // as far as the window reaches.
  void draw_side(SDL_Surface* s, const SideView& side, const Rect& at, bool all, bool direct) {
    const int scale = std::max(1, at.w / std::max(side.width, 1));
    const Rect everything{0, 0, side.width, side.height};
    const std::span<const Rect> rects = all ? std::span(&everything, 1) : side.changed;
    const int bpp = s->format->BytesPerPixel;
    for (const Rect& r : rects) {
      // In the window's pixels, clipped to it.
      const int x0 = std::max(at.x + r.x * scale, 0);
      const int x1 = std::min(at.x + (r.x + r.w) * scale, s->w);
      const int y0 = std::max(at.y + r.y * scale, 0);
      const int y1 = std::min(at.y + (r.y + r.h) * scale, s->h);
      if (x1 <= x0 || y1 <= y0) continue;
      // Each row of the view once across (its whole multiples), then into as many rows.
      line_.resize(static_cast<size_t>(r.w * scale));
      const int skip = x0 - (at.x + r.x * scale);
      for (int wy = y0; wy < y1; ++wy) {
        const int y = (wy - at.y) / scale;
        if (wy == y0 || (wy - at.y) % scale == 0) {
          const uint32_t* in = side.pixels.data() + static_cast<ptrdiff_t>(y) * side.width + r.x;
          if (scale == 1) {
            std::copy(in, in + r.w, line_.begin());
          } else {
            for (int x = 0; x < r.w; ++x) {
              std::fill_n(line_.begin() + x * scale, scale, in[x]);
            }
          }
        }
        const uint32_t* from = line_.data() + skip;
        auto* out = static_cast<uint8_t*>(s->pixels) + wy * s->pitch + x0 * bpp;
        if (direct) {
          std::memcpy(out, from, static_cast<size_t>(x1 - x0) * 4);
        } else {
          SDL_ConvertPixels(x1 - x0, 1, SDL_PIXELFORMAT_RGB888, from, (x1 - x0) * 4,
                            s->format->format, out, s->pitch);
        }
      }
      rects_.push_back({x0, y0, x1 - x0, y1 - y0});
    }
  }

  SDL_Window* window_;
  SharpScaler scaler_;
  PictureLayout last_;
  Rect last_side_;
  SDL_Surface* last_surface_ = nullptr;
  FrameChanges changes_;
  std::vector<SDL_Rect> rects_;
  std::vector<uint32_t> buffer_;
  std::vector<uint32_t> line_;  // a row of a rectangle of the view, scaled across
  Overlay last_overlay_;
  std::vector<Under> under_;
};

// Whether the renderer draws through an OpenGL that is itself software (llvmpipe and the like).
bool software_opengl(SDL_Renderer* r) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(r, &info) != 0) return false;
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!get_string) return false;
  constexpr unsigned kGlRenderer = 0x1F01;
  const auto* name = reinterpret_cast<const char*>(get_string(kGlRenderer));
  if (!name) return false;
  const std::string n = name;
  for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
    if (n.find(soft) != std::string::npos) return true;
  }
  return false;
}

// Whether the window is on an X server that offers no direct rendering (DRI3, DRI2, or NVIDIA's
// own): then any OpenGL there is software or goes over the wire, and finding that out by making
// a renderer would cost a tenth of a second of loading and start-up.
bool x11_without_direct_rendering(SDL_Window* window) {
#if defined(VUX_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
    int opcode = 0, event = 0, error = 0;
    if (XQueryExtension(info.info.x11.display, extension, &opcode, &event, &error)) return false;
  }
  return true;
#else
  (void)window;
  return false;
#endif
}

}  // namespace

SideBySide window_areas(int w, int h, const SideView* side) {
  if (side) return split_window(w, h, side->width, side->height);
  SideBySide whole;
  whole.picture = {0, 0, w, h};
  whole.width = w;
  whole.height = h;
  return whole;
}

std::unique_ptr<Presenter> make_presenter(SDL_Window* window) {
  // SDL_RENDER_DRIVER, when set, decides alone: its renderer draws, whatever OpenGL is behind it.
  const char* chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  const bool renderer_chosen = chosen && *chosen;
  // No vsync: the emulated VGA keeps its own refresh rate, whatever the host display's is.
  SDL_Renderer* r = nullptr;
  if (renderer_chosen || !x11_without_direct_rendering(window)) {
    r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  }
  if (r) {
    if (renderer_chosen || !software_opengl(r)) return std::make_unique<GpuPresenter>(r);
    SDL_DestroyRenderer(r);
  }
  if (auto x = make_x11_presenter(window)) return x;
  // The window's pixels go to the display directly, not through an OpenGL texture.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (!SDL_GetWindowSurface(window)) return nullptr;
  return std::make_unique<SurfacePresenter>(window);
}

}  // namespace host
