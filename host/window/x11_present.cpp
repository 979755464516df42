// Frames scaled by the X server: the window's program puts only the pixels whose colour changed
// into colour, at the frame's own size, in a pixmap that the server reads from memory shared with
// it (or sends them over the connection), and the server's RENDER extension scales just those
// into the window. On a display without a graphics processor this saves the program writing the
// scaled picture, sixteen window pixels for each frame pixel at four times.
#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <map>
#include <span>
#include <vector>

#include "host/window/sdl_present.h"

#if defined(VUX_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/xcb.h>

#include "host/picture/frame_changes.h"
#include "host/picture/layout.h"
#include "host/picture/scaler.h"
#endif

namespace host {

#if defined(VUX_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)

namespace {

// The error of a request that may fail, such as attaching shared memory on a server that cannot
// reach it, caught here instead of ending the program.
int caught_error = 0;
int catch_error(Display*, XErrorEvent* e) {
  caught_error = e->error_code;
  return 0;
}

// Source coordinates from output coordinates, as RENDER's transforms map them.
XTransform scaling(double kx, double ky) {
  XTransform t{};
  t.matrix[0][0] = XDoubleToFixed(kx);
  t.matrix[1][1] = XDoubleToFixed(ky);
  t.matrix[2][2] = XDoubleToFixed(1);
  return t;
}

// A picture in the server, with the pixmap behind it.
struct ServerPicture {
  Pixmap pixmap = 0;
  Picture picture = 0;
  int w = 0, h = 0;

  bool make(Display* d, Drawable on, XRenderPictFormat* format, int width, int height) {
    release(d);
    pixmap = XCreatePixmap(d, on, static_cast<unsigned>(width), static_cast<unsigned>(height),
                           static_cast<unsigned>(format->depth));
    picture = XRenderCreatePicture(d, pixmap, format, 0, nullptr);
    w = width;
    h = height;
    return pixmap && picture;
  }
  void release(Display* d) {
    if (picture) XRenderFreePicture(d, picture);
    if (pixmap) XFreePixmap(d, pixmap);
    picture = 0;
    pixmap = 0;
    w = h = 0;
  }
  // Read with `filter`, scaled by `transform`; outside itself it reads its edge pixels.
  void set_reading(Display* d, XTransform transform, const char* filter) const {
    XRenderSetPictureTransform(d, picture, &transform);
    XRenderSetPictureFilter(d, picture, filter, nullptr, 0);
    XRenderPictureAttributes pa{};
    pa.repeat = RepeatPad;
    XRenderChangePicture(d, picture, CPRepeat, &pa);
  }
};

// Clip rectangles for a picture: what a composite into it may change.
void clip_to(Display* d, Picture picture, const std::vector<XRectangle>& rects) {
  XRenderSetPictureClipRectangles(d, picture, 0, 0, rects.data(), static_cast<int>(rects.size()));
}
void unclip(Display* d, Picture picture) {
  XRenderPictureAttributes pa{};
  pa.clip_mask = None;
  XRenderChangePicture(d, picture, CPClipMask, &pa);
}
XRectangle x_rect(const Rect& r) {
  return {static_cast<short>(r.x), static_cast<short>(r.y), static_cast<unsigned short>(r.w),
          static_cast<unsigned short>(r.h)};
}

// Pixels in colour that the server reads into a picture of its own: a pixmap in memory shared
// with it where it can, otherwise one they are sent to over the connection.
class ServerPixels {
 public:
  // For pictures of w x h; `shm` is cleared when shared memory does not work here.
  bool make(Display* d, ::Window on, Visual* visual, XRenderPictFormat* format, bool& shm, int w,
            int h) {
    release(d);
    if (shm && !make_shared(d, on, format, w, h)) shm = false;
    if (shm) return true;
    own_.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    pixels_ = own_.data();
    if (!picture_.make(d, on, format, w, h)) {
      release(d);
      return false;
    }
    image_ = XCreateImage(d, visual, static_cast<unsigned>(format->depth), ZPixmap, 0,
                          reinterpret_cast<char*>(pixels_), static_cast<unsigned>(w),
                          static_cast<unsigned>(h), 32, w * 4);
    if (!gc_) gc_ = XCreateGC(d, picture_.pixmap, 0, nullptr);
    if (!image_ || !gc_) {
      // Tried again with the next frame.
      release(d);
      return false;
    }
    return true;
  }

