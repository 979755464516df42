#include "host/ffmpeg/muxer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <thread>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace host {

namespace {

// Video timestamps count the dots of the VGA's 25.175 MHz clock, so every frame of the modes it
// drives (the intro's 320x240, mode 13h) falls on a whole tick; frames of the 28.322 MHz text
// mode fall within 20 ns of theirs.
constexpr AVRational kVideoTimeBase{1, 25'175'000};
// A GIF holds delays in whole hundredths of a second, and web browsers show any delay below two
// hundredths as a tenth; so a GIF shows the frame of the moment every fiftieth of a second.
constexpr AVRational kGifTimeBase{1, 50};

// An MP4's fragment is held in memory until it is written: one is cut short at this size.
constexpr int64_t kMaxFragmentBytes = 32 << 20;

std::string av_error(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

const char* muxer_name(VideoFormat format) {
  return format == VideoFormat::kH264       ? "mp4"
         : format == VideoFormat::kLossless ? "matroska"
                                            : "gif";
}

}  // namespace

const char* video_codec_name(VideoFormat format) {
  return format == VideoFormat::kH264       ? "libx264"
         : format == VideoFormat::kLossless ? "libx264rgb"
                                            : "gif";
}

const char* audio_codec_name(VideoFormat format) {
  return format == VideoFormat::kH264 ? "aac" : format == VideoFormat::kLossless ? "flac" : nullptr;
}

AVRational video_time_base(VideoFormat format) {
  return format == VideoFormat::kGif ? kGifTimeBase : kVideoTimeBase;
}

Muxer::~Muxer() {
  if (format_) avformat_free_context(format_);
  if (io_) {
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  av_packet_free(&packet_);
  swr_free(&resampler_);
  avcodec_free_context(&video_.ctx);
  avcodec_free_context(&audio_.ctx);
}

bool Muxer::open(const VideoSettings& settings, VideoSize size, const VideoOutput& out,
                 FrameRate rate, std::string& error) {
  const char* muxer = muxer_name(settings.format);
  if (avformat_alloc_output_context2(&format_, nullptr, muxer, nullptr) < 0 || !format_) {
    error = std::string("no ") + muxer + " muxer";
    return false;
  }
  nominal_ =
      av_make_q(static_cast<int>(rate.dots_per_second), static_cast<int>(rate.dots_per_frame));
  if (!open_video(settings, size, error)) return false;
  if (audio_codec_name(settings.format) && !open_audio(settings, error)) return false;
  return open_file(settings, out, error);
}

bool Muxer::open_video(const VideoSettings& settings, VideoSize size, std::string& error) {
  const bool gif = settings.format == VideoFormat::kGif;
  const char* name = video_codec_name(settings.format);
  const AVCodec* codec = avcodec_find_encoder_by_name(name);
  video_.ctx = avcodec_alloc_context3(codec);
  if (!video_.ctx) {
    error = "out of memory";
    return false;
  }
  AVCodecContext* c = video_.ctx;
  c->width = size.width;
  c->height = size.height;
  c->time_base = video_time_base(settings.format);
  c->sample_aspect_ratio = {1, 1};
  const VideoThreads threads =
      video_threads(settings.format, size, std::thread::hardware_concurrency());
  c->thread_count = threads.count;
  AVPixelFormat format = AV_PIX_FMT_PAL8;
  // x264 takes the file's own frame rate (below) as constant for its rate control and its
  // stream headers; the timestamps stay each frame's own.
  std::string x264_params = "force-cfr=1";
  if (threads.sliced) x264_params += ":sliced-threads=1";
  switch (settings.format) {
    case VideoFormat::kH264:
      format = AV_PIX_FMT_YUV420P;
      picture_kind_ = PictureKind::kYuv420;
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
      av_opt_set_int(c->priv_data, "crf", settings.quality.value_or(kDefaultVideoQuality), 0);
      // A key frame every two seconds, where a player can start and a fragment of the file
      // begins.
      c->gop_size = static_cast<int>(std::max<int64_t>(1, 2 * nominal_.num / nominal_.den));
      break;
    case VideoFormat::kLossless:
      format = AV_PIX_FMT_0RGB32;  // 0x00RRGGBB in the machine's byte order
      picture_kind_ = PictureKind::kRgb;
      av_opt_set(c->priv_data, "preset", "superfast", 0);
      av_opt_set(c->priv_data, "qp", "0", 0);
      break;
    case VideoFormat::kGif:
      picture_kind_ = PictureKind::kIndexed;
      break;
  }
  c->pix_fmt = picture_format_ = format;
  if (!gif) {
    c->framerate = nominal_;
    av_opt_set(c->priv_data, "x264-params", x264_params.c_str(), 0);
  }
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (const int e = avcodec_open2(c, codec, nullptr); e < 0) {
    error = std::string("cannot start the ") + name + " encoder: " + av_error(e);
    return false;
  }
  return add_stream(video_, error);
}

bool Muxer::open_audio(const VideoSettings& settings, std::string& error) {
  const bool aac = settings.format == VideoFormat::kH264;
  const AVCodec* codec = avcodec_find_encoder_by_name(audio_codec_name(settings.format));
  audio_.ctx = avcodec_alloc_context3(codec);
  if (!audio_.ctx) {
    error = "out of memory";
    return false;
  }
  AVCodecContext* c = audio_.ctx;
  c->sample_rate = static_cast<int>(settings.sample_rate);
  c->time_base = {1, c->sample_rate};
  c->sample_fmt = aac ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
  const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  av_channel_layout_copy(&c->ch_layout, &stereo);
  if (aac) c->bit_rate = 192000;
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (const int e = avcodec_open2(c, codec, nullptr); e < 0) {
    error = std::string("cannot start the sound encoder: ") + av_error(e);
    return false;
  }
  if (aac) {
    // AAC takes floating-point samples, one plane for each channel.
    if (swr_alloc_set_opts2(&resampler_, &c->ch_layout, c->sample_fmt, c->sample_rate,
                            &c->ch_layout, AV_SAMPLE_FMT_S16, c->sample_rate, 0, nullptr) < 0 ||
        swr_init(resampler_) < 0) {
      error = "cannot convert the sound for AAC";
      return false;
    }
  }
  return add_stream(audio_, error);
}

bool Muxer::add_stream(Stream& s, std::string& error) {
  s.stream = avformat_new_stream(format_, nullptr);
  if (!s.stream || avcodec_parameters_from_context(s.stream->codecpar, s.ctx) < 0) {
    error = "out of memory";
    return false;
  }
  s.stream->time_base = s.ctx->time_base;
  s.stream->sample_aspect_ratio = s.ctx->sample_aspect_ratio;
  if (s.ctx->codec_type == AVMEDIA_TYPE_VIDEO) s.stream->avg_frame_rate = nominal_;
  return true;
}

// The muxer writes through the output file's stream, so that the file is renamed into place only
// when complete.
bool Muxer::open_file(const VideoSettings& settings, const VideoOutput& out, std::string& error) {
  const bool seekable = out.seekable;
  sink_ = {out.stream, out.start};
  constexpr int kBuffer = 1 << 16;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kBuffer));
  io_ = buffer ? avio_alloc_context(buffer, kBuffer, 1, &sink_, nullptr, write_to_file,
                                    seekable ? seek_in_file : nullptr)
               : nullptr;
  if (!io_) {
    av_free(buffer);
    error = "out of memory";
    return false;
  }
  io_->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
  format_->pb = io_;
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  format_->opaque = &sink_;
  format_->io_open = open_for_reading;
  format_->io_close = close_reading;
  AVDictionary* options = nullptr;
  if (settings.format == VideoFormat::kH264) {
    // An MP4 in fragments, each from a key frame, behind a header that holds no index of them:
    // what the muxer keeps in memory is one fragment's, however long the capture, and a player
    // can start the file from its beginning, also as it comes through a pipe. The header is
    // written with the first fragment, when the sound's encoder delay is known, so that its edit
    // list can leave that out. A file gets an index of the fragments after the header once it
    // is complete (the muxer reads the file back through open_for_reading to make room for it);
    // a pipe none.
    std::string flags = "frag_keyframe+empty_moov+delay_moov+default_base_moof";
    if (seekable) flags += "+global_sidx";
    av_dict_set(&options, "movflags", flags.c_str(), 0);
    av_dict_set_int(&options, "frag_size", kMaxFragmentBytes, 0);
  }
  const int e = avformat_write_header(format_, &options);
  av_dict_free(&options);
  packet_ = av_packet_alloc();
  if (e < 0 || !packet_) {
    error = e < 0 ? av_error(e) : "out of memory";
    return false;
  }
  return true;
}

