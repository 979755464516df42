#include "host/video_encoder.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "host/colour.h"
#include "host/window/frame_changes.h"
#include "host/window/layout.h"
#include "host/window/scaler.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace host {

namespace {

constexpr int64_t kPsPerSecond = 1'000'000'000'000;

// Video timestamps count the dots of the VGA's 25.175 MHz clock, so every frame of the modes it
// drives (the intro's 320x240, mode 13h) falls on a whole tick; frames of the 28.322 MHz text
// mode fall within 20 ns of theirs.
constexpr AVRational kVideoTimeBase{1, 25'175'000};
// A GIF holds delays in whole hundredths of a second, and web browsers show any delay below two
// hundredths as a tenth; so a GIF shows the frame of the moment every fiftieth of a second.
constexpr AVRational kGifTimeBase{1, 50};

// How long a capture that begins in text mode waits for a graphics mode to take its frame rate.
constexpr int64_t kWaitForMode = 2 * kPsPerSecond;

// Frames waiting for the encoder before the machine is held back.
constexpr size_t kMaxQueuedFrames = 8;

std::string av_error(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// A 0x00RRGGBB colour as studio-range BT.709 Y'CbCr, packed the same way: Y in the low byte,
// Cb above it, Cr above that. The conversion is affine, so blending packed values byte by byte
// gives the same as blending the colours and converting.
uint32_t yuv_of(uint32_t rgb) {
  const int r = static_cast<int>((rgb >> 16) & 0xFF), g = static_cast<int>((rgb >> 8) & 0xFF),
            b = static_cast<int>(rgb & 0xFF);
  // Coefficients in 1/65536: Kr = 0.2126, Kb = 0.0722, scaled to 219 steps of luma and 224 of
  // chroma out of 255.
  const int y = (11966 * r + 40254 * g + 4064 * b + (16 << 16) + 32768) >> 16;
  const int cb = (-6596 * r - 22189 * g + 28785 * b + (128 << 16) + 32768) >> 16;
  const int cr = (28785 * r - 26145 * g - 2640 * b + (128 << 16) + 32768) >> 16;
  return static_cast<uint32_t>(y) | static_cast<uint32_t>(cb) << 8 |
         static_cast<uint32_t>(cr) << 16;
}

// ---------------------------------------------------------------------------------------------
// Pictures: a displayed frame into the encoder's picture, sharp, as in the window. Each picture
// is new (the encoder may still read the one before), made from the last one and what changed.

class Picture {
 public:
  virtual ~Picture() {
    av_frame_free(&last_);
    av_buffer_pool_uninit(&pool_);
  }
  // The encoder's picture format and size.
  bool init(AVPixelFormat format, VideoSize size, std::string& error) {
    format_ = format;
    size_ = size;
    const int bytes = av_image_get_buffer_size(format, size.width, size.height, kAlign);
    pool_ = bytes > 0 ? av_buffer_pool_init(static_cast<size_t>(bytes), nullptr) : nullptr;
    last_ = av_frame_alloc();
    if (!pool_ || !last_) {
      error = "out of memory";
      return false;
    }
    return true;
  }
  // The picture of `frame`, or nullptr when there is no memory for it.
  AVFrame* draw(const pc::Frame& frame) {
    AVFrame* f = av_frame_alloc();
    if (!f) return nullptr;
    f->format = format_;
    f->width = size_.width;
    f->height = size_.height;
    f->buf[0] = av_buffer_pool_get(pool_);
    if (!f->buf[0] || av_image_fill_arrays(f->data, f->linesize, f->buf[0]->data, format_,
                                           size_.width, size_.height, kAlign) < 0) {
      av_frame_free(&f);
      return nullptr;
    }
    if (last_->buf[0]) {
      av_image_copy(f->data, f->linesize, const_cast<const uint8_t**>(last_->data), last_->linesize,
                    format_, size_.width, size_.height);
    } else {
      clear(f);
    }
    paint(frame, f);
    av_frame_unref(last_);
    if (av_frame_ref(last_, f) < 0) av_frame_free(&f);
    return f;
  }

 protected:
  static constexpr int kAlign = 64;
  virtual void clear(AVFrame* f) = 0;
  virtual void paint(const pc::Frame& frame, AVFrame* f) = 0;
  VideoSize size_;

 private:
  AVPixelFormat format_ = AV_PIX_FMT_NONE;
  AVBufferPool* pool_ = nullptr;
  AVFrame* last_ = nullptr;  // the picture made last
};

// Colour pictures through the window's sharp scaler: whole multiples, then at most one linear
// step. Only what changed since the last frame is scaled again.
class ScaledPicture : public Picture {
 protected:
  // The frame's changes scaled into `out` (`pitch` pixels a row), which holds the picture of the
  // frame before: each row's indices through the DAC it was drawn with, the colours packed by
  // `convert`. Returns the rectangles written.
  template <class Convert>
  std::vector<Rect> scale(const pc::Frame& frame, uint32_t* out, int pitch, Convert convert) {
    const PictureLayout l = layout_picture(size_.width, size_.height, frame.width, frame.height);
    const bool resized = frame.width != frame_w_ || frame.height != frame_h_;
    frame_w_ = frame.width;
    frame_h_ = frame.height;
    scaler_.configure(frame.width, frame.height, l.picture.w, l.picture.h, l.scale_x, l.scale_y);
    const bool all = changes_.take(frame, resized);
    if (!all && changes_.changes().none()) return {};
    const SharpScaler::Changes* changed = all ? nullptr : &changes_.changes();
    // The rows' palettes packed, each once: a band of rows shares its palette.
    const std::span<const uint32_t* const> rows = changes_.palettes().rows();
    palettes_.resize(frame.dac_bands.size() + 1);
    rows_.resize(rows.size());
    const uint32_t* last = nullptr;
    size_t n = 0;
    for (size_t y = 0; y < rows.size(); ++y) {
      if (rows[y] != last) {
        last = rows[y];
        for (size_t i = 0; i < 256; ++i) palettes_[n][i] = convert(last[i]);
        ++n;
      }
      rows_[y] = palettes_[n - 1].data();
    }
    uint32_t* at = out + static_cast<ptrdiff_t>(l.picture.y) * pitch + l.picture.x;
    std::vector<Rect> written = scaler_.scale(frame.pixels.data(), rows_, at, pitch, changed);
    for (Rect& r : written) {
      r.x += l.picture.x;
      r.y += l.picture.y;
    }
    return written;
  }

 private:
  SharpScaler scaler_;
  FrameChanges changes_;
  int frame_w_ = 0, frame_h_ = 0;
  std::vector<Palette> palettes_;
  std::vector<const uint32_t*> rows_;
};

// RGB for the lossless encoder: the scaler writes straight into the picture.
class RgbPicture : public ScaledPicture {
  void clear(AVFrame* f) override {
    for (int y = 0; y < size_.height; ++y) {
      std::memset(f->data[0] + static_cast<ptrdiff_t>(y) * f->linesize[0], 0,
                  static_cast<size_t>(size_.width) * 4);
    }
  }
  void paint(const pc::Frame& frame, AVFrame* f) override {
    scale(frame, reinterpret_cast<uint32_t*>(f->data[0]), f->linesize[0] / 4,
          [](uint32_t c) { return c; });
  }
};

// 4:2:0 for H.264: the scaler makes packed Y'CbCr from a palette in Y'CbCr, then the changed
// rectangles go into the planes, chroma as the mean of each 2x2 block.
class YuvPicture : public ScaledPicture {
  void clear(AVFrame* f) override {
    packed_.assign(static_cast<size_t>(size_.width) * static_cast<size_t>(size_.height), yuv_of(0));
    convert({0, 0, size_.width, size_.height}, f);
  }
  void paint(const pc::Frame& frame, AVFrame* f) override {
    for (const Rect& r : scale(frame, packed_.data(), size_.width, yuv_of)) convert(r, f);
  }
  void convert(Rect r, AVFrame* f) {
    // Whole 2x2 blocks.
    const int x0 = r.x & ~1, y0 = r.y & ~1;
    const int x1 = std::min(size_.width, (r.x + r.w + 1) & ~1);
    const int y1 = std::min(size_.height, (r.y + r.h + 1) & ~1);
    const size_t w = static_cast<size_t>(size_.width);
    for (int y = y0; y < y1; y += 2) {
      const uint32_t* a = packed_.data() + static_cast<size_t>(y) * w;
      const uint32_t* b = a + w;
      uint8_t* ya = f->data[0] + static_cast<ptrdiff_t>(y) * f->linesize[0];
      uint8_t* yb = ya + f->linesize[0];
      uint8_t* u = f->data[1] + static_cast<ptrdiff_t>(y / 2) * f->linesize[1];
      uint8_t* v = f->data[2] + static_cast<ptrdiff_t>(y / 2) * f->linesize[2];
      for (int x = x0; x < x1; x += 2) {
        const uint32_t p0 = a[x], p1 = a[x + 1], p2 = b[x], p3 = b[x + 1];
        ya[x] = static_cast<uint8_t>(p0);
        ya[x + 1] = static_cast<uint8_t>(p1);
        yb[x] = static_cast<uint8_t>(p2);
        yb[x + 1] = static_cast<uint8_t>(p3);
        auto mean = [&](int shift) {
          return static_cast<uint8_t>((((p0 >> shift) & 0xFF) + ((p1 >> shift) & 0xFF) +
                                       ((p2 >> shift) & 0xFF) + ((p3 >> shift) & 0xFF) + 2) >>
                                      2);
        };
        u[x / 2] = mean(8);
        v[x / 2] = mean(16);
      }
    }
  }
  std::vector<uint32_t> packed_;  // the whole picture, as the scaler makes it
};

// Indexed colour for GIF: whole multiples, then the nearest pixel (a linear step would make
// colours the palette does not have). The palette is the DAC's; a frame whose DAC changed while
// the beam drew it gets a palette of the colours it shows.
class IndexedPicture : public Picture {
  void clear(AVFrame* f) override {
    for (int y = 0; y < size_.height; ++y) {
      std::memset(f->data[0] + static_cast<ptrdiff_t>(y) * f->linesize[0], 0,
                  static_cast<size_t>(size_.width));
    }
  }
  void paint(const pc::Frame& frame, AVFrame* f) override {
    const PictureLayout l = layout_picture(size_.width, size_.height, frame.width, frame.height);
    if (frame.width != frame_w_ || frame.height != frame_h_) {
      columns_ = nearest(frame.width, l.picture.w, l.scale_x);
      rows_ = nearest(frame.height, l.picture.h, l.scale_y);
      frame_w_ = frame.width;
      frame_h_ = frame.height;
    }
    const uint8_t* indices = frame.pixels.data();
    Palette colours{};
    palette_of(frame.dac, colours);
    if (!frame.dac_bands.empty() && own_palette(frame)) {
      indices = own_indices_.data();
      colours = own_colours_;
    }
    auto* palette = reinterpret_cast<uint32_t*>(f->data[1]);
    for (size_t i = 0; i < 256; ++i) palette[i] = 0xFF000000u | colours[i];
    for (size_t y = 0; y < rows_.size(); ++y) {
      const uint8_t* in = indices + static_cast<size_t>(rows_[y]) * frame.width;
      uint8_t* out =
          f->data[0] + (l.picture.y + static_cast<ptrdiff_t>(y)) * f->linesize[0] + l.picture.x;
      for (size_t x = 0; x < columns_.size(); ++x) out[x] = in[columns_[x]];
    }
  }
  // For each of `dst` output pixels, the source pixel it shows: the nearest pixel of the
  // picture scaled by `factor`.
  static std::vector<int> nearest(int src, int dst, int factor) {
    std::vector<int> map(static_cast<size_t>(dst));
    const int64_t texels = int64_t{src} * factor;
    for (int i = 0; i < dst; ++i) {
      map[static_cast<size_t>(i)] =
          static_cast<int>((2 * int64_t{i} + 1) * texels / (2 * int64_t{dst}) / factor);
    }
    return map;
  }
  // The colours the frame shows as indices into a palette of their own; false when there are
  // more than 256 (then the DAC at the retrace stands for the frame).
  bool own_palette(const pc::Frame& frame) {
    palettes_.take(frame);
    own_indices_.resize(frame.pixels.size());
    lookup_.clear();
    size_t count = 0;
    for (int y = 0; y < frame.height; ++y) {
      const uint32_t* palette = palettes_.row(y);
      const size_t row = static_cast<size_t>(y) * static_cast<size_t>(frame.width);
      for (size_t i = row; i < row + static_cast<size_t>(frame.width); ++i) {
        const uint32_t colour = palette[frame.pixels[i]];
        auto [it, added] = lookup_.try_emplace(colour, static_cast<uint8_t>(count));
        if (added && ++count > 256) return false;
        own_indices_[i] = it->second;
        if (added) own_colours_[count - 1] = colour;
      }
    }
    return true;
  }

  std::vector<int> columns_, rows_;
  int frame_w_ = 0, frame_h_ = 0;
  FramePalettes palettes_;
  std::vector<uint8_t> own_indices_;
  Palette own_colours_{};
  std::unordered_map<uint32_t, uint8_t> lookup_;
};

// A thread that runs tasks in the order they are posted. Posting waits while `limit` tasks are
// waiting, so that a slow encoder holds the machine back instead of filling the memory.
class TaskThread {
 public:
  explicit TaskThread(size_t limit) : limit_(limit), thread_([this] { run(); }) {}
  ~TaskThread() { finish(); }
  TaskThread(const TaskThread&) = delete;
  TaskThread& operator=(const TaskThread&) = delete;

  void post(std::function<void()> task) {
    std::unique_lock lock(mutex_);
    space_.wait(lock, [&] { return tasks_.size() < limit_; });
    tasks_.push_back(std::move(task));
    ready_.notify_one();
  }
  // Runs what was posted, then ends the thread.
  void finish() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    ready_.notify_one();
    thread_.join();
  }

 private:
  void run() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return closing_ || !tasks_.empty(); });
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
        space_.notify_one();
      }
      task();
    }
  }

  size_t limit_;
  std::mutex mutex_;
  std::condition_variable ready_, space_;
  std::deque<std::function<void()>> tasks_;
  bool closing_ = false;
  std::thread thread_;
};