  void release(Display* d) {
    picture_.release(d);
    if (image_) {
      image_->data = nullptr;  // the pixels are not the image's to free
      XDestroyImage(image_);
      image_ = nullptr;
    }
    if (gc_) XFreeGC(d, gc_);
    gc_ = nullptr;
    if (attached_) {
      XShmDetach(d, &segment_);
      XSync(d, False);
      attached_ = false;
    }
    if (segment_.shmaddr) shmdt(segment_.shmaddr);
    segment_.shmaddr = nullptr;
    own_.clear();
    pixels_ = nullptr;
  }

  // The pixels `r` go to the server's picture (which reads shared memory by itself).
  void send(Display* d, const Rect& r) {
    if (!image_) return;
    XPutImage(d, picture_.pixmap, gc_, image_, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w),
              static_cast<unsigned>(r.h));
  }

  uint32_t* pixels() const { return pixels_; }
  ServerPicture& picture() { return picture_; }
  bool made() const { return picture_.picture != 0; }

 private:
  bool make_shared(Display* d, ::Window on, XRenderPictFormat* format, int w, int h) {
    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    segment_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment_.shmid < 0) return false;
    segment_.shmaddr = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
    // Marked for removal now: it goes when both sides have let go of it.
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    if (segment_.shmaddr == reinterpret_cast<char*>(-1)) {
      segment_.shmaddr = nullptr;
      return false;
    }
    segment_.readOnly = False;
    caught_error = 0;
    XSync(d, False);
    auto* previous = XSetErrorHandler(catch_error);
    XShmAttach(d, &segment_);
    XSync(d, False);
    attached_ = caught_error == 0;
    if (attached_) {
      picture_.pixmap =
          XShmCreatePixmap(d, on, segment_.shmaddr, &segment_, static_cast<unsigned>(w),
                           static_cast<unsigned>(h), static_cast<unsigned>(format->depth));
      XSync(d, False);
    }
    XSetErrorHandler(previous);
    if (!attached_ || caught_error != 0 || !picture_.pixmap) {
      release(d);
      return false;
    }
    picture_.picture = XRenderCreatePicture(d, picture_.pixmap, format, 0, nullptr);
    picture_.w = w;
    picture_.h = h;
    pixels_ = reinterpret_cast<uint32_t*>(segment_.shmaddr);
    return picture_.picture != 0;
  }

  ServerPicture picture_;
  GC gc_ = nullptr;
  XShmSegmentInfo segment_{};
  bool attached_ = false;
  uint32_t* pixels_ = nullptr;  // the shared memory, or own_
  std::vector<uint32_t> own_;   // sent over the connection through image_
  XImage* image_ = nullptr;
};

// The parts of `area` outside `inner`, those not empty.
void add_outside(const Rect& area, const Rect& inner, std::vector<XRectangle>& out) {
  const Rect parts[] = {
      {area.x, area.y, area.w, inner.y - area.y},
      {area.x, inner.y + inner.h, area.w, area.y + area.h - inner.y - inner.h},
      {area.x, inner.y, inner.x - area.x, inner.h},
      {inner.x + inner.w, inner.y, area.x + area.w - inner.x - inner.w, inner.h},
  };
  for (const Rect& r : parts) {
    if (r.w > 0 && r.h > 0) out.push_back(x_rect(r));
  }
}

class XRenderPresenter : public Presenter {
 public:
  XRenderPresenter(SDL_Window* window, Display* d, ::Window xw, Visual* visual,
                   XRenderPictFormat* format, bool shm)
      : window_(window), display_(d), xwindow_(xw), visual_(visual), format_(format), shm_(shm) {
    window_picture_ = XRenderCreatePicture(d, xw, format, 0, nullptr);
  }