// The output file read back from its start, for the muxer's second pass over an MP4.
struct Muxer::Reader {
  const Sink* sink;
  int64_t at = 0;  // from the output's start
};

int Muxer::open_for_reading(AVFormatContext* s, AVIOContext** pb, const char*, int flags,
                            AVDictionary**) {
  const auto* sink = static_cast<const Sink*>(s->opaque);
  if ((flags & AVIO_FLAG_WRITE) || std::fflush(sink->file) != 0) return AVERROR(EIO);
  constexpr int kBuffer = 1 << 16;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kBuffer));
  auto* reader = new (std::nothrow) Reader{sink};
  *pb = buffer && reader ? avio_alloc_context(buffer, kBuffer, 0, reader, read_from_file, nullptr,
                                              seek_in_reader)
                         : nullptr;
  if (!*pb) {
    av_free(buffer);
    delete reader;
    return AVERROR(ENOMEM);
  }
  return 0;
}

void Muxer::close_reading(AVFormatContext*, AVIOContext* pb) {
  delete static_cast<Reader*>(pb->opaque);
  av_freep(&pb->buffer);
  avio_context_free(&pb);
}

int Muxer::read_from_file(void* opaque, uint8_t* data, int size) {
  auto* r = static_cast<Reader*>(opaque);
  const ssize_t n =
      ::pread(::fileno(r->sink->file), data, static_cast<size_t>(size), r->sink->start + r->at);
  if (n < 0) return AVERROR(errno);
  if (n == 0) return AVERROR_EOF;
  r->at += n;
  return static_cast<int>(n);
}

