// Reads a video file back through FFmpeg's decoders, for tests of what a capture holds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace testing_video {

struct Stream {
  std::string codec;  // FFmpeg's name: "h264", "aac", "flac", "gif"
  int width = 0, height = 0;
  std::string pixel_format;  // of the decoded pictures
  int sample_rate = 0, channels = 0;
  AVRational time_base{0, 1};
};

// One decoded picture: its time in seconds and each pixel as 0x00RRGGBB (or, for Y'CbCr
// pictures, the luma in the low byte).
struct Picture {
  double time = 0;
  int64_t pts = 0;  // in the stream's time base
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

struct Contents {
  Stream video, audio;
  int streams = 0;
  double duration = 0;           // of the file, in seconds
  std::vector<int16_t> samples;  // interleaved 16-bit, as the decoder gives them
  int pictures = 0;
};

// Decodes the whole file, calling `on_picture` with each picture in display order. False with
// `error` set when the file cannot be read.
inline bool decode(const std::string& path, Contents& out,
                   const std::function<void(const Picture&)>& on_picture, std::string& error) {
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) {
    error = "cannot open " + path;
    return false;
  }
  bool ok = avformat_find_stream_info(fmt, nullptr) >= 0;
  out.streams = static_cast<int>(fmt->nb_streams);
  out.duration = fmt->duration > 0 ? static_cast<double>(fmt->duration) / AV_TIME_BASE : 0;
  std::vector<AVCodecContext*> decoders(fmt->nb_streams, nullptr);
  for (unsigned i = 0; ok && i < fmt->nb_streams; ++i) {
    const AVCodecParameters* par = fmt->streams[i]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) continue;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(c, par);
    c->pkt_timebase = fmt->streams[i]->time_base;
    ok = avcodec_open2(c, codec, nullptr) >= 0;
    decoders[i] = c;
    Stream& s = par->codec_type == AVMEDIA_TYPE_VIDEO ? out.video : out.audio;
    s.codec = codec->name;
    s.width = par->width;
    s.height = par->height;
    s.sample_rate = par->sample_rate;
    s.channels = par->ch_layout.nb_channels;
    s.time_base = fmt->streams[i]->time_base;
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  Picture picture;
  auto take = [&](unsigned index) {
    AVCodecContext* c = decoders[index];
    while (avcodec_receive_frame(c, frame) >= 0) {
      if (c->codec_type == AVMEDIA_TYPE_AUDIO) {
        // Interleaved or planar, 16-bit or floating point. What lies before time 0 (an
        // encoder's delay that the file puts there) is not played.
        const int n = frame->nb_samples, ch = frame->ch_layout.nb_channels;
        const auto format = static_cast<AVSampleFormat>(frame->format);
        const bool planar = av_sample_fmt_is_planar(format);
        const int64_t pts = frame->best_effort_timestamp;
        const AVRational tb = fmt->streams[index]->time_base;
        const int64_t before = pts == AV_NOPTS_VALUE || pts >= 0
                                   ? 0
                                   : av_rescale_q(-pts, tb, AVRational{1, frame->sample_rate});
        for (int i = static_cast<int>(std::min<int64_t>(before, n)); i < n; ++i) {
          for (int k = 0; k < ch; ++k) {
            const uint8_t* data = frame->data[planar ? k : 0];
            const int at = planar ? i : i * ch + k;
            if (format == AV_SAMPLE_FMT_FLTP || format == AV_SAMPLE_FMT_FLT) {
              const float f = reinterpret_cast<const float*>(data)[at];
              out.samples.push_back(static_cast<int16_t>(std::clamp(f, -1.0f, 1.0f) * 32767));
            } else {
              out.samples.push_back(reinterpret_cast<const int16_t*>(data)[at]);
            }
          }
        }
        continue;
      }
      const auto format = static_cast<AVPixelFormat>(frame->format);
      out.video.pixel_format = av_get_pix_fmt_name(format);
      picture.width = frame->width;
      picture.height = frame->height;
      picture.pts = frame->best_effort_timestamp;
      picture.time = static_cast<double>(picture.pts) * av_q2d(fmt->streams[index]->time_base);
      picture.pixels.assign(static_cast<size_t>(frame->width) * frame->height, 0);
      for (int y = 0; y < frame->height; ++y) {
        for (int x = 0; x < frame->width; ++x) {
          auto byte = [&](int plane, int px) {
            return frame->data[plane][y * frame->linesize[plane] + px];
          };
          uint32_t v = 0;
          switch (format) {
            case AV_PIX_FMT_GBRP:
              v = uint32_t{byte(2, x)} << 16 | uint32_t{byte(0, x)} << 8 | byte(1, x);
              break;
            case AV_PIX_FMT_BGRA:
            case AV_PIX_FMT_BGR0:
              v = uint32_t{byte(0, 4 * x + 2)} << 16 | uint32_t{byte(0, 4 * x + 1)} << 8 |
                  byte(0, 4 * x);
              break;
            case AV_PIX_FMT_PAL8:
              v = reinterpret_cast<const uint32_t*>(frame->data[1])[byte(0, x)] & 0xFFFFFF;
              break;
            default:  // Y'CbCr: the luma
              v = byte(0, x);
              break;
          }
          picture.pixels[static_cast<size_t>(y) * frame->width + x] = v;
        }
      }
      ++out.pictures;
      on_picture(picture);
    }
  };
  while (ok && av_read_frame(fmt, packet) >= 0) {
    const auto index = static_cast<unsigned>(packet->stream_index);
    if (decoders[index] && avcodec_send_packet(decoders[index], packet) >= 0) take(index);
    av_packet_unref(packet);
  }
  for (unsigned i = 0; ok && i < fmt->nb_streams; ++i) {
    if (!decoders[i]) continue;
    avcodec_send_packet(decoders[i], nullptr);
    take(i);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  for (AVCodecContext*& c : decoders) avcodec_free_context(&c);
  avformat_close_input(&fmt);
  if (!ok) error = "cannot decode " + path;
  return ok;
}

}  // namespace testing_video