  ~XRenderPresenter() override {
    settle();
    frame_.release(display_);
    side_.release(display_);
    scaled_.release(display_);
    for (auto& [id, p] : sprites_) p.release(display_);
    if (argb_gc_) XFreeGC(display_, argb_gc_);
    if (window_picture_) XRenderFreePicture(display_, window_picture_);
    XSync(display_, False);
  }

  void output_size(int& w, int& h) override { SDL_GetWindowSizeInPixels(window_, &w, &h); }
  const char* kind() const override { return "X server"; }

  bool present(const pc::Frame& frame, bool full, const SideView* side,
               const Overlay& overlay) override {
    int ow = 0, oh = 0;
    output_size(ow, oh);
    const SideBySide areas = window_areas(ow, oh, side);
    const PictureLayout l = layout_picture(areas.picture, frame.width, frame.height);
    if (l.picture.w <= 0 || l.picture.h <= 0 || l.picture.w > ow || l.picture.h > oh) {
      return false;
    }
    // The server may still be reading the last frame's pixels.
    settle();
    const bool resized = frame.width != frame_w_ || frame.height != frame_h_;
    if (resized) {
      frame_w_ = frame_h_ = 0;
      if (!frame_.make(display_, xwindow_, visual_, format_, shm_, frame.width, frame.height)) {
        return false;
      }
      frame_w_ = frame.width;
      frame_h_ = frame.height;
    }
    const Rect side_at = side ? areas.side : Rect{};
    const bool moved = resized || !(l.picture == last_.picture) || l.scale_x != last_.scale_x ||
                       l.scale_y != last_.scale_y || ow != window_w_ || oh != window_h_ ||
                       !(side_at == last_side_);
    if (moved && !arrange(l)) return false;
    last_ = l;
    last_side_ = side_at;
    window_w_ = ow;
    window_h_ = oh;
    scaler_.configure(frame.width, frame.height, l.picture.w, l.picture.h, l.scale_x, l.scale_y);

    // Only the pixels whose colour changed are put into colour, sent and scaled.
    const bool all = changes_.take(frame, full || moved, {frame_.pixels(), frame.width});
    const bool side_drawn = side && (full || moved || !side->changed.empty());
    const bool overlay_changed = !same_overlay(overlay, last_overlay_);
    if (!all && changes_.changes().none() && !side_drawn && !overlay_changed) return true;
    rects_.clear();
    if (all) {
      rects_.push_back({0, 0, frame.width, frame.height});
    } else {
      for (int y = 0; y < frame.height; ++y) {
        for (const SharpScaler::Span& run : changes_.changes().row(y)) {
          rects_.push_back({run.first, y, run.last - run.first, 1});
        }
      }
    }
    for (const Rect& r : rects_) frame_.send(display_, r);
    // Where the overlay was or is now, the picture is drawn again under it.
    overlay_clip_.clear();
    if (overlay_changed && !all) {
      const Overlay* both[] = {&last_overlay_, &overlay};
      for (const Overlay* o : both) {
        for (const OverlaySprite& sprite : *o) {
          const Rect at = intersection(sprite.at, last_.picture);
          if (at.w > 0 && at.h > 0) overlay_clip_.push_back(x_rect(at));
        }
      }
    }
    if (!rects_.empty() || !overlay_clip_.empty()) {
      draw(all);
      // Over the picture, inside the clip it was drawn in.
      draw_overlay(overlay);
    }
    if (side_drawn && !draw_side(*side, side_at, full || moved)) return false;
    if (all) clear_borders(areas, l.picture, side_at);
    // A request whose reply says when the server has done all this: the next frame waits for
    // it before writing into the pixels the server reads. It has long come by then, so neither
    // side waits for the other, and the server is never more than a frame behind. Asking
    // through the connection's XCB side sends the requests made above first.
    xcb_connection_t* c = XGetXCBConnection(display_);
    done_ = xcb_get_input_focus(c);
    waiting_ = true;
    xcb_flush(c);
    return true;
  }