// ---------------------------------------------------------------------------------------------
// The file: FFmpeg's muxer writing through an OutputFile, so that it is renamed into place only
// when complete.

// Where the muxer writes: the output file, from the offset at which the output begins in it.
struct Sink {
  std::FILE* file = nullptr;
  long start = 0;
};

int write_to_file(void* opaque, uint8_t* data, int size) {
  std::FILE* f = static_cast<Sink*>(opaque)->file;
  if (std::fwrite(data, 1, static_cast<size_t>(size), f) != static_cast<size_t>(size)) {
    return AVERROR(errno ? errno : EIO);
  }
  return size;
}

int64_t seek_in_file(void* opaque, int64_t offset, int whence) {
  const Sink& sink = *static_cast<Sink*>(opaque);
  if (whence & AVSEEK_SIZE) {
    struct stat st {};
    if (std::fflush(sink.file) != 0 || ::fstat(::fileno(sink.file), &st) != 0) {
      return AVERROR(errno);
    }
    return st.st_size - sink.start;
  }
  whence &= ~AVSEEK_FORCE;
  if (whence == SEEK_SET) offset += sink.start;
  if (::fseeko(sink.file, offset, whence) != 0) return AVERROR(errno);
  return ::ftello(sink.file) - sink.start;
}

struct Encoder {
  AVCodecContext* ctx = nullptr;
  AVStream* stream = nullptr;
  ~Encoder() { avcodec_free_context(&ctx); }
};

}  // namespace