int64_t Muxer::seek_in_reader(void* opaque, int64_t offset, int whence) {
  auto* r = static_cast<Reader*>(opaque);
  struct stat st {};
  if (::fstat(::fileno(r->sink->file), &st) != 0) return AVERROR(errno);
  const int64_t size = st.st_size - r->sink->start;
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return size;
  const int64_t to = whence == SEEK_SET   ? offset
                     : whence == SEEK_CUR ? r->at + offset
                     : whence == SEEK_END ? size + offset
                                          : -1;
  if (to < 0) return AVERROR(EINVAL);
  r->at = to;
  return to;
}

int Muxer::write_to_file(void* opaque, uint8_t* data, int size) {
  std::FILE* f = static_cast<Sink*>(opaque)->file;
  // A buffered stream may take the data and fail only in writing out what it held before.
  errno = 0;
  if (std::fwrite(data, 1, static_cast<size_t>(size), f) != static_cast<size_t>(size) ||
      std::ferror(f)) {
    return AVERROR(errno ? errno : EIO);
  }
  return size;
}

int64_t Muxer::seek_in_file(void* opaque, int64_t offset, int whence) {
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

bool Muxer::write_picture(AVFrame* picture, int64_t duration, std::string& error) {
  durations_[picture->pts] = duration;
  return encode(video_, picture, error);
}

bool Muxer::write_sound(std::span<const int16_t> samples, int64_t pts, std::string& error) {
  AVFrame* f = av_frame_alloc();
  if (!f) {
    error = "out of memory";
    return false;
  }
  f->nb_samples = static_cast<int>(samples.size() / 2);
  f->format = audio_.ctx->sample_fmt;
  f->sample_rate = audio_.ctx->sample_rate;
  if (av_channel_layout_copy(&f->ch_layout, &audio_.ctx->ch_layout) < 0 ||
      av_frame_get_buffer(f, 0) < 0) {
    av_frame_free(&f);
    error = "out of memory";
    return false;
  }
  if (resampler_) {
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples.data())};
    if (swr_convert(resampler_, f->data, f->nb_samples, in, f->nb_samples) < 0) {
      av_frame_free(&f);
      error = "cannot convert the sound";
      return false;
    }
  } else {
    std::copy(samples.begin(), samples.end(), reinterpret_cast<int16_t*>(f->data[0]));
  }
  f->pts = pts;
  const bool ok = encode(audio_, f, error);
  av_frame_free(&f);
  return ok;
}

bool Muxer::encode(Stream& s, AVFrame* f, std::string& error) {
  int r = avcodec_send_frame(s.ctx, f);
  if (r < 0) {
    error = "cannot encode: " + av_error(r);
    return false;
  }
  for (;;) {
    r = avcodec_receive_packet(s.ctx, packet_);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) {
      error = "cannot encode: " + av_error(r);
      return false;
    }
    if (&s == &video_) {
      if (auto it = durations_.find(packet_->pts); it != durations_.end()) {
        packet_->duration = it->second;
        durations_.erase(it);
      }
    }
    av_packet_rescale_ts(packet_, s.ctx->time_base, s.stream->time_base);
    packet_->stream_index = s.stream->index;
    r = av_interleaved_write_frame(format_, packet_);
    if (r < 0) {
      error = av_error(r);
      return false;
    }
  }
}

bool Muxer::complete(std::string& error) {
  if (audio_.ctx && !encode(audio_, nullptr, error)) return false;
  if (!encode(video_, nullptr, error)) return false;
  if (const int r = av_write_trailer(format_); r < 0) {
    error = av_error(r);
    return false;
  }
  avio_flush(io_);
  if (io_->error < 0) {
    error = av_error(io_->error);
    return false;
  }
  return true;
}

}  // namespace host