 private:
  // Waits until the server has done what the last frame asked.
  void settle() {
    if (!waiting_) return;
    waiting_ = false;
    std::free(xcb_get_input_focus_reply(XGetXCBConnection(display_), done_, nullptr));
  }

  // How the frame is read for the layout `l`: straight into the window by whole multiples, by
  // one linear step, or by whole multiples into a picture of its own and from there by a linear
  // step into the window.
  bool arrange(const PictureLayout& l) {
    ServerPicture& frame = frame_.picture();
    const int sw = frame.w * l.scale_x, sh = frame.h * l.scale_y;
    two_steps_ = !l.exact && (l.scale_x > 1 || l.scale_y > 1);
    if (l.exact || two_steps_) {
      frame.set_reading(display_, scaling(1.0 / l.scale_x, 1.0 / l.scale_y), FilterNearest);
    } else {
      frame.set_reading(display_,
                        scaling(static_cast<double>(frame.w) / l.picture.w,
                                static_cast<double>(frame.h) / l.picture.h),
                        FilterBilinear);
    }
    if (!two_steps_) {
      scaled_.release(display_);
      return true;
    }
    if ((scaled_.w != sw || scaled_.h != sh) &&
        !scaled_.make(display_, xwindow_, format_, sw, sh)) {
      return false;
    }
    scaled_.set_reading(
        display_,
        scaling(static_cast<double>(sw) / l.picture.w, static_cast<double>(sh) / l.picture.h),
        FilterBilinear);
    return true;
  }

  // The window pixels that the frame's pixels rects_ reach, scaled again: each composite covers
  // the whole picture, clipped to what those pixels reach.
  void draw(bool all) {
    const Rect& pic = last_.picture;
    Picture from = frame_.picture().picture;
    if (two_steps_) {
      const int fx = last_.scale_x, fy = last_.scale_y;
      clip_.clear();
      for (const Rect& r : rects_)
        clip_.push_back(x_rect({r.x * fx, r.y * fy, r.w * fx, r.h * fy}));
      if (all) {
        unclip(display_, scaled_.picture);
      } else {
        clip_to(display_, scaled_.picture, clip_);
      }
      XRenderComposite(display_, PictOpSrc, from, 0, scaled_.picture, 0, 0, 0, 0, 0, 0,
                       static_cast<unsigned>(scaled_.w), static_cast<unsigned>(scaled_.h));
      from = scaled_.picture;
    }
    if (all) {
      unclip(display_, window_picture_);
    } else {
      clip_.clear();
      for (const Rect& r : rects_) {
        Rect o = scaler_.reach(r);
        if (!last_.exact) {
          // A linear step rounds its coordinates a little differently here and there: one
          // pixel more all round.
          const int x0 = std::max(o.x - 1, 0), y0 = std::max(o.y - 1, 0);
          const int x1 = std::min(o.x + o.w + 1, pic.w), y1 = std::min(o.y + o.h + 1, pic.h);
          o = {x0, y0, x1 - x0, y1 - y0};
        }
        clip_.push_back(x_rect({pic.x + o.x, pic.y + o.y, o.w, o.h}));
      }
      clip_.insert(clip_.end(), overlay_clip_.begin(), overlay_clip_.end());
      clip_to(display_, window_picture_, clip_);
    }
    XRenderComposite(display_, PictOpSrc, from, 0, window_picture_, 0, 0, 0, 0, pic.x, pic.y,
                     static_cast<unsigned>(pic.w), static_cast<unsigned>(pic.h));
  }