namespace {

struct Impl {
  ~Impl() { stop(true); }

  bool check(const std::string& file_path, const VideoSettings& s, std::string& err) {
    path = file_path;
    settings = s;
    size = s.size.width ? s.size : default_video_size(s.format);
    if (const std::string why = video_size_problem(s.format, size); !why.empty()) {
      err = "cannot record '" + path + "': " + why;
      return false;
    }
    for (const char* name : {video_codec_name(), audio_codec_name()}) {
      if (name && !avcodec_find_encoder_by_name(name)) {
        err = "cannot record '" + path + "': FFmpeg has no " + name + " encoder";
        return false;
      }
    }
    return true;
  }

  const char* video_codec_name() const {
    return settings.format == VideoFormat::kH264       ? "libx264"
           : settings.format == VideoFormat::kLossless ? "libx264rgb"
                                                       : "gif";
  }
  const char* audio_codec_name() const {
    return settings.format == VideoFormat::kH264       ? "aac"
           : settings.format == VideoFormat::kLossless ? "flac"
                                                       : nullptr;
  }

  // Sets up the encoders, the muxer and the threads; `rate` is the frame rate the file gives
  // as its own.
  bool configure(FrameRate rate, std::string& err) {
    const char* muxer = settings.format == VideoFormat::kH264       ? "mp4"
                        : settings.format == VideoFormat::kLossless ? "matroska"
                                                                    : "gif";
    if (avformat_alloc_output_context2(&oc, nullptr, muxer, nullptr) < 0 || !oc) {
      err = std::string("no ") + muxer + " muxer";
      return false;
    }
    nominal =
        av_make_q(static_cast<int>(rate.dots_per_second), static_cast<int>(rate.dots_per_frame));
    if (!open_video(err) || (audio_codec_name() && !open_audio(err))) return false;
    const bool seekable = out.seekable;
    sink = {out.stream, out.start};
    constexpr int kBuffer = 1 << 16;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBuffer));
    io = buffer ? avio_alloc_context(buffer, kBuffer, 1, &sink, nullptr, write_to_file,
                                     seekable ? seek_in_file : nullptr)
                : nullptr;
    if (!io) {
      av_free(buffer);
      err = "out of memory";
      return false;
    }
    io->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
    oc->pb = io;
    oc->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary* options = nullptr;
    // Into a pipe an MP4 can only go in fragments, its index ahead of them.
    if (settings.format == VideoFormat::kH264 && !seekable) {
      av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    }
    const int e = avformat_write_header(oc, &options);
    av_dict_free(&options);
    packet = av_packet_alloc();
    if (e < 0 || !packet) {
      err = e < 0 ? av_error(e) : "out of memory";
      return false;
    }
    drawing = std::make_unique<TaskThread>(kMaxQueuedFrames);
    encoding = std::make_unique<TaskThread>(2 * kMaxQueuedFrames);
    return true;
  }

  bool open_video(std::string& err) {
    const bool gif = settings.format == VideoFormat::kGif;
    const char* name = video_codec_name();
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    video.ctx = avcodec_alloc_context3(codec);
    if (!video.ctx) {
      err = "out of memory";
      return false;
    }
    AVCodecContext* c = video.ctx;
    c->width = size.width;
    c->height = size.height;
    c->time_base = gif ? kGifTimeBase : kVideoTimeBase;
    c->sample_aspect_ratio = {1, 1};
    // x264 runs a frame on each thread; past eight they hold each other up more than they help.
    c->thread_count = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    AVPixelFormat format = AV_PIX_FMT_PAL8;
    // x264 takes the file's own frame rate (below) as constant for its rate control and its
    // stream headers; the timestamps stay each frame's own.
    std::string x264_params = "force-cfr=1";
    switch (settings.format) {
      case VideoFormat::kH264:
        format = AV_PIX_FMT_YUV420P;
        c->colorspace = AVCOL_SPC_BT709;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_BT709;
        c->color_range = AVCOL_RANGE_MPEG;
        // Chroma is the mean of each 2x2 block: sited at its centre.
        c->chroma_sample_location = AVCHROMA_LOC_CENTER;
        // The fastest analysis, without the deblocking filter that would soften the pixels'
        // edges, with arithmetic coding for a smaller file; at a quality near the source's.
        av_opt_set(c->priv_data, "preset", "ultrafast", 0);
        x264_params += ":cabac=1";
        av_opt_set(c->priv_data, "crf", "18", 0);
        picture = std::make_unique<YuvPicture>();
        break;
      case VideoFormat::kLossless:
        format = AV_PIX_FMT_0RGB32;  // 0x00RRGGBB in the machine's byte order
        av_opt_set(c->priv_data, "preset", "superfast", 0);
        av_opt_set(c->priv_data, "qp", "0", 0);
        picture = std::make_unique<RgbPicture>();
        break;
      case VideoFormat::kGif:
        picture = std::make_unique<IndexedPicture>();
        break;
    }
    c->pix_fmt = format;
    if (!gif) {
      c->framerate = nominal;
      av_opt_set(c->priv_data, "x264-params", x264_params.c_str(), 0);
    }
    if (oc->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int e = avcodec_open2(c, codec, nullptr); e < 0) {
      err = std::string("cannot start the ") + name + " encoder: " + av_error(e);
      return false;
    }
    return add_stream(video, err) && picture->init(format, size, err);
  }

  bool open_audio(std::string& err) {
    const bool aac = settings.format == VideoFormat::kH264;
    const AVCodec* codec = avcodec_find_encoder_by_name(audio_codec_name());
    audio.ctx = avcodec_alloc_context3(codec);
    if (!audio.ctx) {
      err = "out of memory";
      return false;
    }
    AVCodecContext* c = audio.ctx;
    c->sample_rate = static_cast<int>(settings.sample_rate);
    c->time_base = {1, c->sample_rate};
    c->sample_fmt = aac ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&c->ch_layout, &stereo);
    if (aac) c->bit_rate = 192000;
    if (oc->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int e = avcodec_open2(c, codec, nullptr); e < 0) {
      err = std::string("cannot start the sound encoder: ") + av_error(e);
      return false;
    }
    if (aac) {
      // AAC takes floating-point samples, one plane for each channel.
      if (swr_alloc_set_opts2(&resampler, &c->ch_layout, c->sample_fmt, c->sample_rate,
                              &c->ch_layout, AV_SAMPLE_FMT_S16, c->sample_rate, 0, nullptr) < 0 ||
          swr_init(resampler) < 0) {
        err = "cannot convert the sound for AAC";
        return false;
      }
    }
    return add_stream(audio, err);
  }

  bool add_stream(Encoder& e, std::string& err) {
    e.stream = avformat_new_stream(oc, nullptr);
    if (!e.stream || avcodec_parameters_from_context(e.stream->codecpar, e.ctx) < 0) {
      err = "out of memory";
      return false;
    }
    e.stream->time_base = e.ctx->time_base;
    e.stream->sample_aspect_ratio = e.ctx->sample_aspect_ratio;
    if (e.ctx->codec_type == AVMEDIA_TYPE_VIDEO) e.stream->avg_frame_rate = nominal;
    return true;
  }

  // ---- On the caller's thread: the time line.

  void add_frame(const pc::Frame& frame, FrameRate rate) {
    ++frames_taken;
    if (!drawing && !failed) {
      // The file's own frame rate is that of the first graphics mode shown within its first
      // two seconds, or else of its first frame: a run begins at the DOS prompt, in text mode.
      waiting.push_back({std::make_shared<const pc::Frame>(frame), rate});
      if (frame.text_mode && frame.start_ps - waiting.front().frame->start_ps < kWaitForMode) {
        return;
      }
      start(rate);
      return;
    }
    take_frame(std::make_shared<const pc::Frame>(frame), rate);
  }

  // Sets up the file with the frame rate `rate` and takes the frames and sound held back.
  void start(FrameRate rate) {
    std::string err;
    if (!configure(rate, err)) {
      fail(err);
      waiting.clear();
      early_sound.clear();
      return;
    }
    for (const auto& w : waiting) take_frame(w.frame, w.rate);
    waiting.clear();
  }

  void take_frame(std::shared_ptr<const pc::Frame> frame, FrameRate rate) {
    if (failed) return;
    if (!started) {
      started = true;
      origin_ps = std::min(settings.start_ps.value_or(frame->start_ps), frame->start_ps);
      // The first sample at or after the video's start.
      first_sample = static_cast<uint64_t>(
          av_rescale_rnd(origin_ps, settings.sample_rate, kPsPerSecond, AV_ROUND_UP));
      for (const auto& [first, samples] : early_sound) take_sound(samples, first);
      early_sound.clear();
    }
    const AVRational tb = video.ctx->time_base;
    int64_t pts = av_rescale(frame->start_ps - origin_ps, tb.den, kPsPerSecond * tb.num);
    if (pts <= last_pts) {
      // A GIF shows one frame each fiftieth of a second: the first that falls there.
      if (settings.format == VideoFormat::kGif) return;
      pts = last_pts + 1;
    }
    last_pts = pts;
    const int64_t length = std::max<int64_t>(
        1, av_rescale(rate.dots_per_frame, tb.den, rate.dots_per_second * tb.num));
    drawing->post([this, frame, pts, length] {
      if (stopped()) return;
      AVFrame* f = picture->draw(*frame);
      if (!f) return fail("out of memory");
      f->pts = pts;
      encoding->post([this, f, length]() mutable {
        if (!stopped()) {
          durations[f->pts] = length;
          encode(video, f);
        }
        av_frame_free(&f);
      });
    });
  }

  void add_sound(std::span<const int16_t> samples, uint64_t first) {
    if (!audio_codec_name() || failed) return;
    if (!started) {
      // Before the first frame it is not known yet which of these belong to the video.
      early_sound.emplace_back(first, std::vector<int16_t>(samples.begin(), samples.end()));
      return;
    }
    take_sound(samples, first);
  }

  void take_sound(std::span<const int16_t> samples, uint64_t first) {
    // Sample frames before the first picture are left out.
    const uint64_t count = samples.size() / 2;
    const uint64_t skip = first < first_sample ? std::min(count, first_sample - first) : 0;
    pending_sound.insert(pending_sound.end(), samples.begin() + static_cast<ptrdiff_t>(2 * skip),
                         samples.end());
    const size_t frame_values = 2 * static_cast<size_t>(audio.ctx->frame_size);
    size_t at = 0;
    for (; pending_sound.size() - at >= frame_values; at += frame_values) {
      post_sound(std::vector<int16_t>(pending_sound.begin() + static_cast<ptrdiff_t>(at),
                                      pending_sound.begin() + static_cast<ptrdiff_t>(at) +
                                          static_cast<ptrdiff_t>(frame_values)));
    }
    pending_sound.erase(pending_sound.begin(), pending_sound.begin() + static_cast<ptrdiff_t>(at));
  }

  // One encoder frame of sound (the last may be shorter).
  void post_sound(std::vector<int16_t> samples) {
    const int64_t pts = sound_pts;
    sound_pts += static_cast<int64_t>(samples.size() / 2);
    encoding->post([this, samples = std::move(samples), pts] {
      if (!stopped()) encode_sound(samples, pts);
    });
  }

  // Encodes what is queued and completes the file; or, `abandon`ing it, only waits for the
  // threads to end.
  void stop(bool abandon) {
    if (!abandon && !waiting.empty()) start(waiting.back().rate);
    if (!drawing) {
      if (!abandon && !failed) fail("no frame was displayed");
      return;
    }
    if (abandon) abandoned = true;
    if (!abandon && audio.ctx && !pending_sound.empty()) post_sound(std::move(pending_sound));
    drawing->finish();
    if (!abandon) {
      encoding->post([this] {
        if (!stopped()) complete();
      });
    }
    encoding->finish();
    drawing.reset();
    encoding.reset();
  }

  // ---- On the threads.

  bool stopped() const { return abandoned || failed; }

  void fail(const std::string& what) {
    std::lock_guard lock(failure_mutex);
    if (failure.empty()) failure = what;
    failed = true;
  }

  void encode_sound(const std::vector<int16_t>& samples, int64_t pts) {
    AVFrame* f = av_frame_alloc();
    if (!f) return fail("out of memory");
    f->nb_samples = static_cast<int>(samples.size() / 2);
    f->format = audio.ctx->sample_fmt;
    f->sample_rate = audio.ctx->sample_rate;
    if (av_channel_layout_copy(&f->ch_layout, &audio.ctx->ch_layout) < 0 ||
        av_frame_get_buffer(f, 0) < 0) {
      av_frame_free(&f);
      return fail("out of memory");
    }
    if (resampler) {
      const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples.data())};
      if (swr_convert(resampler, f->data, f->nb_samples, in, f->nb_samples) < 0) {
        av_frame_free(&f);
        return fail("cannot convert the sound");
      }
    } else {
      std::memcpy(f->data[0], samples.data(), samples.size() * sizeof(int16_t));
    }
    f->pts = pts;
    encode(audio, f);
    av_frame_free(&f);
  }

  // Sends a picture or sound (nullptr: the end) to its encoder and writes what comes out.
  void encode(Encoder& e, AVFrame* f) {
    int r = avcodec_send_frame(e.ctx, f);
    if (r < 0) return fail("cannot encode: " + av_error(r));
    for (;;) {
      r = avcodec_receive_packet(e.ctx, packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
      if (r < 0) return fail("cannot encode: " + av_error(r));
      if (&e == &video) {
        if (auto it = durations.find(packet->pts); it != durations.end()) {
          packet->duration = it->second;
          durations.erase(it);
        }
      }
      av_packet_rescale_ts(packet, e.ctx->time_base, e.stream->time_base);
      packet->stream_index = e.stream->index;
      r = av_interleaved_write_frame(oc, packet);
      if (r < 0) return fail(av_error(r));
    }
  }

  // The encoders' last output and the file's index.
  void complete() {
    if (!started) return fail("no frame was displayed");
    if (audio.ctx) encode(audio, nullptr);
    if (!stopped()) encode(video, nullptr);
    if (!stopped()) {
      if (const int r = av_write_trailer(oc); r < 0) fail(av_error(r));
    }
    if (!stopped()) {
      avio_flush(io);
      if (io->error < 0) fail(av_error(io->error));
    }
  }

  void release() {
    if (oc) {
      avformat_free_context(oc);
      oc = nullptr;
    }
    if (io) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
    av_packet_free(&packet);
    swr_free(&resampler);
    picture.reset();
  }

  VideoSettings settings;
  VideoSize size;
  std::string path;
  VideoOutput out;
  Sink sink;
  AVFormatContext* oc = nullptr;
  AVIOContext* io = nullptr;
  Encoder video, audio;
  SwrContext* resampler = nullptr;

  // The caller's: the video's time line and the sound waiting for a whole encoder frame.
  bool started = false;
  int64_t origin_ps = 0;
  uint64_t first_sample = 0;
  int64_t last_pts = -1;
  std::vector<std::pair<uint64_t, std::vector<int16_t>>> early_sound;
  std::vector<int16_t> pending_sound;
  int64_t sound_pts = 0;
  uint64_t frames_taken = 0;
  // Until the file is set up: the frames held back.
  struct Waiting {
    std::shared_ptr<const pc::Frame> frame;
    FrameRate rate;
  };
  std::vector<Waiting> waiting;
  AVRational nominal{0, 1};

  // The drawing thread's.
  std::unique_ptr<Picture> picture;
  // The encoding thread's.
  AVPacket* packet = nullptr;
  std::map<int64_t, int64_t> durations;  // of the pictures in the encoder, by timestamp

  std::atomic<bool> abandoned = false, failed = false;
  std::mutex failure_mutex;
  std::string failure;  // the first thing that went wrong
  // Last: they end first.
  std::unique_ptr<TaskThread> drawing, encoding;
};

// The recorder's encoder: the video of a run into the output file it is given.
class FfmpegEncoder final : public VideoEncoder {
 public:
  bool check(const std::string& path, const VideoSettings& settings, std::string& error) override {
    return impl_.check(path, settings, error);
  }
  void begin(VideoOutput out) override { impl_.out = out; }
  void add_frame(const pc::Frame& frame, FrameRate rate) override { impl_.add_frame(frame, rate); }
  void add_sound(std::span<const int16_t> samples, uint64_t first) override {
    if (!samples.empty()) impl_.add_sound(samples, first);
  }
  uint64_t frames() const override { return impl_.frames_taken; }
  bool finish(std::string& error) override {
    impl_.stop(false);
    const bool ok = !impl_.failed;
    if (!ok) error = "cannot write '" + impl_.path + "': " + impl_.failure;
    impl_.release();
    return ok;
  }
  void abandon() override {
    impl_.stop(true);
    impl_.release();
  }

 private:
  Impl impl_;
};

}  // namespace

}  // namespace host

const char vux_video_version[] = VUX_VIDEO_VERSION;

host::VideoEncoder* vux_new_video_encoder() {
  // The libraries' own reports (an encoder's statistics) stay off the terminal; what goes wrong
  // is told in the runner's one line.
  av_log_set_level(AV_LOG_QUIET);
  return new host::FfmpegEncoder;
}