  // The overlay over the picture, inside the clip that the picture was drawn in: each sprite a
  // picture of its own in the server, made once for its pixels, its opacity a mask.
  void draw_overlay(const Overlay& overlay) {
    std::map<uint64_t, ServerPicture> kept;
    for (const OverlaySprite& sprite : overlay) {
      ServerPicture& p = kept[sprite.id];
      if (auto old = sprites_.find(sprite.id); old != sprites_.end()) {
        p = old->second;
        sprites_.erase(old);
      } else if (!upload(sprite, p)) {
        continue;
      }
      const Rect at = intersection(sprite.at, last_.picture);
      if (at.w <= 0 || at.h <= 0) continue;
      Picture mask = 0;
      if (sprite.opacity != 255) {
        const XRenderColor alpha{0, 0, 0, static_cast<unsigned short>(sprite.opacity * 257)};
        mask = XRenderCreateSolidFill(display_, &alpha);
      }
      XRenderComposite(display_, PictOpOver, p.picture, mask, window_picture_, at.x - sprite.at.x,
                       at.y - sprite.at.y, 0, 0, at.x, at.y, static_cast<unsigned>(at.w),
                       static_cast<unsigned>(at.h));
      if (mask) XRenderFreePicture(display_, mask);
    }
    for (auto& [id, p] : sprites_) p.release(display_);
    sprites_ = std::move(kept);
    last_overlay_ = overlay;
  }

  // A sprite's pixels, premultiplied, into a picture of the server's with an alpha channel.
  bool upload(const OverlaySprite& sprite, ServerPicture& p) {
    XRenderPictFormat* argb = XRenderFindStandardFormat(display_, PictStandardARGB32);
    if (!argb || !p.make(display_, xwindow_, argb, sprite.at.w, sprite.at.h)) {
      p.release(display_);
      return false;
    }
    std::vector<uint32_t> pixels = premultiplied({sprite.at, sprite.pixels, 255, sprite.id});
    XImage* image =
        XCreateImage(display_, nullptr, 32, ZPixmap, 0, reinterpret_cast<char*>(pixels.data()),
                     static_cast<unsigned>(sprite.at.w), static_cast<unsigned>(sprite.at.h), 32,
                     sprite.at.w * 4);
    if (!image) {
      p.release(display_);
      return false;
    }
    if (!argb_gc_) argb_gc_ = XCreateGC(display_, p.pixmap, 0, nullptr);
    XPutImage(display_, p.pixmap, argb_gc_, image, 0, 0, 0, 0, static_cast<unsigned>(sprite.at.w),
              static_cast<unsigned>(sprite.at.h));
    image->data = nullptr;  // the pixels are not the image's to free
    XDestroyImage(image);
    return true;
  }

  // What changed of the view (all of it with `all`) into its picture, and from there into the
  // window by its whole multiple.
  bool draw_side(const SideView& side, const Rect& at, bool all) {
    ServerPicture& picture = side_.picture();
    if (!side_.made() || picture.w != side.width || picture.h != side.height) {
      if (!side_.make(display_, xwindow_, visual_, format_, shm_, side.width, side.height)) {
        return false;
      }
      all = true;
    }
    const int scale = std::max(1, at.w / std::max(side.width, 1));
    picture.set_reading(display_, scaling(1.0 / scale, 1.0 / scale), FilterNearest);
    const Rect everything{0, 0, side.width, side.height};
    const std::span<const Rect> rects = all ? std::span(&everything, 1) : side.changed;
    clip_.clear();
    for (const Rect& r : rects) {
      for (int y = r.y; y < r.y + r.h; ++y) {
        const size_t from = static_cast<size_t>(y) * static_cast<size_t>(side.width) + r.x;
        std::memcpy(side_.pixels() + from, side.pixels.data() + from,
                    static_cast<size_t>(r.w) * sizeof(uint32_t));
      }
      side_.send(display_, r);
      clip_.push_back(x_rect({at.x + r.x * scale, at.y + r.y * scale, r.w * scale, r.h * scale}));
    }
    clip_to(display_, window_picture_, clip_);
    XRenderComposite(display_, PictOpSrc, picture.picture, 0, window_picture_, 0, 0, 0, 0, at.x,
                     at.y, static_cast<unsigned>(at.w), static_cast<unsigned>(at.h));
    return true;
  }

  // Black around the picture, and above and below the view.
  void clear_borders(const SideBySide& areas, const Rect& picture, const Rect& side) {
    std::vector<XRectangle> some;
    add_outside(areas.picture, picture, some);
    if (side.w > 0) {
      add_outside({side.x, 0, areas.width - side.x, areas.height},
                  {side.x, side.y, std::min(side.w, areas.width - side.x), side.h}, some);
    }
    if (some.empty()) return;
    unclip(display_, window_picture_);
    const XRenderColor black{0, 0, 0, 0xFFFF};
    XRenderFillRectangles(display_, PictOpSrc, window_picture_, &black, some.data(),
                          static_cast<int>(some.size()));
  }

  SDL_Window* window_;
  Display* display_;
  ::Window xwindow_;
  Visual* visual_;
  XRenderPictFormat* format_;
  bool shm_;  // pixels in memory shared with the server
  Picture window_picture_ = 0;
  ServerPixels frame_;  // the frame in colour at its own size
  int frame_w_ = 0, frame_h_ = 0;
  ServerPicture scaled_;  // the frame in whole multiples, before a linear step
  ServerPixels side_;     // the view beside the picture, at its own size
  bool two_steps_ = false;
  PictureLayout last_;
  Rect last_side_;
  int window_w_ = 0, window_h_ = 0;
  SharpScaler scaler_;  // only for which window pixels a frame pixel reaches
  FrameChanges changes_;
  std::vector<Rect> rects_;               // the frame's pixels to be drawn
  std::vector<XRectangle> clip_;          // where they go
  std::vector<XRectangle> overlay_clip_;  // where the overlay was and is, when it changed
  Overlay last_overlay_;
  std::map<uint64_t, ServerPicture> sprites_;  // the overlay's, by the sprites' ids
  GC argb_gc_ = nullptr;                       // for pixmaps with an alpha channel
  xcb_get_input_focus_cookie_t done_{};        // the reply that follows the last frame's requests
  bool waiting_ = false;
};

}  // namespace

std::unique_ptr<Presenter> make_x11_presenter(SDL_Window* window, bool shared_memory) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  Display* d = info.info.x11.display;
  const ::Window xw = info.info.x11.window;
  int event = 0, error = 0, major = 0, minor = 0;
  // Scaling transforms, filters and reading past the edges: RENDER 0.10.
  if (!XRenderQueryExtension(d, &event, &error) || !XRenderQueryVersion(d, &major, &minor) ||
      major * 100 + minor < 10) {
    return nullptr;
  }
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, xw, &a)) return nullptr;
  // Pixels 0x00RRGGBB, as the frames' colours are.
  const Visual* v = a.visual;
  if (a.depth != 24 || v->red_mask != 0xFF0000 || v->green_mask != 0xFF00 || v->blue_mask != 0xFF) {
    return nullptr;
  }
  XRenderPictFormat* format = XRenderFindVisualFormat(d, a.visual);
  if (!format) return nullptr;
  // And the server's images of that depth hold them as 32-bit words in our byte order.
  XImage* probe = XCreateImage(d, a.visual, 24, ZPixmap, 0, nullptr, 1, 1, 32, 0);
  if (!probe) return nullptr;
  const bool words =
      probe->bits_per_pixel == 32 &&
      probe->byte_order == (std::endian::native == std::endian::little ? LSBFirst : MSBFirst);
  XDestroyImage(probe);
  if (!words) return nullptr;
  // The frame's pixels in a pixmap the server reads from memory it shares with us.
  int shm_major = 0, shm_minor = 0;
  Bool shared_pixmaps = False;
  const bool shm = shared_memory && XShmQueryVersion(d, &shm_major, &shm_minor, &shared_pixmaps) &&
                   shared_pixmaps && XShmPixmapFormat(d) == ZPixmap;
  return std::make_unique<XRenderPresenter>(window, d, xw, a.visual, format, shm);
}

#else

std::unique_ptr<Presenter> make_x11_presenter(SDL_Window*, bool) {
  return nullptr;
}

#endif

}  // namespace host
